#pragma once
// How much of a map its tiles take: one sequential read of the map that
// meets its records as the passes meet them (the same positions, the same
// pairing of a polyline's first and second points, the labels from where
// the points end) and tests each against every tile of the grid by the
// passes' own containment rules. It tells what the tile grid, laid from
// the map's north-west corner alone, leaves out.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/stop_token.h"
#include "source/source_map_reader.h"
#include "source/source_records.h"
#include "tiling/tile_grid.h"

namespace map2dmf {

// Told of every record the read meets, in file order, with whether it
// lies in some tile (a polyline's points as the in-tile test finds them,
// whichever of them the tiles then write). Only records the file holds
// whole are told; the zero records read past the end of the file are no
// part of the map.
class CoverageVisitor {
 public:
  virtual ~CoverageVisitor() = default;
  // A polyline's first point and its second, and the colour the second
  // gives it.
  virtual void polylineStart(const PointRecord& first, bool firstInTiles, const PointRecord& second, bool secondInTiles,
                             std::int16_t colour) = 0;
  // A further point of the current polyline (before the first start: of a
  // polyline carried in from elsewhere).
  virtual void polylinePoint(const PointRecord& point, bool inTiles) = 0;
  // A counted label, or a trailing short label.
  virtual void label(std::int32_t x, std::int32_t y, bool counted, bool inTiles) = 0;
};

// A box of MapUnits, both ends included; empty until something is added.
struct UnitBox {
  std::int64_t west = 0;
  std::int64_t east = -1;
  std::int64_t north = 0;
  std::int64_t south = -1;

  bool empty() const { return west > east || north > south; }
  void add(std::int64_t x, std::int64_t y) {
    if (empty()) {
      west = east = x;
      north = south = y;
    }
    west = std::min(west, x);
    east = std::max(east, x);
    north = std::min(north, y);
    south = std::max(south, y);
  }
  void add(const UnitBox& other) {
    if (other.empty()) return;
    add(other.west, other.north);
    add(other.east, other.south);
  }
};

// The outer bounds of the tile grid, in degrees (longitude west positive):
// the first band's north edge, the last band's south edge, the common west
// edge and the easternmost east edge of any band.
struct GridExtent {
  float north = 0;
  float south = 0;
  float west = 0;
  float east = 0;
};

// What the tiles take of a map. The point records counted are those the
// vector passes read that the file holds whole (a polyline's second point
// read past the count among them); those in the tiles are the ones some
// tile places: a first or a further point that lies in it, a second point
// whose first does, as it is written there with no test of its own. The
// labels are those the label passes read whole, in the tiles where some
// tile writes them. The colours play no part: hidden polylines are counted
// where they lie.
struct MapCoverage {
  std::int64_t points = 0;
  std::int64_t pointsInTiles = 0;
  std::int64_t countedLabels = 0;
  std::int64_t countedLabelsInTiles = 0;
  std::int64_t shortLabels = 0;
  std::int64_t shortLabelsInTiles = 0;
  UnitBox records;  // where the records lie
  GridExtent grid;
  // The share of the area within the map's corners that the tiles cover,
  // measured on the sphere; none when the corners enclose no area.
  std::optional<double> mapAreaShare;

  std::int64_t labels() const { return countedLabels + shortLabels; }
  std::int64_t labelsInTiles() const { return countedLabelsInTiles + shortLabelsInTiles; }
  // Some record of the map lies outside every tile.
  bool reachesBeyondTiles() const { return pointsInTiles < points || labelsInTiles() < labels(); }

  // Reads the map from its point records to its end once, as the passes
  // read it; the reader must have read the header. Fails as the reader and
  // the grid fail; stop, when stopped, ends it with Interrupted.
  static MapCoverage Measure(SourceMapReader& reader, const SourceHeader& header, CoverageVisitor* visitor = nullptr,
                             StopToken stop = {});
  // The grid's part alone, its extent and the share of the map's area it
  // covers, with nothing counted: for a read that counts on its own.
  static MapCoverage OfGrid(const SourceHeader& header, const std::vector<Tile>& tiles);
};

// The tiles of a map's grid, in walk order.
std::vector<Tile> TilesOf(const SourceHeader& header, const std::string& baseName);

}  // namespace map2dmf
