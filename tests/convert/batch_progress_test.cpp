/*
 * Checks how progress on one map of a run is written: redrawn in place on a terminal, or as plain
 * lines elsewhere, as the constructor's flag selects.
 */
#include "convert/batch_progress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace map2dmf {
namespace {

Tile TileNamed(const std::string& name) {
  Tile tile;
  tile.fileName = name;
  return tile;
}

TEST(BatchProgress, ATerminalSeesTheMapsPlaceInTheRunBesideTheTiles) {
  std::ostringstream err;
  BatchProgress progress(err, "maps/b.map", true, {2, 3});
  progress.mapOpened({}, {}, 4);
  progress.tileFinished(TileNamed("Baa.dmf"), 5, 1);
  // One tile of four fills 5 of the bar's 20 cells; \033[K erases what a longer earlier line left.
  EXPECT_EQ(err.str(), "\rmap 2/3 maps/b.map [#####               ] 1/4 Baa.dmf\033[K");
  progress.mapFinished();
  EXPECT_TRUE(err.str().ends_with("\r\033[K")) << "the bar is cleared for the summary";

  // Elsewhere a plain line per tile, as before.
  std::ostringstream log;
  BatchProgress lines(log, "maps/b.map", false, {2, 3});
  lines.mapOpened({}, {}, 4);
  lines.tileFinished(TileNamed("Baa.dmf"), 5, 1);
  // Comparing the whole log also proves that mapOpened writes nothing here.
  EXPECT_EQ(log.str(), "maps/b.map: tile 1/4 Baa.dmf: points 5, labels 1\n");
}

}  // namespace
}  // namespace map2dmf
