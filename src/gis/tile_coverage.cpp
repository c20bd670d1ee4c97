/*
 * Reads a finished map back and measures what its tiles take. CheckTileCoverage needs the header
 * first, since the grid is laid from it, and then counts through the same open reader before
 * closing it.
 */
#include "gis/tile_coverage.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "common/grid_units.h"
#include "source/source_map_reader.h"
#include "tiling/tile_grid.h"

namespace map2dmf {
namespace {

double EastLongitudeOf(std::int32_t x) { return x / static_cast<double>(kMapUnitsPerDegree) - 180.0; }
double LatitudeOf(std::int32_t y) { return 90.0 - y / static_cast<double>(kMapUnitsPerDegree); }

GeoBox CoveredBox(const SourceHeader& header, const std::vector<Tile>& tiles) {
  double east = std::numeric_limits<double>::infinity();
  std::int16_t band = 0;
  std::int32_t bandRight = 0;
  // Takes the smallest of the bands' east edges: bands ending at -120 and -121 give -121. Band 0
  // means none begun yet, and the tiles of one band must follow one another.
  const auto endBand = [&] {
    if (band != 0) east = std::min(east, EastLongitudeOf(bandRight));
  };
  for (const Tile& tile : tiles) {
    if (tile.band != band) {
      endBand();
      band = tile.band;
      bandRight = tile.right;
    }
    bandRight = std::max(bandRight, tile.right);
  }
  endBand();
  // Relies on the southernmost band coming last in tiles.
  const std::int32_t south = tiles.empty() ? header.northY : tiles.back().bottom;
  return {EastLongitudeOf(header.westX), LatitudeOf(south), east, LatitudeOf(header.northY)};
}

}  // namespace

TileCoverage CheckTileCoverage(FileSystem& files, const std::string& path) {
  SourceMapReader reader(files);
  reader.Open(path);
  const SourceHeader header = reader.ReadHeader();
  const std::vector<Tile> tiles = TilesOf(header, "");
  TileCoverage coverage;
  coverage.tiles = static_cast<int>(tiles.size());
  coverage.covered = CoveredBox(header, tiles);
  coverage.counts = MapCoverage::Measure(reader, header);
  reader.Close();
  return coverage;
}

}  // namespace map2dmf
