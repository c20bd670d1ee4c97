#include "tiling/label_pass.h"

#include <limits>

#include "common/numbers.h"

namespace map2dmf {
namespace {

constexpr int kCountedLabelColour = 15;
constexpr int kShortLabelColour = 5;

// The MapUnits values whose degrees lie within [low, high], as a closed
// interval of 64-bit integers (empty when first > last). XToLongitude and
// YToLatitude each take an exact difference, one correctly rounded
// division by 36000 and one rounding to float, so they never grow with
// their argument: the values form one interval, found by halving the whole
// 32-bit range.
struct UnitRange {
  std::int64_t first;
  std::int64_t last;

  bool holds(std::int32_t units) const { return first <= units && units <= last; }
};

UnitRange UnitsWithDegreesIn(float (*degreesOf)(std::int32_t), float low, float high) {
  constexpr std::int64_t kLeast = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kGreatest = std::numeric_limits<std::int32_t>::max();
  const auto degrees = [degreesOf](std::int64_t units) { return degreesOf(static_cast<std::int32_t>(units)); };
  // The least value whose degrees are at most high.
  std::int64_t below = kLeast;
  std::int64_t above = kGreatest + 1;
  while (below < above) {
    const std::int64_t middle = below + (above - below) / 2;
    if (degrees(middle) <= high)
      above = middle;
    else
      below = middle + 1;
  }
  const std::int64_t first = below;
  // The greatest value whose degrees are at least low.
  below = kLeast - 1;
  above = kGreatest;
  while (below < above) {
    const std::int64_t middle = above - (above - below) / 2;
    if (degrees(middle) >= low)
      below = middle;
    else
      above = middle - 1;
  }
  return {first, below};
}

// Where a label can lie in the tile, in MapUnits: LabelInTile fails for a
// label outside either range. Most labels lie in other tiles and are passed
// over on their integers, without a conversion to degrees; for the others
// LabelInTile still decides.
struct UnitArea {
  UnitRange x;
  UnitRange y;

  bool holds(std::int32_t atX, std::int32_t atY) const { return x.holds(atX) && y.holds(atY); }
};

UnitArea UnitAreaOf(const Tile& tile) {
  return {UnitsWithDegreesIn(XToLongitude, tile.eastLon, tile.westLon),
          UnitsWithDegreesIn(YToLatitude, tile.southLat, tile.northLat)};
}

}  // namespace

bool LabelInTile(float longitude, float latitude, float north, float south, float west, float east) {
  return east <= longitude && longitude <= west && south <= latitude && latitude <= north;
}

LabelPass::LabelPass(const Tile& tile, SourceMapReader& reader, TileOutput& output, ConsoleServices& preview)
    : tile_(tile), reader_(reader), output_(output), preview_(preview) {}

void LabelPass::run(const SourceHeader& header) {
  runCounted(header.labelCount);
  runTrailing();
}

void LabelPass::runCounted(std::int16_t labelCount) {
  labelsWritten_ = 0;
  std::int32_t position = reader_.CurrentPosition();
  // A 16-bit counter against the signed count: the pass reads the count's
  // 16 bits taken as unsigned, 65535 for a stored -1.
  std::int16_t recordsRead = 0;
  const UnitArea area = UnitAreaOf(tile_);
  while (recordsRead != labelCount) {
    const LabelRecord record = reader_.ReadLabel(position);
    // Past the end of the file only zero records remain, all alike: the
    // pass stops after the first record that lies wholly past it, whether
    // or not the reader knew of the end before. That read set the
    // end-of-file condition, so the trailing pass reads nothing, as after
    // the full count.
    const bool onlyZeroRecordsFollow = reader_.PastEnd(position);
    position = Wrap32(std::int64_t{position} + kLabelRecordSize);
    recordsRead = Wrap16(std::int64_t{recordsRead} + 1);
    if (area.holds(record.x, record.y)) {
      const Place place = placeOf(record.x, record.y);
      if (inTile(place)) {
        output_.writeLabel(place.latitude, place.longitude, static_cast<float>(record.value), record.text);
        ++labelsWritten_;
        mark(place, kCountedLabelColour);
      }
    }
    if (onlyZeroRecordsFollow) break;
  }
}

void LabelPass::runTrailing() {
  std::int32_t position = reader_.CurrentPosition();
  // The condition reflects the read before: the pass ends after the first
  // short read, whose zero-filled record is still tested.
  const UnitArea area = UnitAreaOf(tile_);
  while (!reader_.AtEnd()) {
    const ShortLabelRecord record = reader_.ReadShortLabel(position);
    position = Wrap32(std::int64_t{position} + kLabelRecordSize);
    if (!area.holds(record.x, record.y)) continue;
    const Place place = placeOf(record.x, record.y);
    if (inTile(place)) {
      output_.writeShortLabel(place.latitude, place.longitude, record.name);
      mark(place, kShortLabelColour);
    }
  }
}

LabelPass::Place LabelPass::placeOf(std::int32_t x, std::int32_t y) const { return {XToLongitude(x), YToLatitude(y)}; }

bool LabelPass::inTile(const Place& place) const {
  return LabelInTile(place.longitude, place.latitude, tile_.northLat, tile_.southLat, tile_.westLon, tile_.eastLon);
}

void LabelPass::mark(const Place& place, int colour) {
  // Both from the degrees themselves, not from a rounded plot coordinate.
  // A label lies in the tile, so each difference of two floats is exact in
  // double; each product is then rounded once from its exact value.
  const double fromWest = static_cast<double>(tile_.westLon) - static_cast<double>(place.longitude);
  const double fromNorth = static_cast<double>(tile_.northLat) - static_cast<double>(place.latitude);
  const auto sx = RoundProductToInteger<std::int16_t>(fromWest, tile_.screenScaleDeg);
  // Dividing the float by 4 is exact.
  const auto sy = RoundProductToInteger<std::int16_t>(fromNorth, tile_.plotUnitsPerDegree / 4.0);
  preview_.plotPoint(sx, sy, colour);
}

}  // namespace map2dmf
