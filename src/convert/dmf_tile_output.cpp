/*
 * Hands a tile's values to the header block and the log line by position, so their order here must
 * match the receiving types.
 */
#include "convert/dmf_tile_output.h"

namespace map2dmf {

DmfHeader DmfHeaderOf(const Tile& tile) {
  return {tile.northLat,       tile.westLon, tile.plotUnitsPerDegree, tile.centreLat, tile.centreLon,
          tile.headerConstant, tile.fileName};
}

TileLogLine TileLogLineOf(const Tile& tile, std::int32_t pointsWritten, std::int32_t labelsWritten) {
  return {tile.fileName, pointsWritten, labelsWritten, tile.northLat, tile.westLon};
}

}  // namespace map2dmf
