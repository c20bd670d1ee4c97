#pragma once
// What the tiles will take of a map: the conversion cuts five one-degree
// bands from the map's north edge and one to four columns from its west
// edge, whatever the map holds beyond them. This tells which positions lie
// in some tile, the box the tiles cover in full, and how many of a map
// file's points and labels no tile takes.

#include <cstdint>
#include <string>
#include <vector>

#include "gis/import_options.h"
#include "source/source_records.h"

namespace map2dmf {

class TileGridCoverage {
 public:
  // The grid the conversion lays from the header's north and west edges.
  explicit TileGridCoverage(const SourceHeader& header);

  // In some tile, edges included, as the vector pass tests points.
  bool holds(std::int32_t x, std::int32_t y) const;
  int tileCount() const { return static_cast<int>(tiles_.size()); }
  // The box that every part of lies in a tile: from the north edge five
  // degrees south, from the west edge to the nearest of the bands' east
  // edges.
  GeoBox coveredBox() const { return covered_; }

 private:
  struct Area {
    std::int32_t top, bottom, left, right;
  };
  std::vector<Area> tiles_;
  GeoBox covered_;
};

struct TileCoverage {
  int tiles = 0;
  GeoBox covered;
  std::int64_t pointsOutside = 0;
  std::int64_t labelsOutside = 0;  // counted and short
};

// Reads the finished map file at path and counts the point records and
// labels that lie in no tile of its grid. Failure when it cannot be read.
TileCoverage CheckTileCoverage(const std::string& path);

}  // namespace map2dmf
