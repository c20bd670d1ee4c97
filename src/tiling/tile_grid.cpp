#include "tiling/tile_grid.h"

#include <cmath>

#include "common/grid_units.h"
#include "common/numbers.h"

namespace map2dmf {
namespace {

constexpr int kBandCount = 5;
constexpr std::int32_t kUnitsPerDegree = kMapUnitsPerDegree;
// Twice a degree: a middle is a sum of two positions halved.
constexpr double kUnitsPerTwoDegrees = 2.0 * kMapUnitsPerDegree;
// The constant that stands for pi, as the float it is stored in; the
// tiles' widths and scales depend on exactly this value.
constexpr float kPi = 3.14159f;

// The cosine of an angle in degrees, through the stored pi.
float CosineOfDegrees(float degrees) {
  return ToFloat(std::cos(static_cast<double>(kPi) * static_cast<double>(degrees) / 180.0));
}

// 90 - sum/72000 and 180 - sum/72000, as one division of exact operands
// (see XToLongitude): the middle of two MapUnits values in degrees.
float LatitudeOfMiddle(std::int32_t sum) {
  return ToFloat(static_cast<double>(std::int64_t{kMapUnitsAt180} - sum) / kUnitsPerTwoDegrees);
}
float LongitudeOfMiddle(std::int32_t sum) {
  return ToFloat(static_cast<double>(std::int64_t{kMapUnitsAt360} - sum) / kUnitsPerTwoDegrees);
}

char Letter(std::int16_t number) { return static_cast<char>(96 + number); }

Tile BandOf(const SourceHeader& header, std::int16_t band) {
  Tile tile;
  tile.band = band;
  tile.top = Wrap32(std::int64_t{header.northY} + Wrap32(std::int64_t{kUnitsPerDegree} * (band - 1)));
  tile.bottom = Wrap32(std::int64_t{tile.top} + kUnitsPerDegree);
  tile.southLat = YToLatitude(tile.bottom);
  tile.columnCount = ColumnCountForLatitude(tile.southLat);
  tile.cosSouth = CosineOfDegrees(tile.southLat);
  tile.columnWidth = ToFloat(4.0 / (static_cast<double>(tile.cosSouth) * 3.0));
  return tile;
}

// Fills the per-tile fields of a copy of the band's values.
Tile TileOf(const SourceHeader& header, const std::string& baseName, Tile tile, std::int16_t column) {
  tile.column = column;
  // The left edge is measured from the map's west edge, the right edge
  // from the tile's own rounded left edge; each is rounded once.
  tile.left = RoundSumOfProduct(header.westX, Wrap32(std::int64_t{kUnitsPerDegree} * (column - 1)), tile.columnWidth);
  tile.right = RoundSumOfProduct(tile.left, kUnitsPerDegree, tile.columnWidth);
  tile.eastLon = XToLongitude(tile.right);
  tile.fileName = baseName + Letter(tile.band) + Letter(column) + ".dmf";
  tile.northLat = YToLatitude(tile.top);
  tile.westLon = XToLongitude(tile.left);
  tile.centreLat = LatitudeOfMiddle(Wrap32(std::int64_t{tile.bottom} + tile.top));
  tile.centreLon = LongitudeOfMiddle(Wrap32(std::int64_t{tile.right} + tile.left));
  tile.headerConstant = 30.0f;
  tile.cosCentre = CosineOfDegrees(tile.centreLat);
  tile.plotScale = ToFloat(static_cast<double>(kPlotUnitsPerDegree) / Wrap32(std::int64_t{tile.bottom} - tile.top));
  tile.plotUnitsPerDegree = ToFloat(static_cast<double>(tile.plotScale) * kUnitsPerDegree);
  tile.screenScaleX = ToFloat(static_cast<double>(tile.cosCentre) / kScreenScaleDivisor);
  tile.screenScaleDeg = ToFloat(kScreenPixelsPerDegree * static_cast<double>(tile.cosCentre));
  return tile;
}

}  // namespace

std::int16_t ColumnCountForLatitude(float latitude) {
  if (latitude >= 75.0f) return 1;
  if (latitude > 57.8f) return 2;
  if (latitude > 36.9f) return 3;
  return 4;
}

void TileGrid::Walk(const SourceHeader& header, const std::string& baseName,
                    const std::function<void(const Tile&)>& visit) {
  for (std::int16_t band = 1; band <= kBandCount; ++band) {
    const Tile bandValues = BandOf(header, band);
    for (std::int16_t column = 1; column <= bandValues.columnCount; ++column) {
      visit(TileOf(header, baseName, bandValues, column));
    }
  }
}

int TileGrid::TileCount(const SourceHeader& header) {
  int count = 0;
  for (std::int16_t band = 1; band <= kBandCount; ++band) count += BandOf(header, band).columnCount;
  return count;
}

}  // namespace map2dmf
