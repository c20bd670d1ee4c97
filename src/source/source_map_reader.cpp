#include "source/source_map_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "common/numbers.h"

namespace map2dmf {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> CopyText(const std::uint8_t* bytes) {
  std::array<std::uint8_t, N> text{};
  std::copy_n(bytes, N, text.begin());
  return text;
}

// How much of the file one system call fetches ahead of the records.
constexpr std::size_t kReadAheadSize = 64 * 1024;

constexpr std::uint64_t kEndUnknown = std::numeric_limits<std::uint64_t>::max();

// A degree value v kept exactly as the integer v x 2^41. Every 32-bit float
// that a 32-bit MapUnits value divided by 36000 rounds to is a multiple of
// 2^-39 below 2^16, so these sums and halves stay exact within 64 bits.
constexpr int kScaleBits = 41;

std::int64_t Scaled(float degrees) {
  return RoundToInteger<std::int64_t>(std::ldexp(static_cast<double>(degrees), kScaleBits));
}

// The nearest float to scaled x 2^-41, ties to even, from the exact value.
float FloatFromScaled(std::int64_t scaled) {
  if (scaled == 0) return 0.0f;
  const bool negative = scaled < 0;
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
  int exponent = -kScaleBits;
  const int width = std::bit_width(magnitude);
  if (width > 24) {
    const int shift = width - 24;
    const std::uint64_t unit = std::uint64_t{1} << shift;
    const std::uint64_t remainder = magnitude & (unit - 1);
    magnitude >>= shift;
    const std::uint64_t half = unit >> 1;
    if (remainder > half || (remainder == half && (magnitude & 1) != 0)) ++magnitude;
    exponent += shift;
  }
  // At most 2^24 now: exact in a double and in a float.
  const double value = std::ldexp(static_cast<double>(magnitude), exponent);
  return ToFloat(negative ? -value : value);
}

float UnitsToDegrees(std::int32_t units) { return ToFloat(units / 36000.0); }

}  // namespace

// 180 - x/36000 is computed as (6,480,000 - x)/36000: one division of
// exact operands, so the double is the correctly rounded quotient, and no
// such quotient lies close enough to a point halfway between two floats for
// the rounding to float to go astray. The float is therefore the exact value
// rounded once, for every 32-bit x (and likewise for y).
float XToLongitude(std::int32_t x) {
  return ToFloat(static_cast<double>(std::int64_t{6'480'000} - x) / 36000.0);
}

float YToLatitude(std::int32_t y) {
  return ToFloat(static_cast<double>(std::int64_t{3'240'000} - y) / 36000.0);
}

MapSummary MapSummary::From(const SourceHeader& header) {
  MapSummary summary;
  summary.mapType = header.mapType;
  summary.mapVersion = header.mapVersion;
  summary.fileName = header.fileName;
  summary.mapName = header.mapName;
  summary.mapMaker = header.mapMaker;
  summary.pointCount = header.pointCount;
  summary.labelCount = header.labelCount;
  // Each edge becomes a float of degrees first, and each shown value is
  // rounded again from those floats; so a corner can differ in its last bit
  // from the once-rounded conversions of the same edge.
  const std::int64_t north = Scaled(UnitsToDegrees(header.northY));
  const std::int64_t south = Scaled(UnitsToDegrees(header.southY));
  const std::int64_t west = Scaled(UnitsToDegrees(header.westX));
  const std::int64_t east = Scaled(UnitsToDegrees(header.eastX));
  const std::int64_t ninety = std::int64_t{90} << kScaleBits;
  const std::int64_t oneEighty = std::int64_t{180} << kScaleBits;
  summary.northWestLat = FloatFromScaled(ninety - north);
  summary.northWestLon = FloatFromScaled(oneEighty - west);
  summary.southEastLat = FloatFromScaled(ninety - south);
  summary.southEastLon = FloatFromScaled(oneEighty - east);
  // The sums are even multiples of 2^-41, so halving them is exact.
  summary.centreLat = FloatFromScaled(ninety - (north + south) / 2);
  summary.centreLon = FloatFromScaled(oneEighty - (east + west) / 2);
  return summary;
}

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
  auto file = std::move(file_);
  window_.clear();
  window_.shrink_to_fit();
  windowLength_ = 0;
  windowReachesEnd_ = false;
  file->close();
}

std::int32_t SourceMapReader::ReadAt(std::int32_t position, std::span<std::uint8_t> buffer) {
  if (!file_) throw std::logic_error("SourceMapReader::ReadAt on a closed map");
  const std::size_t delivered = PastEnd(position) ? 0 : deliver(static_cast<std::uint64_t>(position - 1), buffer);
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(delivered), buffer.end(), std::uint8_t{0});
  currentPosition_ = Wrap32(std::int64_t{position} + static_cast<std::int64_t>(delivered));
  atEnd_ = delivered < buffer.size();
  return static_cast<std::int32_t>(delivered);
}

std::size_t SourceMapReader::deliver(std::uint64_t offset, std::span<std::uint8_t> into) {
  if (into.empty()) return 0;
  if (into.size() > window_.size()) return readDirect(offset, into);
  const bool startsInWindow = offset >= windowStart_ && offset - windowStart_ <= windowLength_;
  const bool endsInWindow = startsInWindow && (offset - windowStart_ + into.size() <= windowLength_ || windowReachesEnd_);
  if (!endsInWindow) fillWindow(offset);
  const std::size_t start = static_cast<std::size_t>(offset - windowStart_);
  const std::size_t count = std::min(into.size(), windowLength_ - start);
  std::copy_n(window_.begin() + static_cast<std::ptrdiff_t>(start), count, into.begin());
  return count;
}

void SourceMapReader::fillWindow(std::uint64_t offset) {
  windowStart_ = offset;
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
  pointsPosition_ = currentPosition_;
  pointsAtEnd_ = atEnd_;
  SourceHeader header;
  header.mapType = CopyText<4>(&bytes[0]);
  header.mapVersion = CopyText<4>(&bytes[4]);
  header.fileName = CopyText<32>(&bytes[8]);
  header.mapName = CopyText<32>(&bytes[40]);
  header.mapMaker = CopyText<8>(&bytes[72]);
  header.westX = ReadBigEndian32(&bytes[84]);
  header.eastX = ReadBigEndian32(&bytes[88]);
  header.northY = ReadBigEndian32(&bytes[92]);
  header.southY = ReadBigEndian32(&bytes[96]);
  header.pointCount = ReadBigEndian32(&bytes[108]);
  header.labelCount = Wrap16(ReadBigEndian32(&bytes[112]));
  return header;
}

void SourceMapReader::RewindToPoints() {
  currentPosition_ = pointsPosition_;
  atEnd_ = pointsAtEnd_;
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
