#include "tiling/vector_pass.h"

#include <algorithm>

#include "common/numbers.h"

namespace map2dmf {
namespace {

constexpr std::int32_t kFirstPointPosition = kHeaderSize + 1;
constexpr std::uint8_t kPolylineStart = 255;
constexpr std::int16_t kBlackReplacement = 14;

// dx × factor rounded once from its exact value, ties to even; "Overflow"
// outside 16 bits.
std::int16_t RoundProduct(std::int32_t delta, float factor) {
  return CheckedNarrow<std::int16_t>(RoundSumOfProduct(0, delta, factor));
}

// py / 4 rounded to nearest, ties to even: always within 16 bits.
std::int16_t QuarterRoundedHalfEven(std::int16_t value) {
  return static_cast<std::int16_t>(DivideByPowerOfTwoHalfEven(value, 2));
}

}  // namespace

struct VectorPass::Coordinates {
  std::int16_t px = 0;
  std::int16_t py = 0;
  std::int16_t sx = 0;
  std::int16_t sy = 0;
};

VectorPass::VectorPass(const Tile& tile, SourceMapReader& reader, TileOutput& output, ConsoleServices& preview,
                       PenCarry& pen)
    : tile_(tile),
      reader_(reader),
      output_(output),
      preview_(preview),
      pen_(pen),
      area_(tile.top, tile.bottom, tile.left, tile.right) {}

void VectorPass::run(const SourceHeader& header) {
  reader_.RewindToPoints();
  std::int32_t position = kFirstPointPosition;
  const std::int32_t endPosition = Wrap32(std::int64_t{header.pointCount} * kPointRecordSize + kHeaderSize);
  vectorNumber_ = 0;
  while (position <= endPosition) {
    const std::span<const std::uint8_t> windowed = reader_.WindowedRecords(position, kPointRecordSize);
    if (windowed.size() >= 2 * kPointRecordSize) {
      position = followWindowedRecords(windowed, position, endPosition);
      continue;
    }
    // Past the end of the file every record reads as zeros: a further point
    // at x = y = 0. One of them leaves the pen and the colour as any number
    // of them would, so the pass reads that one and stops; the reader is
    // then at its end as the full pass would leave it.
    const bool onlyZeroRecordsFollow = reader_.PastEnd(position);
    position = followRecordAt(position);
    if (onlyZeroRecordsFollow) break;
  }
  output_.endVectors();
}

// One record read by itself (with its second point, for a polyline start);
// the position of the next.
std::int32_t VectorPass::followRecordAt(std::int32_t position) {
  const PointRecord record = reader_.ReadPoint(position);
  position = Wrap32(std::int64_t{position} + kPointRecordSize);
  if (record.code == kPolylineStart) {
    // The second point is read at once, whatever the end position says.
    const PointRecord second = reader_.ReadPoint(position);
    position = Wrap32(std::int64_t{position} + kPointRecordSize);
    startPolyline(record, second);
  } else if (ContinuesIn(area_, record, pen_.colour)) {
    continuePolyline(record);
  }
  return position;
}

// The records that the reader's window holds from position on, up to the
// end position, decoded in place: the same steps as record by record, with
// the reader told once at the end what was read. A polyline start whose
// second point lies past the window is left for followRecordAt. The view
// holds at least two records, so at least one is always taken.
std::int32_t VectorPass::followWindowedRecords(std::span<const std::uint8_t> windowed, std::int32_t position,
                                               std::int32_t endPosition) {
  const std::size_t held = windowed.size() / kPointRecordSize;
  const auto withinEnd = static_cast<std::size_t>((std::int64_t{endPosition} - position) / kPointRecordSize + 1);
  const std::size_t starts = std::min(held, withinEnd);
  const TileArea area = area_;  // in registers for the whole run
  std::size_t taken = 0;
  while (taken < starts) {
    const PointRecord record = DecodePointRecord(&windowed[taken * kPointRecordSize]);
    if (record.code == kPolylineStart) {
      if (taken + 1 == held) break;
      const PointRecord second = DecodePointRecord(&windowed[(taken + 1) * kPointRecordSize]);
      taken += 2;
      startPolyline(record, second);
    } else {
      ++taken;
      if (ContinuesIn(area, record, pen_.colour)) continuePolyline(record);
    }
  }
  reader_.NoteRecordsRead(position, kPointRecordSize, taken);
  return Wrap32(std::int64_t{position} + static_cast<std::int64_t>(taken * kPointRecordSize));
}

void VectorPass::startPolyline(const PointRecord& first, const PointRecord& second) {
  pen_.penDown = area_.holds(first.x, first.y);
  pen_.colour = static_cast<std::int16_t>(second.code % 16);
  if (!pen_.penDown) return;  // the second point is lost
  if (pen_.colour == 0) pen_.colour = kBlackReplacement;
  const Coordinates start = coordinatesOf(first);
  if (pen_.colour == kHiddenColour) return;
  vectorNumber_ = Wrap16(std::int64_t{vectorNumber_} + 1);
  writeFirstPoint(start);
  // The second point is written wherever it lies.
  writeJoinedPoint(coordinatesOf(second));
}

// A further point that lies in the tile, of a polyline that is not hidden.
void VectorPass::continuePolyline(const PointRecord& point) {
  const Coordinates at = coordinatesOf(point);
  if (pen_.penDown) {
    writeJoinedPoint(at);
    return;
  }
  // A late start: the polyline comes into the tile after its first point.
  // The vector repeats the current number and keeps a colour of 0.
  writeFirstPoint(at);
  pen_.penDown = true;
}

VectorPass::Coordinates VectorPass::coordinatesOf(const PointRecord& point) const {
  const std::int32_t dx = Wrap32(std::int64_t{point.x} - tile_.left);
  const std::int32_t dy = Wrap32(std::int64_t{point.y} - tile_.top);
  Coordinates at;
  at.px = RoundProduct(dx, tile_.plotScale);
  if (at.px == 0) at.px = 1;  // 0 would read as a vector marker
  at.sx = RoundProduct(dx, tile_.screenScaleX);
  at.py = RoundProduct(dy, tile_.plotScale);
  at.sy = QuarterRoundedHalfEven(at.py);  // from the rounded py
  return at;
}

void VectorPass::writeFirstPoint(const Coordinates& at) {
  preview_.plotPoint(at.sx, at.sy, pen_.colour);
  output_.beginVector(pen_.colour, vectorNumber_);
  output_.writePoint(at.px, at.py);
  ++pointsWritten_;
}

void VectorPass::writeJoinedPoint(const Coordinates& at) {
  preview_.lineTo(at.sx, at.sy, pen_.colour);
  output_.writePoint(at.px, at.py);
  ++pointsWritten_;
}

}  // namespace map2dmf
