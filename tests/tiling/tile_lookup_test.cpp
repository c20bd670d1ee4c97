#include "tiling/tile_lookup.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/random_maps.h"

namespace map2dmf {
namespace {

std::uint32_t OneByOne(const std::vector<Tile>& tiles, std::int32_t x, std::int32_t y) {
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const Tile& t = tiles[i];
    if (PointInTile(x, y, t.top, t.bottom, t.left, t.right)) mask |= std::uint32_t{1} << i;
  }
  return mask;
}

// Grids anywhere, the wrapping and polar ones included, and points on and
// beside every edge: the bands and columns looked up give PointInTile.
TEST(TileLookup, AgreesWithPointInTileOnRandomGrids) {
  RandomMaps random(3600);
  int grids = 0;
  while (grids < 3000) {
    const MapPoint nw = random.corner();
    const std::vector<Tile> tiles = GridAt(nw.y, nw.x);
    if (tiles.empty()) continue;
    ++grids;
    const TileLookup lookup(tiles);
    EXPECT_EQ(lookup.all(), (std::uint32_t{1} << tiles.size()) - 1);
    for (int i = 0; i < 200; ++i) {
      const MapPoint at = random.pointFor(tiles);
      ASSERT_EQ(lookup.holding(at.x, at.y), OneByOne(tiles, at.x, at.y))
          << "corner " << nw.x << "," << nw.y << " point " << at.x << "," << at.y;
    }
  }
}

// A point in a tile's sole area lies in that tile and in no other, on
// grids anywhere and in any arrangement; the edges are where it could go
// wrong, and where most of these points lie.
TEST(TileLookup, ASoleAreaHoldsPointsOfItsTileAlone) {
  RandomMaps random(3601);
  int grids = 0;
  while (grids < 2000) {
    const MapPoint nw = random.corner();
    std::vector<Tile> tiles = GridAt(nw.y, nw.x);
    if (tiles.empty()) continue;
    if (++grids % 2 == 0 && tiles.size() > 1) std::swap(tiles.front(), tiles.back());
    const TileLookup lookup(tiles);
    for (int i = 0; i < 200; ++i) {
      const MapPoint at = random.pointFor(tiles);
      for (std::size_t tile = 0; tile < tiles.size(); ++tile) {
        if (!lookup.soleAreaOf(tile).holds(at.x, at.y)) continue;
        ASSERT_EQ(OneByOne(tiles, at.x, at.y), std::uint32_t{1} << tile)
            << "corner " << nw.x << "," << nw.y << " point " << at.x << "," << at.y << " tile " << tile;
      }
    }
  }
}

// What the sole areas leave out of an ordinary grid is no more than its
// shared edges, where neighbouring columns may overlap by a unit: the
// middle and the corners two units in are in.
TEST(TileLookup, ASoleAreaIsAllOfItsTileButTheSharedEdges) {
  const std::vector<Tile> tiles = GridAt(1'476'000, 1'980'000);
  const TileLookup lookup(tiles);
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const Tile& t = tiles[i];
    const TileLookup::SoleArea& sole = lookup.soleAreaOf(i);
    EXPECT_TRUE(sole.holds(t.left + 2, t.top + 2)) << t.fileName;
    EXPECT_TRUE(sole.holds(t.right - 2, t.bottom - 2)) << t.fileName;
    EXPECT_TRUE(sole.holds(t.left + (t.right - t.left) / 2, t.top + 18'000)) << t.fileName;
  }
}

// Tiles not laid out as a grid walk are looked up one by one.
TEST(TileLookup, AnyOtherArrangementOfTiles) {
  std::vector<Tile> tiles = GridAt(1'476'000, 1'980'000);
  ASSERT_EQ(tiles.size(), 15u);
  std::swap(tiles[0], tiles[7]);
  tiles.resize(9);
  const TileLookup lookup(tiles);
  RandomMaps random(7);
  for (int i = 0; i < 20000; ++i) {
    const MapPoint at = random.pointFor(tiles);
    ASSERT_EQ(lookup.holding(at.x, at.y), OneByOne(tiles, at.x, at.y));
  }
}

}  // namespace
}  // namespace map2dmf
