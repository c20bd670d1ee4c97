#pragma once
// The positioned reader of a winAPRS map file: reads by 1-based byte
// position, with zero fill past the end of the file and an end-of-file
// condition, through a bounded read-ahead window. Every pass, from
// RewindToPoints on, reads the file as it stands then: a map cut short or
// grown between two tiles converts each tile from its bytes of the time.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/numbers.h"
#include "platform/file_system.h"
#include "source/source_records.h"

namespace map2dmf {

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
  // past the end of the file (as far as the reader has seen it in this
  // pass). The passes
  // use it to stop once only zero-filled records remain.
  bool PastEnd(std::int32_t position) const {
    return position < 1 || static_cast<std::uint64_t>(position - 1) >= endBound_;
  }

 private:
  PointRecord readPointThroughBuffer(std::int32_t position);
  LabelRecord readLabelThroughBuffer(std::int32_t position);
  ShortLabelRecord readShortLabelThroughBuffer(std::int32_t position);

  // The record's bytes in the window, taken as read; null when the window
  // does not hold it whole, and nothing changes. WindowedRecords's test for
  // one record, without its count: a record that begins before the known
  // end is one it delivers.
  const std::uint8_t* takeOneWindowedRecord(std::int32_t position, std::size_t size) {
    if (PastEnd(position)) return nullptr;
    const std::uint64_t offset = static_cast<std::uint64_t>(position - 1);
    if (offset < windowStart_ || offset - windowStart_ + size > windowLength_) return nullptr;
    NoteRecordsRead(position, size, 1);
    return window_.data() + (offset - windowStart_);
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
