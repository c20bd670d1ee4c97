#pragma once
// The winAPRS map file: a 256-byte header, 10-byte point records, 44-byte
// counted label records and 44-byte trailing label records to the end of
// the file, every integer big-endian. SourceMapReader reads it by 1-based
// byte position, with zero fill past the end of the file and an
// end-of-file condition.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/numbers.h"
#include "platform/file_system.h"

namespace map2dmf {

struct SourceHeader {
  std::array<std::uint8_t, 4> mapType{};
  std::array<std::uint8_t, 4> mapVersion{};
  std::array<std::uint8_t, 32> fileName{};
  std::array<std::uint8_t, 32> mapName{};
  std::array<std::uint8_t, 8> mapMaker{};
  std::int32_t westX = 0;
  std::int32_t eastX = 0;
  std::int32_t northY = 0;
  std::int32_t southY = 0;
  std::int32_t pointCount = 0;
  std::int16_t labelCount = 0;  // the low 16 bits of the int32 at offset 112
};

struct PointRecord {
  std::uint8_t code = 0;  // 255 starts a polyline
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct LabelRecord {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t value = 0;  // uint16 held in 32 bits
  std::array<std::uint8_t, 32> text{};
};

struct ShortLabelRecord {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::array<std::uint8_t, 11> name{};
};

inline constexpr int kHeaderSize = 256;
inline constexpr int kPointRecordSize = 10;
inline constexpr int kLabelRecordSize = 44;

// What the map summary screen shows.
struct MapSummary {
  std::array<std::uint8_t, 4> mapType{};
  std::array<std::uint8_t, 4> mapVersion{};
  std::array<std::uint8_t, 32> fileName{};
  std::array<std::uint8_t, 32> mapName{};
  std::array<std::uint8_t, 8> mapMaker{};
  std::int32_t pointCount = 0;
  std::int16_t labelCount = 0;
  float northWestLat = 0, northWestLon = 0;
  float southEastLat = 0, southEastLon = 0;
  float centreLat = 0, centreLon = 0;

  static MapSummary From(const SourceHeader& header);
};

// Each byte masked and moved to its mirrored place, the parts added with
// 32-bit wrap-around: every 4-byte pattern decodes, none fails.
inline std::int32_t ReadBigEndian32(const std::uint8_t* bytes) {
  const std::uint32_t value = (std::uint32_t{bytes[0]} & 0xFF) << 24 | (std::uint32_t{bytes[1]} & 0xFF) << 16 |
                              (std::uint32_t{bytes[2]} & 0xFF) << 8 | (std::uint32_t{bytes[3]} & 0xFF);
  return Wrap32(value);
}
inline std::int32_t ReadBigEndian16(const std::uint8_t* bytes) {  // 0..65535
  return (std::int32_t{bytes[0]} & 0xFF) << 8 | (std::int32_t{bytes[1]} & 0xFF);
}

// A record's fields from its bytes, by the record's layout. The texts are
// copied straight into the record, not through a temporary: a passing
// copy of an odd-sized array costs more than the rest of the decoding.
inline PointRecord DecodePointRecord(const std::uint8_t* bytes) {
  return {bytes[0], ReadBigEndian32(&bytes[2]), ReadBigEndian32(&bytes[6])};
}
inline LabelRecord DecodeLabelRecord(const std::uint8_t* bytes) {
  LabelRecord record;
  record.x = ReadBigEndian32(&bytes[2]);
  record.y = ReadBigEndian32(&bytes[6]);
  record.value = ReadBigEndian16(&bytes[10]);
  std::copy_n(&bytes[12], record.text.size(), record.text.begin());
  return record;
}
inline ShortLabelRecord DecodeShortLabelRecord(const std::uint8_t* bytes) {
  ShortLabelRecord record;
  record.x = ReadBigEndian32(&bytes[2]);
  record.y = ReadBigEndian32(&bytes[6]);
  std::copy_n(&bytes[10], record.name.size(), record.name.begin());
  return record;
}

float XToLongitude(std::int32_t x);  // 180 - x/36000, west positive
float YToLatitude(std::int32_t y);   // 90 - y/36000

class SourceMapReader {
 public:
  explicit SourceMapReader(FileSystem& fileSystem);
  ~SourceMapReader();

  void Open(const std::string& fileName);
  // Reads up to buffer.size() bytes at the 1-based position, zero-fills the
  // rest and returns the bytes delivered; sets the end-of-file condition
  // when fewer than asked were delivered. A position below 1 delivers
  // nothing, like one past the end of the file.
  std::int32_t ReadAt(std::int32_t position, std::span<std::uint8_t> buffer);
  std::int32_t CurrentPosition() const { return currentPosition_; }
  bool AtEnd() const { return atEnd_; }
  SourceHeader ReadHeader();
  void RewindToPoints();
  // One ReadAt of the record's size each, decoded. A record that lies
  // wholly in the read-ahead window is decoded straight from it: the
  // passes read millions of records per tile.
  PointRecord ReadPoint(std::int32_t position) {
    const std::uint8_t* bytes = takeOneWindowedRecord(position, kPointRecordSize);
    return bytes ? DecodePointRecord(bytes) : readPointThroughBuffer(position);
  }
  LabelRecord ReadLabel(std::int32_t position) {
    const std::uint8_t* bytes = takeOneWindowedRecord(position, kLabelRecordSize);
    return bytes ? DecodeLabelRecord(bytes) : readLabelThroughBuffer(position);
  }
  ShortLabelRecord ReadShortLabel(std::int32_t position) {
    const std::uint8_t* bytes = takeOneWindowedRecord(position, kLabelRecordSize);
    return bytes ? DecodeShortLabelRecord(bytes) : readShortLabelThroughBuffer(position);
  }

  // For a pass that runs through many records in a row: the bytes of the
  // consecutive records of `size` bytes from `position` on that ReadAt
  // would deliver whole, straight from the read-ahead window as it stands;
  // empty when it holds not even the first (ReadAt then fetches). Looking
  // changes nothing; after using `count` of them, NoteRecordsRead leaves the
  // reader as reading them one by one would have.
  std::span<const std::uint8_t> WindowedRecords(std::int32_t position, std::size_t size) const {
    if (PastEnd(position)) return {};
    const std::uint64_t offset = static_cast<std::uint64_t>(position - 1);
    if (offset < windowStart_ || offset - windowStart_ > windowLength_) return {};
    const std::size_t start = static_cast<std::size_t>(offset - windowStart_);
    std::size_t count = (windowLength_ - start) / size;
    // Records that would begin at or past a known end deliver nothing.
    if (endBound_ - offset < count * size) count = static_cast<std::size_t>((endBound_ - offset + size - 1) / size);
    return {window_.data() + start, count * size};
  }
  void NoteRecordsRead(std::int32_t position, std::size_t size, std::size_t count) {
    if (count == 0) return;
    currentPosition_ = Wrap32(std::int64_t{position} + static_cast<std::int64_t>(count * size));
    atEnd_ = false;
  }
  void Close();

  // True when a read at this position can deliver nothing: it lies at or
  // past the end of the file (as far as the reader has seen it). The passes
  // use it to stop once only zero-filled records remain.
  bool PastEnd(std::int32_t position) const {
    return position < 1 || static_cast<std::uint64_t>(position - 1) >= endBound_;
  }

 private:
  PointRecord readPointThroughBuffer(std::int32_t position);
  LabelRecord readLabelThroughBuffer(std::int32_t position);
  ShortLabelRecord readShortLabelThroughBuffer(std::int32_t position);

  // The record's bytes in the window, taken as read; null when the window
  // does not hold it whole, and nothing changes.
  const std::uint8_t* takeOneWindowedRecord(std::int32_t position, std::size_t size) {
    const std::span<const std::uint8_t> windowed = WindowedRecords(position, size);
    if (windowed.empty()) return nullptr;
    NoteRecordsRead(position, size, 1);
    return windowed.data();
  }

  FileSystem& fileSystem_;
  std::unique_ptr<RandomAccessFile> file_;
  std::int32_t currentPosition_ = 1;
  bool atEnd_ = false;
  std::int32_t pointsPosition_ = 1;
  bool pointsAtEnd_ = false;
  // Bytes from the 0-based offset, through the window; how many there were.
  std::size_t deliver(std::uint64_t offset, std::span<std::uint8_t> into);
  void fillWindow(std::uint64_t offset);
  std::size_t readDirect(std::uint64_t offset, std::span<std::uint8_t> into);
  void noteEnd(std::uint64_t end);

  // Read-ahead window: a copy of the file's bytes from windowStart_. One
  // system call fills it, so that record reads do not each reach the file
  // system; its size is fixed, whatever the size of the file.
  std::vector<std::uint8_t> window_;
  std::uint64_t windowStart_ = 0;
  std::size_t windowLength_ = 0;
  bool windowReachesEnd_ = false;  // the file ends at the window's end
  // No byte lies at or past this offset: the least end a short read showed.
  std::uint64_t endBound_ = UINT64_MAX;
};

}  // namespace map2dmf
