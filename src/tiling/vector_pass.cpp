#include "tiling/vector_pass.h"

#include "common/numbers.h"

namespace map2dmf {
namespace {

constexpr std::int32_t kFirstPointPosition = kHeaderSize + 1;
constexpr std::uint8_t kPolylineStart = 255;
constexpr std::int16_t kHiddenColour = 12;  // a polyline of this colour is never drawn or written
constexpr std::int16_t kBlackReplacement = 14;

// dx × factor rounded once from its exact value, ties to even; "Overflow"
// outside 16 bits.
std::int16_t RoundProduct(std::int32_t delta, float factor) {
  return RoundToInteger<std::int16_t>(static_cast<double>(RoundSumOfProduct(0, delta, factor)));
}

}  // namespace

struct VectorPass::Coordinates {
  std::int16_t px = 0;
  std::int16_t py = 0;
  std::int16_t sx = 0;
  std::int16_t sy = 0;
};

bool PointInTile(std::int32_t x, std::int32_t y, std::int32_t top, std::int32_t bottom,
                 std::int32_t left, std::int32_t right) {
  return left <= x && x <= right && top <= y && y <= bottom;
}

VectorPass::VectorPass(const Tile& tile, SourceMapReader& reader, DmfWriter& writer,
                       ConsoleServices& preview, PenCarry& pen)
    : tile_(tile), reader_(reader), writer_(writer), preview_(preview), pen_(pen) {}

void VectorPass::run(const SourceHeader& header) {
  reader_.RewindToPoints();
  std::int32_t position = kFirstPointPosition;
  const std::int32_t endPosition = Wrap32(std::int64_t{header.pointCount} * kPointRecordSize + kHeaderSize);
  vectorNumber_ = 0;
  while (position <= endPosition) {
    // Past the end of the file every record reads as zeros: a further point
    // at x = y = 0. One of them leaves the pen and the colour as any number
    // of them would, so the pass reads that one and stops; the reader is
    // then at its end as the full pass would leave it.
    const bool onlyZeroRecordsFollow = reader_.PastEnd(position);
    const PointRecord record = reader_.ReadPoint(position);
    position = Wrap32(std::int64_t{position} + kPointRecordSize);
    if (record.code == kPolylineStart) {
      // The second point is read at once, whatever the end position says.
      const PointRecord second = reader_.ReadPoint(position);
      position = Wrap32(std::int64_t{position} + kPointRecordSize);
      startPolyline(record, second);
    } else {
      continuePolyline(record);
    }
    if (onlyZeroRecordsFollow) break;
  }
  writer_.endVectors();
}

void VectorPass::startPolyline(const PointRecord& first, const PointRecord& second) {
  pen_.penDown = PointInTile(first.x, first.y, tile_.top, tile_.bottom, tile_.left, tile_.right);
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

void VectorPass::continuePolyline(const PointRecord& point) {
  if (pen_.colour == kHiddenColour) return;
  if (!PointInTile(point.x, point.y, tile_.top, tile_.bottom, tile_.left, tile_.right)) return;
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
  at.sy = RoundToInteger<std::int16_t>(at.py / 4.0);  // from the rounded py
  return at;
}

void VectorPass::writeFirstPoint(const Coordinates& at) {
  preview_.plotPoint(at.sx, at.sy, pen_.colour);
  writer_.beginVector(pen_.colour, vectorNumber_);
  writer_.writePoint(at.px, at.py);
  ++pointsWritten_;
}

void VectorPass::writeJoinedPoint(const Coordinates& at) {
  preview_.lineTo(at.sx, at.sy, pen_.colour);
  writer_.writePoint(at.px, at.py);
  ++pointsWritten_;
}

}  // namespace map2dmf
