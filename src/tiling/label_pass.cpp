/*
 * Writes the labels a tile holds to the output and marks each on the preview. A label's integer
 * units are first tested against ranges worked out once per pass, and only those that lie inside
 * are converted to degrees and put to LabelInTile, which decides. run() takes the counted labels
 * first and then the trailing ones, both through the same reader.
 */
#include "tiling/label_pass.h"

#include <cmath>
#include <limits>

#include "common/numbers.h"
#include "tiling/label_records.h"

namespace map2dmf {
namespace {

// The inclusive range of units whose degrees lie from low to high. Two binary searches ask the
// conversion itself, so its float rounding is accounted for; they need degrees that never rise as
// the units grow.
UnitRange UnitsWithDegreesIn(float (*degreesOf)(std::int32_t), float low, float high) {
  constexpr std::int64_t kLeast = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kGreatest = std::numeric_limits<std::int32_t>::max();
  const auto degrees = [degreesOf](std::int64_t units) { return degreesOf(static_cast<std::int32_t>(units)); };
  // The least value whose degrees are at most high.
  std::int64_t below = kLeast;
  // One past the greatest unit stands for no match. The middle stays less than above, so this
  // value is never converted.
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
    // Rounded up because below keeps the middle: between 4 and 5, rounding down could pick 4 again
    // and again without end.
    const std::int64_t middle = above - (above - below) / 2;
    if (degrees(middle) >= low)
      below = middle;
    else
      above = middle - 1;
  }
  return {first, below};
}

}  // namespace

LabelUnitArea LabelUnitArea::Of(const Tile& tile) {
  // Longitude grows westward here, so the east edge is the low end.
  return {UnitsWithDegreesIn(XToLongitude, tile.eastLon, tile.westLon),
          UnitsWithDegreesIn(YToLatitude, tile.southLat, tile.northLat)};
}

LabelMark LabelMarkOf(const Tile& tile, float longitude, float latitude) {
  // Both from the degrees themselves, not from a rounded plot coordinate.
  // A label lies in the tile, so each difference of two floats is exact in
  // double; each product is then rounded once from its exact value.
  const double fromWest = static_cast<double>(tile.westLon) - static_cast<double>(longitude);
  const double fromNorth = static_cast<double>(tile.northLat) - static_cast<double>(latitude);
  // With a scale of 100, a label half a degree east of the west edge gets sx 50.
  const auto sx = RoundProductToInteger<std::int16_t>(fromWest, tile.screenScaleDeg);
  // Dividing the float by 4 is exact.
  const auto sy = RoundProductToInteger<std::int16_t>(fromNorth, tile.plotUnitsPerDegree / 4.0);
  return {sx, sy};
}

bool LabelMarkMayOverflow(const Tile& tile) {
  // Far inside 16 bits: a label's mark lies between the tile's edges.
  constexpr double kSafeReach = 30000.0;
  const double across = (static_cast<double>(tile.westLon) - static_cast<double>(tile.eastLon)) *
                        std::fabs(static_cast<double>(tile.screenScaleDeg));
  const double down = (static_cast<double>(tile.northLat) - static_cast<double>(tile.southLat)) *
                      std::fabs(static_cast<double>(tile.plotUnitsPerDegree) / 4.0);
  // Negated so that a NaN also answers true. A reach of exactly 30000 does as well, such as one
  // degree across at a scale of 30000.
  return !(across < kSafeReach && down < kSafeReach);
}

LabelPass::LabelPass(const Tile& tile, SourceMapReader& reader, TileOutput& output, ConsoleServices& preview)
    : tile_(tile), reader_(reader), output_(output), preview_(preview) {}

void LabelPass::run(const SourceHeader& header) {
  runCounted(header.labelCount);
  runTrailing();
}

void LabelPass::runCounted(std::int16_t labelCount) {
  // The count starts afresh here and covers the counted labels alone; runTrailing() leaves it as
  // it is.
  labelsWritten_ = 0;
  const LabelUnitArea area = LabelUnitArea::Of(tile_);
  FollowCountedLabels(reader_, labelCount, [&](const LabelRecord& record, bool) {
    if (!area.holds(record.x, record.y)) return;
    const Place place = placeOf(record.x, record.y);
    if (!inTile(place)) return;
    output_.writeLabel(place.latitude, place.longitude, static_cast<float>(record.value), record.text);
    ++labelsWritten_;
    mark(place, kCountedLabelColour);
  });
}

void LabelPass::runTrailing() {
  const LabelUnitArea area = LabelUnitArea::Of(tile_);
  FollowTrailingLabels(reader_, [&](const ShortLabelRecord& record, bool) {
    if (!area.holds(record.x, record.y)) return;
    const Place place = placeOf(record.x, record.y);
    if (!inTile(place)) return;
    output_.writeShortLabel(place.latitude, place.longitude, record.name);
    mark(place, kShortLabelColour);
  });
}

LabelPass::Place LabelPass::placeOf(std::int32_t x, std::int32_t y) const { return {XToLongitude(x), YToLatitude(y)}; }

bool LabelPass::inTile(const Place& place) const {
  return LabelInTile(place.longitude, place.latitude, tile_.northLat, tile_.southLat, tile_.westLon, tile_.eastLon);
}

void LabelPass::mark(const Place& place, int colour) {
  const LabelMark at = LabelMarkOf(tile_, place.longitude, place.latitude);
  preview_.plotPoint(at.sx, at.sy, colour);
}

}  // namespace map2dmf
