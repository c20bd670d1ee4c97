#include "gis/tile_coverage.h"

#include <gtest/gtest.h>

#include "mapbuild/map_builder.h"
#include "platform/memory_file_system.h"

namespace map2dmf {
namespace {

// The import tells what the conversion's own count tells. A lone start
// outside the grid reads its second point from the label's first bytes,
// which lie in a tile but are lost with the start; the label is then read
// ten bytes late and is no label at all. Counted by the header alone, the
// map would have one point outside and one label inside.
TEST(TileCoverage, CountsAsTheConversionReads) {
  MapBuilder map;
  map.edges(1'980'000, 2'195'205, 1'476'000, 1'656'000)
      .point(255, 2'200'000, 1'500'000)
      .label(2'000'000, 1'500'000, 7, "LOST");
  MemoryFileSystem files;
  files.addFile("MAPLONE.MAP", map.bytes());
  const TileCoverage coverage = CheckTileCoverage(files, "MAPLONE.MAP");
  EXPECT_EQ(coverage.tiles, 15);
  EXPECT_EQ(coverage.counts.points, 2);
  EXPECT_EQ(coverage.pointsOutside(), 2);
  EXPECT_EQ(coverage.counts.labels(), 0);
  EXPECT_EQ(coverage.labelsOutside(), 0);
  EXPECT_DOUBLE_EQ(coverage.covered.north, 49);
  EXPECT_DOUBLE_EQ(coverage.covered.west, -125);
}

}  // namespace
}  // namespace map2dmf
