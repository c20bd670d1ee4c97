/*
 * Pins down how TileGrid::Walk cuts a map into tiles, given no more of the header than its north
 * and west edges. A walk makes five bands, each one degree high, from north to south, and hands
 * over a band's columns from west to east through a callback. The latitude of a band's south edge
 * sets both the number of its columns and their width. Most tests gather a whole walk with WalkAll
 * and then look at single tiles by position, so they depend on the walk order as much as on the
 * values; the pole test calls Walk itself to see which tiles arrive before a failure.
 */
#include "tiling/tile_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/grid_units.h"
#include "mapbuild/map_builder.h"

namespace map2dmf {
namespace {

// Copies each tile as it is visited, so that the tests can index the walk afterwards. If Walk
// throws, the tiles gathered so far are lost with the local vector.
std::vector<Tile> WalkAll(std::int32_t northY, std::int32_t westX, const std::string& baseName = "WASH") {
  SourceHeader header;
  header.northY = northY;
  header.westX = westX;
  std::vector<Tile> tiles;
  TileGrid::Walk(header, baseName, [&](const Tile& tile) { tiles.push_back(tile); });
  return tiles;
}

// The map at 49 N, 125 W. Floats are written to nine significant digits,
// which names each float exactly. Bands 4 and 5 list only their band values.
TEST(TileGrid, WorkedExample) {
  struct Row {
    std::int16_t band, column;
    std::int32_t top, bottom;
    float southLat;
    std::int16_t columnCount;
    float cosSouth, columnWidth;
    bool tileKnown;
    std::int32_t left, right;
    float westLon, eastLon, centreLat, centreLon, cosCentre, screenScaleX, screenScaleDeg;
  };
  // Neighbouring columns need not meet exactly. A width of 1.95503747 degrees is 70381.35 units,
  // so band 2's column 2 ends at 2050381 + 70381.35, rounded to 2120762, while column 3 starts at
  // 1980000 + 2 * 70381.35, rounded to 2120763. In band 3 the same rounding makes columns 2 and 3
  // overlap by one unit.
  const Row rows[] = {
      {1, 1, 1476000, 1512000, 48, 3, 0.669131100f, 1.99263394f, true, 1980000, 2051735, 125, 123.007362f, 48.5f,
       124.003677f, 0.662620544f, 0.00883494038f, 318.057861f},
      {1, 2, 1476000, 1512000, 48, 3, 0.669131100f, 1.99263394f, true, 2051735, 2123470, 123.007362f, 121.014725f,
       48.5f, 122.011040f, 0.662620544f, 0.00883494038f, 318.057861f},
      {1, 3, 1476000, 1512000, 48, 3, 0.669131100f, 1.99263394f, true, 2123470, 2195205, 121.014725f, 119.022087f,
       48.5f, 120.018402f, 0.662620544f, 0.00883494038f, 318.057861f},
      {2, 1, 1512000, 1548000, 47, 3, 0.681998849f, 1.95503747f, true, 1980000, 2050381, 125, 123.044975f, 47.5f,
       124.022484f, 0.675590694f, 0.00900787581f, 324.283539f},
      {2, 2, 1512000, 1548000, 47, 3, 0.681998849f, 1.95503747f, true, 2050381, 2120762, 123.044975f, 121.089943f,
       47.5f, 122.067459f, 0.675590694f, 0.00900787581f, 324.283539f},
      {2, 3, 1512000, 1548000, 47, 3, 0.681998849f, 1.95503747f, true, 2120763, 2191144, 121.089920f, 119.134888f,
       47.5f, 120.112404f, 0.675590694f, 0.00900787581f, 324.283539f},
      {3, 1, 1548000, 1584000, 46, 3, 0.694658816f, 1.91940749f, true, 1980000, 2049099, 125, 123.080582f, 46.5f,
       124.040291f, 0.688355029f, 0.00917806663f, 330.410400f},
      {3, 2, 1548000, 1584000, 46, 3, 0.694658816f, 1.91940749f, true, 2049099, 2118198, 123.080582f, 121.161163f,
       46.5f, 122.120872f, 0.688355029f, 0.00917806663f, 330.410400f},
      {3, 3, 1548000, 1584000, 46, 3, 0.694658816f, 1.91940749f, true, 2118197, 2187296, 121.161194f, 119.241776f,
       46.5f, 120.201485f, 0.688355029f, 0.00917806663f, 330.410400f},
      {4, 1, 1584000, 1620000, 45, 3, 0.707107246f, 1.88561690f, false, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {5, 1, 1620000, 1656000, 44, 3, 0.719340205f, 1.85355043f, false, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  const std::vector<Tile> tiles = WalkAll(1'476'000, 1'980'000);
  ASSERT_EQ(tiles.size(), 15u);
  for (const Row& row : rows) {
    // This index holds only because every band of this map has three columns: band 3, column 2 is
    // at 2 * 3 + 1 = 7.
    const Tile& tile = tiles[static_cast<std::size_t>((row.band - 1) * 3 + row.column - 1)];
    SCOPED_TRACE(tile.fileName);
    EXPECT_EQ(tile.band, row.band);
    EXPECT_EQ(tile.column, row.column);
    EXPECT_EQ(tile.top, row.top);
    EXPECT_EQ(tile.bottom, row.bottom);
    EXPECT_EQ(tile.southLat, row.southLat);
    EXPECT_EQ(tile.columnCount, row.columnCount);
    EXPECT_EQ(tile.cosSouth, row.cosSouth);
    EXPECT_EQ(tile.columnWidth, row.columnWidth);
    // The remaining fields of such a row are zero fillers and must not be compared.
    if (!row.tileKnown) continue;
    EXPECT_EQ(tile.left, row.left);
    EXPECT_EQ(tile.right, row.right);
    EXPECT_EQ(tile.westLon, row.westLon);
    EXPECT_EQ(tile.eastLon, row.eastLon);
    EXPECT_EQ(tile.centreLat, row.centreLat);
    EXPECT_EQ(tile.centreLon, row.centreLon);
    EXPECT_EQ(tile.cosCentre, row.cosCentre);
    EXPECT_EQ(tile.screenScaleX, row.screenScaleX);
    EXPECT_EQ(tile.screenScaleDeg, row.screenScaleDeg);
  }
  for (const Tile& tile : tiles) {
    EXPECT_EQ(tile.northLat, 50 - tile.band);
    EXPECT_EQ(tile.plotScale, 0.0388888903f);
    EXPECT_EQ(tile.plotUnitsPerDegree, static_cast<float>(kPlotUnitsPerDegree));
    EXPECT_EQ(tile.headerConstant, 30.0f);
  }
}

// The first letter after the base name is the band and the second the column. The base name keeps
// its case, and an empty one leaves just the letters.
TEST(TileGrid, FileNamesAndWalkOrder) {
  const std::vector<Tile> tiles = WalkAll(1'476'000, 1'980'000, "WaSh");
  std::vector<std::string> names;
  for (const Tile& tile : tiles) names.push_back(tile.fileName);
  EXPECT_EQ(names, (std::vector<std::string>{"WaShaa.dmf", "WaShab.dmf", "WaShac.dmf", "WaShba.dmf", "WaShbb.dmf",
                                             "WaShbc.dmf", "WaShca.dmf", "WaShcb.dmf", "WaShcc.dmf", "WaShda.dmf",
                                             "WaShdb.dmf", "WaShdc.dmf", "WaShea.dmf", "WaSheb.dmf", "WaShec.dmf"}));
  EXPECT_EQ(WalkAll(0, 0, "").front().fileName, "aa.dmf");
}

TEST(ColumnCount, ThresholdsAndOneStepAway) {
  struct Case {
    float latitude;
    std::int16_t columns;
  };
  // The limits do not all fall the same way: 75 itself belongs to the northern side with 1 column,
  // but 57.8 and 36.9 belong to the southern side with 3 and 4. The latitude is signed, so -89
  // counts as far south, not as near a pole.
  for (const Case c :
       {Case{90.0f, 1}, Case{75.0f, 1}, Case{std::nextafter(75.0f, 0.0f), 2}, Case{std::nextafter(57.8f, 90.0f), 2},
        Case{57.8f, 3}, Case{std::nextafter(36.9f, 90.0f), 3}, Case{36.9f, 4}, Case{0.0f, 4}, Case{-89.0f, 4}}) {
    EXPECT_EQ(ColumnCountForLatitude(c.latitude), c.columns) << c.latitude;
  }
}

TEST(TileGrid, ColumnCountFollowsTheBandsSouthEdge) {
  // A south edge at exactly 75 N: one column of about 5.15 degrees.
  const std::vector<Tile> arctic = WalkAll(504'000, 0);
  EXPECT_EQ(arctic[0].southLat, 75.0f);
  EXPECT_EQ(arctic[0].columnCount, 1);
  EXPECT_NEAR(arctic[0].columnWidth, 5.15, 0.01);
  // The second tile is already in band 2, since band 1 has a single column.
  EXPECT_EQ(arctic[1].band, 2);

  // A south edge at exactly 57.8 N gives 3 columns, one unit further north 2.
  EXPECT_EQ(WalkAll(1'159'200 - kMapUnitsPerDegree, 0)[0].columnCount, 3);
  EXPECT_EQ(WalkAll(1'159'199 - kMapUnitsPerDegree, 0)[0].columnCount, 2);
}

TEST(TileGrid, SouthernHemisphereHasFourColumnsInEveryBand) {
  const std::vector<Tile> tiles = WalkAll(MapUnitsY(-10), MapUnitsX(-20));
  ASSERT_EQ(tiles.size(), 20u);
  for (const Tile& tile : tiles) EXPECT_EQ(tile.columnCount, 4) << tile.fileName;
  EXPECT_EQ(tiles.back().fileName, "WASHed.dmf");
  EXPECT_EQ(tiles.back().southLat, -15.0f);
}

TEST(TileGrid, BandOnAPoleOverflows) {
  // North pole as band 1's south edge: the cosine is tiny and the first
  // tile's right edge does not fit in 32 bits.
  std::vector<Tile> visited;
  SourceHeader header;
  header.northY = -kMapUnitsPerDegree;
  try {
    TileGrid::Walk(header, "P", [&](const Tile& tile) { visited.push_back(tile); });
    ADD_FAILURE() << "no overflow";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "Overflow");
  }
  EXPECT_TRUE(visited.empty());

  // South pole as band 5's south edge: bands 1 to 4 are walked first.
  header.northY = 6'480'000 - 5 * kMapUnitsPerDegree;
  visited.clear();
  EXPECT_THROW(TileGrid::Walk(header, "P", [&](const Tile& tile) { visited.push_back(tile); }), Failure);
  // Four bands of four columns reach the callback before the throw, so a caller can be left with
  // part of a grid.
  EXPECT_EQ(visited.size(), 16u);

  // Bands beyond the pole: a negative width, each right edge west of its left.
  const std::vector<Tile> beyond = WalkAll(6'480'000, 0);
  ASSERT_EQ(beyond.size(), 20u);
  EXPECT_LT(beyond[0].cosSouth, 0.0f);
  EXPECT_LT(beyond[0].right, beyond[0].left);
}

}  // namespace
}  // namespace map2dmf
