#pragma once
// Cuts a whole map into maps whose tile grids together hold every record,
// so that the unchanged converter draws all of it.
//
// Planning reads the map once and marks, in a bitmap of one-degree bands
// (from the northmost record southward) by 1/100 degree stretches of x,
// where records and the lines between them lie. Grids are then laid in
// rows of five bands, each row greedily west to east: a grid starts at the
// westernmost marked stretch that no earlier grid of the row covers.
//
// Writing reads the map once for each run of rows with few grids among
// them, and clips every polyline against each tile of those grids: a
// line is cut where it crosses a tile's edge, at a point rounded to map
// units inside the tile, and one that leaves a tile and returns starts a
// new polyline there. Points of the source are kept exactly. A tile
// wider than a tile file's 16-bit plot coordinates can reach (near the
// poles) is used only as far as they reach.
//
// One thread reads; the lines are marked and cut on a few others, in
// chunks handed back in the order read, so that every map is written as
// one thread would write it. Memory is the bitmap, the tiles, a few
// chunks and the polyline in hand.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "common/stop_token.h"
#include "platform/file_system.h"
#include "source/source_records.h"
#include "tiling/tile_grid.h"

namespace map2dmf {

// One map to write: its grid's north-west corner and tiles.
struct SplitGrid {
  std::int32_t westX = 0;
  std::int32_t northY = 0;
  int row = 0;
  std::vector<Tile> tiles;
};

struct SplitPlan {
  SourceHeader header;
  std::vector<SplitGrid> grids;
  // The northmost record's y, where the first row begins.
  std::int32_t northY = 0;
};

// What one written map holds.
struct SplitMapCounts {
  std::string path;
  int tiles = 0;
  std::int64_t pointRecords = 0;
  std::int64_t countedLabels = 0;
  std::int64_t shortLabels = 0;
  std::int32_t westX = 0;
  std::int32_t eastX = 0;
  std::int32_t northY = 0;
  std::int32_t southY = 0;
};

struct SplitResult {
  std::vector<SplitMapCounts> maps;
  // Records of the source as the converter reads them, and those some
  // written map holds.
  std::int64_t points = 0;
  std::int64_t pointsPlaced = 0;
  std::int64_t labels = 0;  // counted and short
  std::int64_t labelsPlaced = 0;

  std::int64_t unplaced() const { return points - pointsPlaced + labels - labelsPlaced; }
};

class MapSplitter {
 public:
  // x stretches of the planning bitmap, in MapUnits.
  static constexpr std::int32_t kStretchUnits = 360;
  // The farthest a point may lie east of its tile's west edge: beyond it,
  // its plot x no longer fits in 16 bits.
  static constexpr std::int32_t kWidestReach = 842000;
  // Records south of this y lie where every band that holds them ends on
  // the south pole, and converting it fails.
  static constexpr std::int32_t kSouthmostPlaceable = 6479817;

  // Reads the map at source and lays the grids.
  static SplitPlan Plan(FileSystem& files, const std::string& source, const StopToken& stop = {});
  // Writes one map per grid of plan, grid i to outputs[i] (replacing a
  // file there), from the map at source.
  static SplitResult Write(FileSystem& files, const std::string& source, const SplitPlan& plan,
                           const std::vector<std::string>& outputs, const StopToken& stop = {});
};

// The names of the written maps: the source's name before its first "."
// in capitals, letters and digits only, cut or padded with X to five,
// then three capitals or digits counting 000, 001, ... 00Z, 010 up to ZZZ,
// and ".MAP". The converter's base name (the name less its first three
// characters) is then the stem's fourth and fifth characters and the count.
std::vector<std::string> SplitMapNames(const std::string& sourceFileName, std::size_t count);

// The first count of those names whose base names are not in
// takenBaseNames, which then holds theirs too: maps cut from several
// sources in one run must not share the tile names the base name makes.
std::vector<std::string> SplitMapNamesAvoiding(const std::string& sourceFileName, std::size_t count,
                                               std::set<std::string>& takenBaseNames);

}  // namespace map2dmf
