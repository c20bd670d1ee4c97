#pragma once
// What the tiles will take of a map: the conversion cuts five one-degree
// bands from the map's north edge and one to four columns from its west
// edge, whatever the map holds beyond them. This tells the box the tiles
// cover in full and how many of a map file's points and labels no tile
// takes, counted as the conversion's own coverage counts them.

#include <cstdint>
#include <string>

#include "gis/import_options.h"
#include "platform/file_system.h"
#include "source/source_records.h"
#include "tiling/map_coverage.h"

namespace map2dmf {

struct TileCoverage {
  int tiles = 0;
  // The box that lies in a tile in every part: from the north edge five
  // degrees south, from the west edge to the nearest of the bands' east
  // edges.
  GeoBox covered;
  MapCoverage counts;

  std::int64_t pointsOutside() const { return counts.points - counts.pointsInTiles; }
  std::int64_t labelsOutside() const { return counts.labels() - counts.labelsInTiles(); }  // counted and short
};

// Reads the finished map file named path through files and counts what
// its tiles take. Failure when it cannot be read, "Overflow" where the grid
// cannot be laid.
TileCoverage CheckTileCoverage(FileSystem& files, const std::string& path);

}  // namespace map2dmf
