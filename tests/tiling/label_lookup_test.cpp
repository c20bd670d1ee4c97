#include "tiling/label_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "support/random_maps.h"

namespace map2dmf {
namespace {

// Bit i stands for areas[i], so the list may hold at most 32 areas; a larger shift would be
// undefined.
std::uint32_t OneByOne(const std::vector<LabelUnitArea>& areas, std::int32_t x, std::int32_t y) {
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    if (areas[i].holds(x, y)) mask |= std::uint32_t{1} << i;
  }
  return mask;
}

// A bare cast would not keep a value past either end of 32 bits near that end; here 2147483648
// becomes 2147483647.
std::int32_t Clamped(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Grids anywhere, the wrapping and polar ones included, and labels on and
// beside every edge of every area: the lookup gives each area's own test.
TEST(LabelLookup, AgreesWithEachAreaOnRandomGrids) {
  RandomMaps random(1203);
  int grids = 0;
  while (grids < 2000) {
    const MapPoint nw = random.corner();
    const std::vector<Tile> tiles = GridAt(nw.y, nw.x);
    // An empty grid is not counted, so 2000 grids with tiles are really tested.
    if (tiles.empty()) continue;
    ++grids;
    std::vector<LabelUnitArea> areas;
    for (const Tile& tile : tiles) areas.push_back(LabelUnitArea::Of(tile));
    const LabelLookup lookup(areas);
    for (int i = 0; i < 100; ++i) {
      const MapPoint at = random.pointFor(tiles);
      ASSERT_EQ(lookup.holding(at.x, at.y), OneByOne(areas, at.x, at.y))
          << "corner " << nw.x << "," << nw.y << " label " << at.x << "," << at.y;
    }
    for (const LabelUnitArea& area : areas) {
      // One step outside and exactly on each edge, worked out in 64 bits so that the step cannot
      // overflow.
      for (const std::int64_t x : {area.x.first - 1, area.x.first, area.x.last, area.x.last + 1}) {
        for (const std::int64_t y : {area.y.first - 1, area.y.first, area.y.last, area.y.last + 1}) {
          ASSERT_EQ(lookup.holding(Clamped(x), Clamped(y)), OneByOne(areas, Clamped(x), Clamped(y)))
              << "corner " << nw.x << "," << nw.y << " label " << x << "," << y;
        }
      }
    }
  }
}

// Ranges that hold nothing, or reach to either end of 32 bits.
TEST(LabelLookup, EmptyAndWholeRanges) {
  constexpr std::int64_t kLeast = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kGreatest = std::numeric_limits<std::int32_t>::max();
  // At 0,0 only entries 1 and 5 hold the label, giving mask 2 + 32 = 34.
  const std::vector<LabelUnitArea> areas{
      {{5, 4}, {0, 10}},                           // no x at all
      {{kLeast, kGreatest}, {kLeast, kGreatest}},  // every label
      {{kGreatest + 1, kGreatest}, {0, 0}},        // past the greatest value
      {{kLeast, kLeast - 1}, {0, 0}},              // before the least
      {{kGreatest, kGreatest}, {kLeast, kLeast}},  // one corner
      {{-3, 3}, {-3, 3}},
  };
  const LabelLookup lookup(areas);
  for (const std::int32_t x :
       {static_cast<std::int32_t>(kLeast), -4, -3, 0, 3, 4, static_cast<std::int32_t>(kGreatest)}) {
    for (const std::int32_t y :
         {static_cast<std::int32_t>(kLeast), -4, -3, 0, 3, 4, static_cast<std::int32_t>(kGreatest)}) {
      EXPECT_EQ(lookup.holding(x, y), OneByOne(areas, x, y)) << x << "," << y;
    }
  }
}

// Areas that do not fall into rows of a band's tiles, and some that do:
// a row met again after another, a row of five, a row broken by an area
// that holds nothing, more rows than are looked up by row, rows that
// overlap.
TEST(LabelLookup, AreasInAnyArrangementAgreeWithEachArea) {
  const auto row = [](std::int64_t top, std::int64_t left, int count) {
    std::vector<LabelUnitArea> areas;
    for (int i = 0; i < count; ++i) areas.push_back({{left + 10 * i, left + 10 * i + 9}, {top, top + 9}});
    return areas;
  };
  const auto joined = [](std::vector<std::vector<LabelUnitArea>> parts) {
    std::vector<LabelUnitArea> areas;
    for (const auto& part : parts) areas.insert(areas.end(), part.begin(), part.end());
    return areas;
  };
  std::vector<std::vector<LabelUnitArea>> nineRows;
  for (int r = 0; r < 9; ++r) nineRows.push_back(row(10 * r, 0, 2));
  const std::vector<std::vector<LabelUnitArea>> arrangements{
      joined({row(0, 0, 2), row(10, 0, 2), row(0, 20, 1)}),      row(0, 0, 5),
      joined({row(0, 0, 2), {{{5, 4}, {0, 9}}}, row(0, 30, 1)}), joined(nineRows),
      joined({row(0, 0, 3), row(5, 5, 3), row(-5, 12, 4)}),
  };
  for (std::size_t a = 0; a < arrangements.size(); ++a) {
    const std::vector<LabelUnitArea>& areas = arrangements[a];
    const LabelLookup lookup(areas);
    for (std::int32_t x = -12; x <= 62; ++x) {
      for (std::int32_t y = -12; y <= 92; ++y) {
        ASSERT_EQ(lookup.holding(x, y), OneByOne(areas, x, y)) << "arrangement " << a << " label " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace map2dmf
