#include "tiling/vector_pass.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/grid_units.h"
#include "common/numbers.h"
#include "mapbuild/map_builder.h"
#include "support/open_map.h"
#include "support/recording_console.h"
#include "tiling/recording_tile_output.h"

namespace map2dmf {
namespace {

constexpr std::int32_t kLeft = 1'000'000;
constexpr std::int32_t kTop = 1'500'000;

// The tile of the worked example: kPlotUnitsPerDegree / kMapUnitsPerDegree
// plot units and 0.0095100114 preview columns per MapUnit, its east edge
// 66728 MapUnits from its west.
Tile ExampleTile() {
  Tile tile;
  tile.left = kLeft;
  tile.right = kLeft + 66728;
  tile.top = kTop;
  tile.bottom = kTop + kMapUnitsPerDegree;
  tile.plotScale = ToFloat(kPlotUnitsPerDegreeAsDouble / kMapUnitsPerDegreeAsDouble);
  tile.screenScaleX = 0.0095100114f;
  tile.fileName = "T.dmf";
  return tile;
}

// The example tile moved to the map origin, where zero-filled records lie.
Tile OriginTile() {
  Tile tile = ExampleTile();
  tile.left = 0;
  tile.right = 66728;
  tile.top = 0;
  tile.bottom = kMapUnitsPerDegree;
  return tile;
}

// A point record placed relative to the example tile's north-west corner.
struct Record {
  std::uint8_t code;
  std::int32_t dx;
  std::int32_t dy;
};

MapBuilder MapOf(const std::vector<Record>& records) {
  MapBuilder map;
  for (const Record& r : records) map.point(r.code, kLeft + r.dx, kTop + r.dy);
  return map;
}

struct PassResult {
  std::vector<std::string> calls;  // to the tile's output
  std::vector<ConsoleCall> drawing;
  std::int32_t pointsWritten = 0;
  std::int32_t positionAfter = 0;
};

// One vector pass over the map's bytes, and what it handed the tile's
// output.
PassResult RunPass(const MapBuilder& bytes, const Tile& tile, PenCarry& pen) {
  OpenMap map(bytes);
  RecordingConsole console;
  RecordingTileOutput output;
  VectorPass pass(tile, map.reader, output, console, pen);
  pass.run(map.header);
  return {output.calls(), console.calls(), pass.pointsWritten(), map.reader.CurrentPosition()};
}

PassResult RunPass(const MapBuilder& map) {
  PenCarry pen;
  return RunPass(map, ExampleTile(), pen);
}

TEST(PointInTile, BothBoundsBelongToTheTile) {
  struct Case {
    std::int32_t x, y;
    bool inside;
  };
  // Tile: left 10, right 20, top 100, bottom 200.
  for (const Case c : {Case{10, 100, true}, Case{20, 200, true}, Case{10, 200, true}, Case{20, 100, true},
                       Case{15, 150, true}, Case{9, 150, false}, Case{21, 150, false}, Case{15, 99, false},
                       Case{15, 201, false}, Case{-2147483647 - 1, 150, false}}) {
    EXPECT_EQ(PointInTile(c.x, c.y, 100, 200, 10, 20), c.inside) << c.x << "," << c.y;
  }
}

// The pass tests points with TileArea, which must agree with PointInTile
// everywhere: on and beside every edge, at the ends of the 32-bit range,
// and for tiles whose bounds are the wrong way round.
TEST(TileArea, AgreesWithPointInTile) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::vector<std::int32_t> bounds = {kMin, kMin + 1, -kMapUnitsPerDegree, -1,       0,   1,
                                            10,   20,       kMapUnitsPerDegree,  kMax - 1, kMax};
  std::mt19937 random(31);
  for (int i = 0; i < 20000; ++i) {
    auto pick = [&]() -> std::int32_t {
      return random() % 2 == 0 ? bounds[random() % bounds.size()] : static_cast<std::int32_t>(random());
    };
    const std::int32_t top = pick(), bottom = pick(), left = pick(), right = pick();
    const TileArea area(top, bottom, left, right);
    for (int j = 0; j < 20; ++j) {
      // Points on, next to and between the bounds, and anywhere.
      auto near = [&](std::int32_t a, std::int32_t b) -> std::int32_t {
        switch (random() % 4) {
          case 0: return random() % 2 == 0 ? a : b;
          case 1: return Wrap32(std::int64_t{random() % 2 == 0 ? a : b} + (random() % 2 == 0 ? 1 : -1));
          case 2: return Wrap32((std::int64_t{a} + b) / 2);
          default: return static_cast<std::int32_t>(random());
        }
      };
      const std::int32_t x = near(left, right);
      const std::int32_t y = near(top, bottom);
      ASSERT_EQ(area.holds(x, y), PointInTile(x, y, top, bottom, left, right))
          << x << "," << y << " in " << top << ".." << bottom << " x " << left << ".." << right;
    }
  }
}

TEST(VectorPass, WorkedExample) {
  PenCarry pen;
  const PassResult result = RunPass(MapOf({{255, 13450, 18300},
                                           {3, 14000, 19000},
                                           {3, 80000, 20000},  // outside: skipped
                                           {3, 15000, 21000},
                                           {255, -5000, 1000},  // outside: pen up
                                           {0, 100, 1000},      // its second point, lost
                                           {0, 0, 1500},        // late start
                                           {0, 500, 1800}}),
                                    ExampleTile(), pen);
  EXPECT_EQ(result.calls,
            (std::vector<std::string>{VectorCall(3, 1), PointCall(523, 712), PointCall(544, 739), PointCall(583, 817),
                                      VectorCall(0, 1), PointCall(1, 58), PointCall(19, 70), kEndOfVectors}));
  // Record 7: 58 / 4 = 14.5 ties to 14; record 8: 17.5 goes to 18.
  EXPECT_EQ(result.drawing, (std::vector<ConsoleCall>{PlotCall(128, 178, 3), LineCall(133, 185, 3),
                                                      LineCall(143, 204, 3), PlotCall(0, 14, 0), LineCall(5, 18, 0)}));
  EXPECT_EQ(result.pointsWritten, 5);
  EXPECT_TRUE(pen.penDown);
  EXPECT_EQ(pen.colour, 0);
}

TEST(VectorPass, PolylineRules) {
  struct Case {
    const char* what;
    std::vector<Record> records;
    std::vector<std::string> calls;  // before the end of vectors
    std::vector<ConsoleCall> drawing;
    std::int32_t pointsWritten;
  };
  const std::vector<Case> cases = {
      {"a second point outside is still written, out of range",
       {{255, 1000, 1000}, {3, -kMapUnitsPerDegree, 40000}},
       {VectorCall(3, 1), PointCall(39, 39), PointCall(-kPlotUnitsPerDegree, 1556)},
       {PlotCall(10, 10, 3), LineCall(-342, 389, 3)},
       2},
      {"a first point outside loses the second; a later point starts vector 0",
       {{255, -1000, 1000}, {5, 1000, 1000}, {5, 2000, 2000}},
       {VectorCall(5, 0), PointCall(78, 78)},
       {PlotCall(19, 20, 5)},
       1},
      {"colour 0 with its first point inside is drawn and written as 14",
       {{255, 1000, 1000}, {0, 2000, 2000}, {0, 3000, 3000}},
       {VectorCall(14, 1), PointCall(39, 39), PointCall(78, 78), PointCall(117, 117)},
       {PlotCall(10, 10, 14), LineCall(19, 20, 14), LineCall(29, 29, 14)},
       3},
      {"colour 12 never reaches the file, the screen or the count",
       {{255, 1000, 1000}, {12, 2000, 2000}, {12, 3000, 3000}, {255, -1000, 0}, {28, 0, 0}, {0, 100, 100}},
       {},
       {},
       0},
      {"two 255 records in a row: the second is the second point, colour 15",
       {{255, 1000, 1000}, {255, 2000, 2000}, {7, 3000, 3000}},
       {VectorCall(15, 1), PointCall(39, 39), PointCall(78, 78), PointCall(117, 117)},
       {PlotCall(10, 10, 15), LineCall(19, 20, 15), LineCall(29, 29, 15)},
       3},
      {"the west edge gives px 1, the north edge py 0; the corners are inside",
       {{255, 0, 0}, {4, 66728, kMapUnitsPerDegree}, {4, 0, kMapUnitsPerDegree}, {4, 66728, 0}},
       {VectorCall(4, 1), PointCall(1, 0), PointCall(2595, kPlotUnitsPerDegree), PointCall(1, kPlotUnitsPerDegree),
        PointCall(2595, 0)},
       {PlotCall(0, 0, 4), LineCall(635, 350, 4), LineCall(0, 350, 4), LineCall(635, 0, 4)},
       4},
      {"a polyline leaving the tile and coming back is joined",
       {{255, 1000, 1000}, {2, 1000, 2000}, {2, 1000, -1}, {2, 66729, 2000}, {2, 2000, 2000}},
       {VectorCall(2, 1), PointCall(39, 39), PointCall(39, 78), PointCall(78, 78)},
       {PlotCall(10, 10, 2), LineCall(10, 20, 2), LineCall(19, 20, 2)},
       3},
      {"vector numbers count the polylines started in the tile",
       {{255, 1000, 1000}, {1, 1000, 1000}, {255, -1, 0}, {1, 0, 0}, {255, 2000, 2000}, {1, 2000, 2000}},
       {VectorCall(1, 1), PointCall(39, 39), PointCall(39, 39), VectorCall(1, 2), PointCall(78, 78), PointCall(78, 78)},
       {PlotCall(10, 10, 1), LineCall(10, 10, 1), PlotCall(19, 20, 1), LineCall(19, 20, 1)},
       4},
  };
  for (const Case& c : cases) {
    const PassResult result = RunPass(MapOf(c.records));
    std::vector<std::string> calls = c.calls;
    calls.push_back(kEndOfVectors);
    EXPECT_EQ(result.calls, calls) << c.what;
    EXPECT_EQ(result.drawing, c.drawing) << c.what;
    EXPECT_EQ(result.pointsWritten, c.pointsWritten) << c.what;
  }
}

TEST(VectorPass, AnEdgeSharedByNeighbouringTilesIsWrittenInBoth) {
  Tile west = ExampleTile();
  Tile east = ExampleTile();
  east.left = west.right;
  east.right = east.left + 66728;
  const MapBuilder map = MapOf({{255, 66728, 1000}, {6, 66728, 2000}});
  PenCarry pen;
  EXPECT_EQ(RunPass(map, west, pen).pointsWritten, 2);
  const PassResult eastResult = RunPass(map, east, pen);
  EXPECT_EQ(eastResult.pointsWritten, 2);
  EXPECT_EQ(eastResult.calls[1], PointCall(1, 39));  // on the east tile's west edge
}

TEST(VectorPass, PenAndColourCarryOverBetweenPasses) {
  // The first pass ends inside a colour-9 polyline; the second map starts
  // with further points, which join it with no vector marker.
  PenCarry pen;
  RunPass(MapOf({{255, 1000, 1000}, {9, 2000, 2000}}), ExampleTile(), pen);
  ASSERT_TRUE(pen.penDown);
  const PassResult next = RunPass(MapOf({{0, 3000, 3000}, {0, 4000, 4000}}), ExampleTile(), pen);
  EXPECT_EQ(next.calls, (std::vector<std::string>{PointCall(117, 117), PointCall(156, 156), kEndOfVectors}));
  EXPECT_EQ(next.drawing, (std::vector<ConsoleCall>{LineCall(29, 29, 9), LineCall(38, 39, 9)}));

  // With the pen carried up, a further point is a late start in the
  // carried colour.
  PenCarry up{.penDown = false, .colour = 9};
  const PassResult late = RunPass(MapOf({{0, 3000, 3000}}), ExampleTile(), up);
  EXPECT_EQ(late.calls, (std::vector<std::string>{VectorCall(9, 0), PointCall(117, 117), kEndOfVectors}));
}

TEST(VectorPass, WhereThePointRecordsEnd) {
  struct Case {
    const char* what;
    std::int32_t pointCount;
    std::int32_t positionAfter;
  };
  // Three records, a polyline start last; then 44 label bytes.
  MapBuilder map = MapOf({{255, 1000, 1000}, {3, 2000, 2000}, {255, 5000, 5000}});
  map.label(kLeft, kTop, 0, "");  // read as the last polyline's second point
  for (const Case& c : {Case{"a 255 record last reads one record beyond", 3, 257 + 30 + 10},
                        Case{"a shorter count stops early", 2, 257 + 20}, Case{"a count of 0 reads nothing", 0, 257},
                        Case{"a negative count reads nothing", -5, 257},
                        Case{"a count whose end position wraps negative reads nothing", 214748365, 257},
                        Case{"a count whose end position wraps to 246 reads nothing", 2147483647, 257}}) {
    MapBuilder counted = map;
    counted.pointCount(c.pointCount);
    const PassResult result = RunPass(counted);
    EXPECT_EQ(result.positionAfter, c.positionAfter) << c.what;
    if (c.positionAfter == 257) {
      EXPECT_EQ(result.calls, std::vector<std::string>{kEndOfVectors}) << c.what;
    }
  }
}

TEST(VectorPass, MissingRecordsReadAsZerosWithoutRunningToTheCount) {
  // The header claims far more records than the file holds: the end
  // position comes close to the 32-bit limit, yet the pass ends once only
  // zero-filled records remain.
  const std::vector<Record> records = {{255, 1000, 1000}, {3, 2000, 2000}, {255, -1000, 0}, {3, 0, 0}};
  MapBuilder claimed = MapOf(records);
  claimed.pointCount(214748339);
  const PassResult full = RunPass(MapOf(records));
  PenCarry pen;
  const PassResult result = RunPass(claimed, ExampleTile(), pen);
  // The zero records lie at x = y = 0, outside this tile: same output, and
  // the pen stays as the last polyline left it.
  EXPECT_EQ(result.calls, full.calls);
  EXPECT_EQ(result.pointsWritten, full.pointsWritten);
  EXPECT_FALSE(pen.penDown);
  EXPECT_EQ(pen.colour, 3);

  // In a tile at the map origin the zero records are further points that
  // lie inside: the pen ends down as after the whole count.
  PenCarry originPen;
  const PassResult atOrigin = RunPass(claimed, OriginTile(), originPen);
  EXPECT_TRUE(originPen.penDown);
  EXPECT_EQ(originPen.colour, 3);
  EXPECT_EQ(atOrigin.calls[0], VectorCall(3, 0));
  EXPECT_EQ(atOrigin.calls[1], PointCall(1, 0));
}

// A map of exactly one read-ahead window (64 KiB) whose count reaches past
// its end: the first record past the end is a zero record at the origin,
// and the pass stops after it, though the reader learns of the end only
// by reading there. A second pass, which knows the end from the start,
// writes the same.
TEST(VectorPass, ZeroRecordsPastAFileOfExactlyOneReadAheadWindow) {
  std::vector<Record> records(6528, Record{3, 5000, 5000});
  records.front().code = 255;
  MapBuilder bytes = MapOf(records);
  bytes.pointCount(7000);
  ASSERT_EQ(bytes.bytes().size(), 65536u);
  const Tile origin = OriginTile();
  OpenMap map(bytes);
  RecordingConsole console;
  PenCarry pen;
  std::vector<std::string> passes[2];
  for (std::vector<std::string>& calls : passes) {
    RecordingTileOutput output;
    VectorPass(origin, map.reader, output, console, pen).run(map.header);
    calls = output.calls();
    pen = PenCarry{};
  }
  EXPECT_EQ(passes[0], (std::vector<std::string>{VectorCall(3, 0), PointCall(1, 0), kEndOfVectors}));
  EXPECT_EQ(passes[1], passes[0]);
}

// The pass takes the records that the reader's read-ahead window holds in
// runs, and a polyline start at a window's end by itself with its second
// point. Leading records outside the tile change nothing, yet move every
// later record against the window's ends: the output must not move.
TEST(VectorPass, WhereTheReadAheadWindowEndsChangesNothing) {
  std::mt19937 random(99);
  std::vector<Record> records;
  while (records.size() < 21000) {                       // some three windows of records
    const auto length = static_cast<int>(random() % 5);  // 0: two starts in a row
    records.push_back(
        {255, static_cast<std::int32_t>(random() % 90000) - 10000, static_cast<std::int32_t>(random() % 50000) - 5000});
    for (int i = 0; i < length; ++i) {
      records.push_back({static_cast<std::uint8_t>(random() % 256 == 255 ? 3 : random() % 255),
                         static_cast<std::int32_t>(random() % 90000) - 10000,
                         static_cast<std::int32_t>(random() % 50000) - 5000});
    }
  }
  records.push_back({255, 1000, 1000});  // last: its second point is the label's first bytes
  const auto pass = [&records](int leading, PenCarry& pen) {
    std::vector<Record> shifted;
    shifted.reserve(records.size() + static_cast<std::size_t>(leading));
    for (int i = 0; i < leading; ++i) shifted.push_back({7, -500000, 0});
    shifted.insert(shifted.end(), records.begin(), records.end());
    MapBuilder map = MapOf(shifted);
    map.label(kLeft + 5, kTop + 5, 0, "");
    return RunPass(map, ExampleTile(), pen);
  };
  PenCarry firstPen;
  const PassResult first = pass(0, firstPen);
  ASSERT_GT(first.pointsWritten, 1000);
  for (int leading = 1; leading <= 12; ++leading) {
    PenCarry pen;
    const PassResult shifted = pass(leading, pen);
    ASSERT_EQ(shifted.calls, first.calls) << leading;
    ASSERT_EQ(shifted.drawing, first.drawing) << leading;
    EXPECT_EQ(shifted.pointsWritten, first.pointsWritten) << leading;
    EXPECT_EQ(shifted.positionAfter, first.positionAfter + 10 * leading) << leading;
    EXPECT_EQ(pen.penDown, firstPen.penDown);
    EXPECT_EQ(pen.colour, firstPen.colour);
  }
  EXPECT_EQ(first.positionAfter, 257 + 10 * static_cast<std::int32_t>(records.size()) + 10);
}

TEST(VectorPass, ACoordinateBeyond16BitsIsAnOverflow) {
  for (const Record far : {Record{3, 842'600, 1000}, Record{3, 1000, 842'600}, Record{3, -842'700, 1000}}) {
    try {
      RunPass(MapOf({{255, 1000, 1000}, far}));
      ADD_FAILURE() << far.dx << "," << far.dy;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), "Overflow");
    }
  }
  // 842,560 MapUnits give px 32766.2: still fits.
  EXPECT_EQ(RunPass(MapOf({{255, 1000, 1000}, {3, 842'560, 1000}})).calls[2], PointCall(32766, 39));
}

}  // namespace
}  // namespace map2dmf
