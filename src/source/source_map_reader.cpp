/*
 * Serves reads by 1-based position from one read-ahead window, refilled from the file when the
 * bytes asked for are not in it. ReadAt is the central path: it turns the position into an offset,
 * lets deliver choose between window and direct read, then zero-fills and updates position and end
 * condition. Short reads lower endBound_, which later reads consult before touching the file. Open
 * must come first, and ReadHeader before RewindToPoints, since it records where the points begin.
 */
#include "source/source_map_reader.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "common/numbers.h"

namespace map2dmf {
namespace {

// How much of the file one system call fetches ahead of the records.
constexpr std::size_t kReadAheadSize = 64 * 1024;

// Greater than any offset a position can give, so until a short read PastEnd refuses only
// positions below 1.
constexpr std::uint64_t kEndUnknown = std::numeric_limits<std::uint64_t>::max();

}  // namespace

SourceMapReader::SourceMapReader(FileSystem& fileSystem) : fileSystem_(fileSystem) {}

SourceMapReader::~SourceMapReader() = default;

void SourceMapReader::Open(const std::string& fileName) {
  if (file_) Close();
  file_ = fileSystem_.openSource(fileName);
  currentPosition_ = 1;
  atEnd_ = false;
  pointsPosition_ = 1;
  pointsAtEnd_ = false;
  window_.resize(kReadAheadSize);
  windowStart_ = 0;
  windowLength_ = 0;
  windowReachesEnd_ = false;
  endBound_ = kEndUnknown;
}

void SourceMapReader::Close() {
  if (!file_) return;
  // Moving the handle out first leaves the reader closed even if the file's own close throws.
  auto file = std::move(file_);
  window_.clear();
  window_.shrink_to_fit();
  windowLength_ = 0;
  windowReachesEnd_ = false;
  file->close();
}

std::int32_t SourceMapReader::ReadAt(std::int32_t position, std::span<std::uint8_t> buffer) {
  if (!file_) throw std::logic_error("SourceMapReader::ReadAt on a closed map");
  // PastEnd also guards the cast: position 0 would otherwise become a huge unsigned offset.
  const std::size_t delivered = PastEnd(position) ? 0 : deliver(static_cast<std::uint64_t>(position - 1), buffer);
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(delivered), buffer.end(), std::uint8_t{0});
  currentPosition_ = Wrap32(std::int64_t{position} + static_cast<std::int64_t>(delivered));
  atEnd_ = delivered < buffer.size();
  return static_cast<std::int32_t>(delivered);
}

std::size_t SourceMapReader::deliver(std::uint64_t offset, std::span<std::uint8_t> into) {
  if (into.empty()) return 0;
  if (into.size() > window_.size()) return readDirect(offset, into);
  // An offset exactly at the window's end still counts as inside; at the end of the file it then
  // yields zero bytes without another fetch.
  const bool startsInWindow = offset >= windowStart_ && offset - windowStart_ <= windowLength_;
  const bool endsInWindow =
      startsInWindow && (offset - windowStart_ + into.size() <= windowLength_ || windowReachesEnd_);
  // With a full window of 65536 bytes from offset 0, a 10-byte record at 65530 would need bytes up
  // to 65540, so the window is refilled from 65530 and start becomes 0.
  if (!endsInWindow) fillWindow(offset);
  const std::size_t start = static_cast<std::size_t>(offset - windowStart_);
  const std::size_t count = std::min(into.size(), windowLength_ - start);
  std::copy_n(window_.begin() + static_cast<std::ptrdiff_t>(start), count, into.begin());
  return count;
}

void SourceMapReader::fillWindow(std::uint64_t offset) {
  windowStart_ = offset;
  // Emptied before the read, so that a read that throws leaves no old bytes labelled with the new
  // offset.
  windowLength_ = 0;
  windowReachesEnd_ = false;
  windowLength_ = file_->readAt(offset, window_);
  windowReachesEnd_ = windowLength_ < window_.size();
  if (windowReachesEnd_) noteEnd(offset + windowLength_);
}

std::size_t SourceMapReader::readDirect(std::uint64_t offset, std::span<std::uint8_t> into) {
  const std::size_t count = file_->readAt(offset, into);
  if (count < into.size()) noteEnd(offset + count);
  return count;
}

void SourceMapReader::noteEnd(std::uint64_t end) { endBound_ = std::min(endBound_, end); }

SourceHeader SourceMapReader::ReadHeader() {
  std::array<std::uint8_t, kHeaderSize> bytes{};
  ReadAt(1, bytes);
  // 257 after a whole header; a file of 100 bytes gives 101 with the end condition set, and
  // rewinding restores both.
  pointsPosition_ = currentPosition_;
  pointsAtEnd_ = atEnd_;
  return DecodeSourceHeader(bytes);
}

// Each pass reads the file as it is when the pass begins: what the window
// holds, and where the file was seen to end, may be out of date by now.
void SourceMapReader::RewindToPoints() {
  currentPosition_ = pointsPosition_;
  atEnd_ = pointsAtEnd_;
  windowStart_ = 0;
  windowLength_ = 0;
  windowReachesEnd_ = false;
  endBound_ = kEndUnknown;
}

// Records that reach past the window or the file: read into a buffer of the
// record's size, zero-filled past what was delivered.
PointRecord SourceMapReader::readPointThroughBuffer(std::int32_t position) {
  std::array<std::uint8_t, kPointRecordSize> bytes{};
  ReadAt(position, bytes);
  return DecodePointRecord(bytes.data());
}

LabelRecord SourceMapReader::readLabelThroughBuffer(std::int32_t position) {
  std::array<std::uint8_t, kLabelRecordSize> bytes{};
  ReadAt(position, bytes);
  return DecodeLabelRecord(bytes.data());
}

ShortLabelRecord SourceMapReader::readShortLabelThroughBuffer(std::int32_t position) {
  std::array<std::uint8_t, kLabelRecordSize> bytes{};
  ReadAt(position, bytes);
  return DecodeShortLabelRecord(bytes.data());
}

}  // namespace map2dmf
