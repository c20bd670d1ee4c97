// Arbitrary bytes as a winAPRS map: the header, the summary values and a
// sweep of positioned reads whose positions and lengths come from the same
// bytes, each compared against a plain read of the bytes at that position.
// The map is the input repeated a number of times that its last byte gives,
// so that files of a few bytes and files of several read-ahead windows
// both occur.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/failure.h"
#include "common/grid_units.h"
#include "common/numbers.h"
#include "fuzz_check.h"
#include "platform/memory_file_system.h"
#include "source/map_summary.h"
#include "source/source_map_reader.h"

namespace map2dmf {
namespace {

constexpr std::size_t kOperationSize = 6;  // kind, length, 4 position bytes
constexpr std::size_t kMaxOperations = 1000;
constexpr std::size_t kWindowSize = 64 * 1024;  // reads around it take the direct path
constexpr std::size_t kMaxRepeats = 40;

std::vector<std::uint8_t> MapFrom(std::span<const std::uint8_t> input) {
  const std::size_t repeats = input.empty() ? 1 : 1 + input.back() % kMaxRepeats;
  std::vector<std::uint8_t> map;
  map.reserve(input.size() * repeats);
  for (std::size_t i = 0; i < repeats; ++i) map.insert(map.end(), input.begin(), input.end());
  return map;
}

std::uint32_t Unsigned32(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

std::int32_t Signed32(const std::uint8_t* bytes) { return static_cast<std::int32_t>(Unsigned32(bytes)); }

// The file's bytes from the 1-based position, zero-filled to length.
struct PlainRead {
  std::vector<std::uint8_t> bytes;
  std::int32_t delivered = 0;
};

PlainRead ReadPlainly(std::span<const std::uint8_t> file, std::int32_t position, std::size_t length) {
  PlainRead read;
  read.bytes.assign(length, 0);
  if (position < 1) return read;
  const auto offset = static_cast<std::uint64_t>(position) - 1;
  if (offset >= file.size()) return read;
  const std::size_t count = std::min<std::uint64_t>(length, file.size() - offset);
  std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), count, read.bytes.begin());
  read.delivered = static_cast<std::int32_t>(count);
  return read;
}

void CheckStateAfter(const SourceMapReader& reader, std::int32_t position, const PlainRead& plain) {
  FUZZ_CHECK(reader.CurrentPosition() == Wrap32(std::int64_t{position} + plain.delivered));
  FUZZ_CHECK(reader.AtEnd() == (static_cast<std::size_t>(plain.delivered) < plain.bytes.size()));
}

template <std::size_t N>
bool SameText(const std::array<std::uint8_t, N>& text, const std::uint8_t* bytes) {
  return std::equal(text.begin(), text.end(), bytes);
}

SourceHeader CheckHeader(SourceMapReader& reader, std::span<const std::uint8_t> file) {
  const SourceHeader header = reader.ReadHeader();
  const PlainRead plain = ReadPlainly(file, 1, kHeaderSize);
  CheckStateAfter(reader, 1, plain);
  const std::uint8_t* b = plain.bytes.data();
  FUZZ_CHECK(SameText(header.mapType, b + 0));
  FUZZ_CHECK(SameText(header.mapVersion, b + 4));
  FUZZ_CHECK(SameText(header.fileName, b + 8));
  FUZZ_CHECK(SameText(header.mapName, b + 40));
  FUZZ_CHECK(SameText(header.mapMaker, b + 72));
  FUZZ_CHECK(header.westX == Signed32(b + 84));
  FUZZ_CHECK(header.eastX == Signed32(b + 88));
  FUZZ_CHECK(header.northY == Signed32(b + 92));
  FUZZ_CHECK(header.southY == Signed32(b + 96));
  FUZZ_CHECK(header.pointCount == Signed32(b + 108));
  FUZZ_CHECK(header.labelCount == static_cast<std::int16_t>((b[114] << 8) | b[115]));
  return header;
}

// Each edge is a float of degrees first; the corners and the centre are
// then exact in double and rounded once more.
void CheckSummary(const SourceHeader& header) {
  const MapSummary summary = MapSummary::From(header);
  const double n = ToFloat(header.northY / kMapUnitsPerDegreeAsDouble);
  const double s = ToFloat(header.southY / kMapUnitsPerDegreeAsDouble);
  const double w = ToFloat(header.westX / kMapUnitsPerDegreeAsDouble);
  const double e = ToFloat(header.eastX / kMapUnitsPerDegreeAsDouble);
  FUZZ_CHECK(summary.northWestLat == ToFloat(90.0 - n));
  FUZZ_CHECK(summary.northWestLon == ToFloat(180.0 - w));
  FUZZ_CHECK(summary.southEastLat == ToFloat(90.0 - s));
  FUZZ_CHECK(summary.southEastLon == ToFloat(180.0 - e));
  FUZZ_CHECK(summary.centreLat == ToFloat(90.0 - (n + s) / 2));
  FUZZ_CHECK(summary.centreLon == ToFloat(180.0 - (e + w) / 2));
  FUZZ_CHECK(summary.pointCount == header.pointCount);
  FUZZ_CHECK(summary.labelCount == header.labelCount);
}

// On the earth a double evaluation rounded to float is the once-rounded value.
void CheckDegrees(std::int32_t x, std::int32_t y) {
  if (x >= 0 && x <= kMapUnitsAt360) FUZZ_CHECK(XToLongitude(x) == ToFloat(180.0 - x / kMapUnitsPerDegreeAsDouble));
  if (y >= 0 && y <= kMapUnitsAt180) FUZZ_CHECK(YToLatitude(y) == ToFloat(90.0 - y / kMapUnitsPerDegreeAsDouble));
}

void CheckReadAt(SourceMapReader& reader, std::span<const std::uint8_t> file, std::int32_t position,
                 std::size_t length) {
  // Garbage in the buffer must not survive: the rest is zero-filled.
  std::vector<std::uint8_t> buffer(length, 0xA5);
  const std::int32_t delivered = reader.ReadAt(position, buffer);
  const PlainRead plain = ReadPlainly(file, position, length);
  FUZZ_CHECK(delivered == plain.delivered);
  FUZZ_CHECK(buffer == plain.bytes);
  CheckStateAfter(reader, position, plain);
}

void CheckPoint(SourceMapReader& reader, std::span<const std::uint8_t> file, std::int32_t position) {
  const PointRecord record = reader.ReadPoint(position);
  const PlainRead plain = ReadPlainly(file, position, kPointRecordSize);
  CheckStateAfter(reader, position, plain);
  const std::uint8_t* b = plain.bytes.data();
  FUZZ_CHECK(record.code == b[0]);
  FUZZ_CHECK(record.x == Signed32(b + 2));
  FUZZ_CHECK(record.y == Signed32(b + 6));
  CheckDegrees(record.x, record.y);
}

void CheckLabel(SourceMapReader& reader, std::span<const std::uint8_t> file, std::int32_t position) {
  const LabelRecord record = reader.ReadLabel(position);
  const PlainRead plain = ReadPlainly(file, position, kLabelRecordSize);
  CheckStateAfter(reader, position, plain);
  const std::uint8_t* b = plain.bytes.data();
  FUZZ_CHECK(record.x == Signed32(b + 2));
  FUZZ_CHECK(record.y == Signed32(b + 6));
  FUZZ_CHECK(record.value == ((b[10] << 8) | b[11]));
  FUZZ_CHECK(SameText(record.text, b + 12));
}

void CheckShortLabel(SourceMapReader& reader, std::span<const std::uint8_t> file, std::int32_t position) {
  const ShortLabelRecord record = reader.ReadShortLabel(position);
  const PlainRead plain = ReadPlainly(file, position, kLabelRecordSize);
  CheckStateAfter(reader, position, plain);
  const std::uint8_t* b = plain.bytes.data();
  FUZZ_CHECK(record.x == Signed32(b + 2));
  FUZZ_CHECK(record.y == Signed32(b + 6));
  FUZZ_CHECK(SameText(record.name, b + 10));
}

// Raw positions reach everywhere (negative, far past the end, near the
// 32-bit limit); the others stay around the file or continue the last read.
std::int32_t PositionFor(const SourceMapReader& reader, std::span<const std::uint8_t> file, std::uint8_t mode,
                         const std::uint8_t* bytes) {
  switch (mode % 4) {
    case 0: return Signed32(bytes);
    case 1: return reader.CurrentPosition();
    default: return static_cast<std::int32_t>(Unsigned32(bytes) % (file.size() + 128)) - 16;
  }
}

void SweepReads(SourceMapReader& reader, std::span<const std::uint8_t> file, std::span<const std::uint8_t> input) {
  const std::int32_t afterHeader = reader.CurrentPosition();
  const bool atEndAfterHeader = reader.AtEnd();
  const std::size_t operations = std::min(input.size() / kOperationSize, kMaxOperations);
  for (std::size_t i = 0; i < operations; ++i) {
    const std::uint8_t* op = input.data() + i * kOperationSize;
    const std::int32_t position = PositionFor(reader, file, static_cast<std::uint8_t>(op[0] >> 3), op + 2);
    switch (op[0] % 6) {
      case 0: CheckReadAt(reader, file, position, op[1]); break;
      case 1: CheckReadAt(reader, file, position, kWindowSize - 128 + op[1]); break;
      case 2: CheckPoint(reader, file, position); break;
      case 3: CheckLabel(reader, file, position); break;
      case 4: CheckShortLabel(reader, file, position); break;
      default:
        reader.RewindToPoints();
        FUZZ_CHECK(reader.CurrentPosition() == afterHeader);
        FUZZ_CHECK(reader.AtEnd() == atEndAfterHeader);
        break;
    }
  }
}

// Record after record through the whole file reaches the file system only
// once per read-ahead window, not once per record.
void CheckSequentialScan(SourceMapReader& reader, const MemoryFileSystem& files, std::span<const std::uint8_t> file) {
  const std::uint64_t callsBefore = files.readCallCount();
  std::int32_t position = kHeaderSize + 1;
  for (;;) {
    CheckPoint(reader, file, position);
    if (reader.AtEnd()) break;
    position += kPointRecordSize;
  }
  FUZZ_CHECK(files.readCallCount() - callsBefore <= file.size() / kWindowSize + 2);
}

}  // namespace
}  // namespace map2dmf

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace map2dmf;
  const std::span<const std::uint8_t> input(data, size);
  const std::vector<std::uint8_t> map = MapFrom(input);
  const std::span<const std::uint8_t> file(map);
  MemoryFileSystem files;
  files.addFile("FUZZ.MAP", file);
  {
    SourceMapReader reader(files);
    reader.Open("FUZZ.MAP");
    FUZZ_CHECK(reader.CurrentPosition() == 1 && !reader.AtEnd());
    const SourceHeader header = CheckHeader(reader, file);
    CheckSummary(header);
    CheckDegrees(header.westX, header.northY);
    CheckDegrees(header.eastX, header.southY);
    SweepReads(reader, file, input);
    CheckSequentialScan(reader, files, file);
    reader.Close();
    FUZZ_CHECK(files.openFileCount() == 0);
  }
  FUZZ_CHECK(files.openFileCount() == 0);
  return 0;
}
