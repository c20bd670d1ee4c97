#include "convert/map_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "common/grid_units.h"
#include "mapbuild/map_builder.h"
#include "platform/fixed_clock.h"
#include "platform/memory_file_system.h"
#include "support/recording_console.h"
#include "support/test_files.h"

namespace map2dmf {
namespace {

using Kind = ConsoleCall::Kind;

// The grid's worked example: 49 N, 125 W, five bands of three columns.
// Tile aa runs from x 1,980,000 to 2,051,735 and y 1,476,000 to 1,512,000.
MapBuilder WashMap() {
  MapBuilder map;
  map.edges(1'980'000, 2'195'205, 1'476'000, 1'656'000);
  return map;
}

// A polyline of colour 3 in tile aa, (dx, dy) = (20000, 4000) and
// (30000, 14000): px, py 778, 156 and 1167, 544; sx, sy 177, 39 and 265,
// 136 at 0.00883494038 columns per MapUnit. A label at 124.5 W, 48.5 N:
// sx (125 - 124.5) x 318.057861 = 159, sy 0.5 x 350 = 175.
MapBuilder WashMapWithContent() {
  MapBuilder map = WashMap();
  map.polyline(3, {{2'000'000, 1'480'000}, {2'010'000, 1'490'000}}).label(1'998'000, 1'494'000, 12, "PORT");
  return map;
}

struct Recorder : MapObserver {
  void mapOpened(const SourceHeader&, const MapSummary&, int tileCount) override { tiles = tileCount; }
  void tileFinished(const Tile& tile, std::int32_t points, std::int32_t labels) override {
    finished.push_back(tile.fileName + " " + std::to_string(points) + " " + std::to_string(labels));
  }
  void mapFinished() override { ++ended; }
  int tiles = 0;
  std::vector<std::string> finished;
  int ended = 0;
};

struct Conversion {
  MemoryFileSystem files;
  RecordingConsole console;
  FixedClock clock{{.day = 7, .month = 3, .year = 1998}, {.hours = 14, .minutes = 3, .seconds = 27}};
  PenCarry pen;
  Recorder observer;

  void convert(const std::string& selection) { ConvertMap(selection, console, files, clock, pen, &observer); }

  // The failure's message; fails the test when nothing fails.
  std::string failureOf(const std::string& selection) {
    try {
      convert(selection);
    } catch (const Failure& failure) {
      return failure.message();
    }
    ADD_FAILURE() << selection << " converted";
    return {};
  }
};

TEST(ConvertMap, ShowsTheMapSummaryThenWaitsForAKey) {
  // Edges at 43 N, 38 N, 89 W and 85 W; 345 points and 67 labels claimed.
  MapBuilder map;
  map.mapType("WAPM")
      .mapVersion("v1.0")
      .fileName("lakes.map")
      .mapName("ABCDEFGHIJ")
      .mapMaker("MAKER")
      .edges(3'276'000, 3'420'000, 1'692'000, 1'872'000)
      .pointCount(345)
      .labelField(67);
  Conversion run;
  run.files.addFile("ABCLAKES.MAP", map.bytes());
  run.convert("ABCLAKES.MAP");
  const std::vector<ConsoleCall>& calls = run.console.calls();
  ASSERT_GT(calls.size(), 18u);
  EXPECT_EQ(calls[0], TextCall("", true));  // after the picker
  EXPECT_EQ(calls[1].kind, Kind::kClearScreen);
  EXPECT_EQ(calls[2].kind, Kind::kSetColour);
  EXPECT_EQ(std::make_pair(calls[2].first, calls[2].second), std::make_pair(7, 0));
  EXPECT_EQ(calls[3].kind, Kind::kSetTextSize);
  EXPECT_EQ(calls[3].first, 25);
  // The header texts go out whole, their zero bytes included.
  EXPECT_EQ(std::vector<ConsoleCall>(calls.begin() + 4, calls.begin() + 16),
            (std::vector<ConsoleCall>{
                TextCall("", true),
                TextCall("Map type WAPM", true),
                TextCall("Map version v1.0", true),
                TextCall("File name lakes.map" + std::string(23, '\0'), true),
                TextCall("Map name ABCDEFGHIJ" + std::string(22, '\0'), true),
                TextCall(std::string("Map maker MAKER\0\0\0", 18), true),
                TextCall("Total numer of points in map  345 ", true),
                TextCall("Number of labels with map  67 ", true),
                TextCall("NW corner  43 N  89 W", true),
                TextCall("SE corner  38 N  85 W", true),
                TextCall("Map center  40.5 N  87 W ", true),
                TextCall("Hit any key to continue", true),
            }));
  EXPECT_EQ(calls[16].kind, Kind::kPollKey);
  EXPECT_EQ(calls[17].kind, Kind::kSetTextSize);
  EXPECT_EQ(calls[17].first, 43);
}

TEST(ConvertMap, ALabelCountOf40000ShowsItsSigned16Bits) {
  Conversion run;
  run.files.addFile("ABCLAKES.MAP", WashMap().labelField(40000).bytes());
  run.convert("ABCLAKES.MAP");
  EXPECT_NE(run.console.textWritten().find("\nNumber of labels with map -25536 \n"), std::string::npos);
}

TEST(ConvertMap, EveryTileInItsOrder) {
  Conversion run;
  run.files.addFile("MAPWASH.MAP", WashMapWithContent().bytes());
  run.convert("MAPWASH .MAP");

  // The files: a log and fifteen tiles, band by band, column by column.
  std::vector<std::string> names = {"MAPWASH.MAP", "WASH.LOG"};
  for (const char band : {'A', 'B', 'C', 'D', 'E'}) {
    for (const char column : {'A', 'B', 'C'}) names.push_back(std::string("WASH") + band + column + ".DMF");
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(run.files.fileNames(), names);
  EXPECT_EQ(run.files.openFileCount(), 0);

  EXPECT_EQ(SplitLines(run.files.contents("WASHAA.DMF")),
            (std::vector<std::string>{" 49.0000,", " 125.0000,", " " + std::to_string(kPlotUnitsPerDegree) + ".00,",
                                      "  48.5000,", "124.0037,", "   30.00,", "0,Reservd", "*WASHaa.d", "   0,   0",
                                      "   3,vec   1", "  778,  156", " 1167,  544", "   0,  -1",
                                      " 48.50, 124.50,  12,PORT" + std::string(28, '\0')}));
  // Nothing lies in tile ab: the header block and the end line.
  const std::vector<std::string> empty = SplitLines(run.files.contents("WASHAB.DMF"));
  EXPECT_EQ(empty.size(), 9u);
  EXPECT_EQ(empty[7], "*WASHab.d");
  EXPECT_EQ(empty[8], "   0,  -1");

  const std::vector<std::string> log = SplitLines(run.files.contents("WASH.LOG"));
  ASSERT_EQ(log.size(), 17u);
  EXPECT_EQ(log[0], "Processing log for MAPWASH .MAP           03-07-1998    14:03:27");
  EXPECT_EQ(log[2], "WASHaa.dmf     2     1  49.0   125.000");
  EXPECT_EQ(log[3], "WASHab.dmf     0     0  49.0   123.007");
  EXPECT_EQ(log[16].substr(0, 10), "WASHec.dmf");

  EXPECT_EQ(run.observer.tiles, 15);
  ASSERT_EQ(run.observer.finished.size(), 15u);
  EXPECT_EQ(run.observer.finished[0], "WASHaa.dmf 2 1");
  EXPECT_EQ(run.observer.finished[1], "WASHab.dmf 0 0");
  EXPECT_EQ(run.observer.ended, 1);

  // The first tile on the console: the preview, the drawing, the status
  // line and its key; then the next tile clears the screen.
  const std::vector<ConsoleCall>& calls = run.console.calls();
  const auto first = std::find_if(calls.begin(), calls.end(),
                                  [](const ConsoleCall& call) { return call.kind == Kind::kSelectGraphicsMode; });
  ASSERT_NE(first, calls.end());
  ASSERT_EQ(first[-1].kind, Kind::kClearScreen);
  ASSERT_EQ(first[-2].kind, Kind::kSetTextSize);
  EXPECT_EQ(std::vector<ConsoleCall>(first + 1, first + 4),
            (std::vector<ConsoleCall>{PlotCall(177, 39, 3), LineCall(265, 136, 3), PlotCall(159, 175, 15)}));
  EXPECT_EQ(first[4].kind, Kind::kSetCursor);
  EXPECT_EQ(std::make_pair(first[4].first, first[4].second), std::make_pair(43, 1));
  EXPECT_EQ(first[5], TextCall("File:WASHaa.dmf 49 N 125 W    VUZAZ", false));
  EXPECT_EQ(first[6].kind, Kind::kPollKey);
  EXPECT_EQ(first[7].kind, Kind::kClearScreen);
  EXPECT_EQ(first[8].kind, Kind::kSelectGraphicsMode);
  EXPECT_EQ(run.console.callsOf(Kind::kPollKey).size(), 16u);  // the summary's and one per tile
}

TEST(ConvertMap, PenAndColourCarryOverToTheNextMap) {
  Conversion run;
  // The first map ends inside a colour-6 polyline that starts in its last
  // tile (band 5, column 3).
  run.files.addFile("MAPONE.MAP", WashMap().polyline(6, {{2'150'000, 1'640'000}, {2'150'100, 1'640'100}}).bytes());
  // The second map begins with a further point in tile aa.
  run.files.addFile("MAPTWO.MAP", WashMap().point(0, 2'000'000, 1'480'000).bytes());
  run.convert("MAPONE  .MAP");
  EXPECT_TRUE(run.pen.penDown);
  EXPECT_EQ(run.pen.colour, 6);
  run.console.clear();
  run.convert("MAPTWO  .MAP");
  const std::vector<std::string> lines = SplitLines(run.files.contents("TWOAA.DMF"));
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 8, lines.end()),
            (std::vector<std::string>{"  778,  156", "   0,  -1"}));
  EXPECT_EQ(run.console.callsOf(Kind::kLineTo).front(), LineCall(177, 39, 6));
}

TEST(ConvertMap, NamesThatFail) {
  {
    // Fewer than three characters: before the source map is opened.
    Conversion run;
    EXPECT_EQ(run.failureOf("AB      .MAP"), "Illegal function call");
    EXPECT_FALSE(run.files.exists("AB.MAP"));
  }
  {
    // Exactly three: the log would be ".log", after the summary and its key.
    Conversion run;
    run.files.addFile("ABC.MAP", WashMap().bytes());
    EXPECT_EQ(run.failureOf("ABC     .MAP"), "Bad file name");
    EXPECT_EQ(run.console.callsOf(Kind::kPollKey).size(), 1u);
    EXPECT_NE(run.console.textWritten().find("Hit any key to continue\n"), std::string::npos);
    EXPECT_EQ(run.files.fileNames(), std::vector<std::string>{"ABC.MAP"});
    EXPECT_EQ(run.files.openFileCount(), 0);
  }
}

TEST(ConvertMap, AMissingMapIsCreatedEmptyAndConvertedAsZeros) {
  // An empty file reads as an all-zero header: 90 N, 180 W, one column per
  // band, and no record is read at all.
  Conversion run;
  run.convert("MAPGONE .MAP");
  EXPECT_TRUE(run.files.exists("MAPGONE.MAP"));
  EXPECT_EQ(run.observer.finished, (std::vector<std::string>{"GONEaa.dmf 0 0", "GONEba.dmf 0 0", "GONEca.dmf 0 0",
                                                             "GONEda.dmf 0 0", "GONEea.dmf 0 0"}));
  EXPECT_EQ(SplitLines(run.files.contents("GONEAA.DMF")).size(), 9u);
}

TEST(ConvertMap, AFailureMidRunKeepsWhatWasWritten) {
  struct Case {
    const char* what;
    MapBuilder map;
    std::string fault;  // a tile file whose creation fails, or none
    std::string message;
    std::vector<std::string> lastTileFile;  // the failing tile's file after its header
    std::size_t logLines;
  };
  const std::vector<Case> cases = {
      // The second point lies 1,020,000 MapUnits east: px 39667 does not fit.
      {"an overflow in tile aa",
       WashMap().polyline(3, {{2'000'000, 1'480'000}, {3'000'000, 1'480'000}}),
       "",
       "Overflow",
       {"   0,   0", "   3,vec   1", "  778,  156"},
       2},
      {"tile ab cannot be created", WashMapWithContent(), "WASHAB.DMF", "Too many files", {}, 3},
  };
  for (const Case& c : cases) {
    Conversion run;
    run.files.addFile("MAPWASH.MAP", c.map.bytes());
    if (!c.fault.empty()) run.files.failCreate(c.fault, c.message);
    EXPECT_EQ(run.failureOf("MAPWASH .MAP"), c.message) << c.what;
    EXPECT_EQ(run.files.openFileCount(), 0) << c.what;
    // The log has no line for the failing tile.
    EXPECT_EQ(SplitLines(run.files.contents("WASH.LOG")).size(), c.logLines) << c.what;
    if (c.fault.empty()) {
      const std::vector<std::string> lines = SplitLines(run.files.contents("WASHAA.DMF"));
      EXPECT_EQ(std::vector<std::string>(lines.begin() + 8, lines.end()), c.lastTileFile) << c.what;
    } else {
      EXPECT_FALSE(run.files.exists(c.fault)) << c.what;
    }
  }
}

// The tile's lines wait in its writer's buffer; a disk that fills before
// them is what the run reports, though the overflow came first: the file
// ends where the disk filled, in front of the overflow.
TEST(ConvertMap, ADiskFullBeforeAnOverflowIsTheFailure) {
  MapBuilder map = WashMap();
  for (int i = 0; i < 20; ++i) map.polyline(3, {{2'000'000, 1'480'000 + i}, {2'010'000, 1'490'000}});
  map.polyline(3, {{2'000'000, 1'480'000}, {3'000'000, 1'480'000}});
  Conversion run;
  run.files.addFile("MAPWASH.MAP", map.bytes());
  run.files.failWritesAfter(300);
  EXPECT_EQ(run.failureOf("MAPWASH .MAP"), "Disk full");
  EXPECT_EQ(run.files.openFileCount(), 0);
  EXPECT_EQ(run.files.contents("WASH.LOG").size() + run.files.contents("WASHAA.DMF").size(), 300u);
}

TEST(ConvertMap, HugeCountsInASmallFileFinish) {
  // 1 KiB whose header claims 2147483647 points (the end position wraps to
  // 246) or 214748339 (it comes close to the 32-bit limit), and 65535
  // labels.
  for (const std::int32_t points : {2147483647, 214748339}) {
    MapBuilder map = WashMapWithContent();
    map.pointCount(points).labelField(65535);
    map.trailingBytes(std::string(1024 - map.bytes().size(), 'x'));
    ASSERT_EQ(map.bytes().size(), 1024u);
    Conversion run;
    run.files.addFile("MAPWASH.MAP", map.bytes());
    run.convert("MAPWASH .MAP");
    EXPECT_EQ(SplitLines(run.files.contents("WASH.LOG")).size(), 17u) << points;
    EXPECT_LT(run.files.readCallCount(), 100u) << points;
  }
}

}  // namespace
}  // namespace map2dmf
