#pragma once
// The winAPRS map file: a 256-byte header, 10-byte point records, 44-byte
// counted label records and 44-byte trailing label records to the end of
// the file, every integer big-endian. SourceMapReader reads it by 1-based
// byte position, with zero fill past the end of the file and an
// end-of-file condition.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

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

std::int32_t ReadBigEndian32(const std::uint8_t* bytes);
std::int32_t ReadBigEndian16(const std::uint8_t* bytes);  // 0..65535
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
  PointRecord ReadPoint(std::int32_t position);
  LabelRecord ReadLabel(std::int32_t position);
  ShortLabelRecord ReadShortLabel(std::int32_t position);
  void Close();

  // True when a read at this position can deliver nothing: it lies at or
  // past the end of the file (as far as the reader has seen it). The passes
  // use it to stop once only zero-filled records remain.
  bool PastEnd(std::int32_t position) const;

 private:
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
