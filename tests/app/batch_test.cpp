// The batch front end, run as the real executable.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch_workspace.h"
#include "common/failure.h"
#include "common/grid_units.h"
#include "console/null_console.h"
#include "convert/map_conversion.h"
#include "mapbuild/map_builder.h"
#include "platform/fixed_clock.h"
#include "platform/memory_file_system.h"
#include "support/random_maps.h"
#include "support/test_files.h"

namespace map2dmf {
namespace {

namespace fs = std::filesystem;

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// The fixture: the grid's worked example at 49 N, 125 W (five bands of three
// columns), with
//   A, colour 3: two points in aa, then two in ab (a late start there);
//   B, colour 0: two points in ba, drawn and written as 14;
//   C, colour 12: two points in bb, never written;
//   D, colour 5: starting on the edge between aa and ab, so in both;
// counted labels in aa, on the aa/ab edge, and in cb (a value past 9999);
// and a short label in ec.
MapBuilder WashFixture() {
  MapBuilder map;
  map.mapType("WAPM").mapName("Washington test").edges(1'980'000, 2'195'205, 1'476'000, 1'656'000);
  map.polyline(3, {{2'000'000, 1'480'000}, {2'040'000, 1'500'000}, {2'060'000, 1'505'000}, {2'070'000, 1'510'000}})
      .polyline(0x10, {{2'000'000, 1'520'000}, {2'010'000, 1'530'000}})
      .polyline(12, {{2'060'000, 1'520'000}, {2'070'000, 1'530'000}})
      .polyline(5, {{2'051'735, 1'490'000}, {2'052'000, 1'491'000}});
  map.label(1'998'000, 1'494'000, 12, Padded("PORT", 32))
      .label(2'051'735, 1'500'000, 345, "EDGE")
      .label(2'080'000, 1'560'000, 10001, Padded("BIG VALUE", 32))
      .shortLabel(2'150'000, 1'640'000, Padded("SEAVIEW", 11));
  return map;
}

// A second map that begins with further points: they continue the first
// map's last polyline, colour 5, which lies outside the last tile.
MapBuilder SecondFixture() {
  MapBuilder map;
  map.edges(1'980'000, 2'195'205, 1'476'000, 1'656'000).point(0, 2'000'000, 1'480'000).point(0, 2'010'000, 1'490'000);
  return map;
}

// The log's first line carries the date (columns 42-51) and the time
// (56-63) of the run: masked for comparing.
std::string WithoutDateAndTime(std::string log) {
  if (log.size() >= 64) {
    log.replace(42, 10, "mm-dd-yyyy");
    log.replace(56, 8, "hh:mm:ss");
  }
  return log;
}

class BatchTest : public BatchWorkspace {
 protected:
  fs::path addMap(const std::string& name, const MapBuilder& map) {
    const fs::path path = root_ / "maps" / name;
    WriteFile(path, map.bytes());
    return path;
  }
};

fs::path GoldenDirectory() {
  const char* source = std::getenv("MAP2DMF_SOURCE_DIR");
  return fs::path(source ? source : ".") / "tests/app/golden/wash";
}

TEST_F(BatchTest, WritesTheExpectedFiles) {
  const fs::path map = addMap("mapwash.map", WashFixture());
  const Outcome outcome = run("-o out maps/mapwash.map");
  ASSERT_EQ(outcome.status, 0) << outcome.err;

  const fs::path golden = GoldenDirectory();
  ASSERT_TRUE(fs::is_directory(golden)) << golden;
  EXPECT_EQ(FileNamesIn(root_ / "out"), FileNamesIn(golden));
  for (const std::string& name : FileNamesIn(golden)) {
    const std::string expected = ReadFile(golden / name);
    const std::string actual = ReadFile(root_ / "out" / name);
    if (name.ends_with(".LOG")) {
      EXPECT_EQ(WithoutDateAndTime(actual), WithoutDateAndTime(expected)) << name;
    } else {
      EXPECT_EQ(actual, expected) << name;
    }
  }
  EXPECT_NE(outcome.out.find("maps/mapwash.map"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("15 tiles"), std::string::npos) << outcome.out;
  // One progress line per tile when standard error is no terminal.
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 15) << outcome.err;
}

// The Windows build's golden test converts the fixture map from a file:
// it must be the map these tests build.
TEST_F(BatchTest, TheCommittedFixtureMapIsTheOneTheTestsBuild) {
  const fs::path committed = GoldenDirectory().parent_path() / "mapwash.map";
  const std::vector<std::uint8_t> bytes = WashFixture().bytes();
  EXPECT_EQ(ReadFile(committed), std::string(bytes.begin(), bytes.end())) << committed;
}

// Lines worked out by hand from the grid's tile table (tile aa: x 1,980,000
// to 2,051,735, y from 1,476,000, 0.00883494038 preview columns per MapUnit),
// kPlotUnitsPerDegree/kMapUnitsPerDegree = 0.0388888903 plot units per
// MapUnit, and the templates.
TEST_F(BatchTest, ExpectedFilesAgreeWithHandWorkedLines) {
  const fs::path golden = GoldenDirectory();
  const std::vector<std::string> aa = SplitLines(ReadFile(golden / "WASHAA.DMF"));
  const std::string plotUnits = " " + std::to_string(kPlotUnitsPerDegree) + ".00,";
  const std::vector<std::string> header = {
      " 49.0000,",   // north latitude 49 in "###.####_,"
      " 125.0000,",  // west longitude 125 in "####.####_,"
      plotUnits,     // plot units per degree
      "  48.5000,",  // centre latitude in "####.####_,"
      "124.0037,",   // centre longitude 124.003677, three integer positions
      "   30.00,",   // the constant
      "0,Reservd",
      "*WASHaa.d",  // the first 8 characters of WASHaa.dmf
  };
  ASSERT_GE(aa.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(aa.begin(), aa.begin() + 8), header);
  const std::vector<std::string> body = {
      "   0,   0",
      "   3,vec   1",
      // (2,000,000, 1,480,000): dx 20000 x 0.0388888903 = 777.8 -> 778,
      // dy 4000 -> 155.6 -> 156.
      "  778,  156",
      // dx 60000 -> 2333.3, dy 24000 -> 933.3.
      " 2333,  933",
      // D starts on the east edge: dx 71735 -> 2789.7, dy 14000 -> 544.4;
      // its second point lies beyond the edge and is written all the same:
      // dx 72000 -> 2800.0, dy 15000 -> 583.3.
      "   0,   0",
      "   5,vec   2",
      " 2790,  544",
      " 2800,  583",
      "   0,  -1",
      // PORT at 124.5 W, 48.5 N with value 12.
      " 48.50, 124.50,  12," + Padded("PORT", 32),
      // EDGE at x 2,051,735: 125 - 71735/kMapUnitsPerDegree = 123.0073611 W;
      // y 1,500,000 is 48.3333 N; text EDGE and 28 zero bytes.
      " 48.33, 123.01, 345,EDGE" + std::string(28, '\0'),
  };
  EXPECT_EQ(std::vector<std::string>(aa.begin() + 8, aa.end()), body);

  // Tile ab (x from 2,051,735): A starts outside, so its second point is
  // lost and its third begins vector 0 (dx 8265 -> 321.4, dy 29000 ->
  // 1127.8); D starts on ab's west edge (dx 0 -> px 1).
  const std::vector<std::string> ab = SplitLines(ReadFile(golden / "WASHAB.DMF"));
  const std::vector<std::string> abBody = {
      "   0,   0",    "   3,vec   0", "  321, 1128", "  710, 1322", "   0,   0",
      "   5,vec   1", "    1,  544",  "   10,  583", "   0,  -1",   " 48.33, 123.01, 345,EDGE" + std::string(28, '\0')};
  EXPECT_EQ(std::vector<std::string>(ab.begin() + 8, ab.end()), abBody);

  // Tile bb holds only polyline C, colour 12: nothing but the nine lines.
  EXPECT_EQ(SplitLines(ReadFile(golden / "WASHBB.DMF")).size(), 9u);

  const std::vector<std::string> log = SplitLines(WithoutDateAndTime(ReadFile(golden / "WASH.LOG")));
  ASSERT_EQ(log.size(), 17u);
  EXPECT_EQ(log[0], "Processing log for MAPWASH .MAP           mm-dd-yyyy    hh:mm:ss");
  EXPECT_EQ(log[1], "File         pts   labs  lat    long");
  EXPECT_EQ(log[2], "WASHaa.dmf     4     2  49.0   125.000");
  EXPECT_EQ(log[3], "WASHab.dmf     4     1  49.0   123.007");
  EXPECT_EQ(log[5], "WASHba.dmf     2     0  48.0   125.000");
}

TEST_F(BatchTest, WritesWhatTheInteractiveConversionWrites) {
  // Two maps in one run, the pen carried from the first to the second.
  addMap("mapwash.map", WashFixture());
  addMap("mapsecond.map", SecondFixture());
  const Outcome outcome = run("maps/mapwash.map --output=out maps/mapsecond.map");
  ASSERT_EQ(outcome.status, 0) << outcome.err;

  MemoryFileSystem files;
  files.addFile("MAPWASH.MAP", WashFixture().bytes());
  files.addFile("MAPSEC~1.MAP", SecondFixture().bytes());
  NullConsole console;
  FixedClock clock({}, {});
  PenCarry pen;
  ConvertMap("MAPWASH .MAP", console, files, clock, pen);
  ConvertMap("MAPSEC~1.MAP", console, files, clock, pen);

  std::vector<std::string> expectedNames;
  for (const std::string& name : files.fileNames()) {
    if (!name.ends_with(".MAP")) expectedNames.push_back(name);
  }
  EXPECT_EQ(FileNamesIn(root_ / "out"), expectedNames);
  for (const std::string& name : expectedNames) {
    const std::string actual = ReadFile(root_ / "out" / name);
    if (name.ends_with(".LOG")) {
      EXPECT_EQ(WithoutDateAndTime(actual), WithoutDateAndTime(files.contents(name))) << name;
    } else {
      EXPECT_EQ(actual, files.contents(name)) << name;
    }
  }
  // The second map's first points join the carried polyline in a late
  // start: colour 5, vector 0.
  const std::vector<std::string> second = SplitLines(ReadFile(root_ / "out" / "SEC~1AA.DMF"));
  ASSERT_GE(second.size(), 10u);
  EXPECT_EQ(second[9], "   5,vec   0");
}

// Maps converted several at once, each in one sweep, against the same run
// tile by tile, one map after another: random maps, two pairs of which
// write the same names (MAPAB and XYZAB), one of them read after an
// earlier map has written it (ABAA.DMF as a map), and one that overflows.
// The same files, the same output, and no staged file left over.
TEST_F(BatchTest, ManyMapsAtOnceWriteWhatOneMapAfterAnotherWrites) {
  RandomMaps random(64);
  std::vector<std::string> names;
  for (const char* name :
       {"mapab.map", "mapcd.map", "xyzab.map", "mapef.map", "mapgh.map", "xyzcd.map", "mapij.map", "mapkl.map"}) {
    MapBuilder map = random.map();
    while (true) {
      MemoryFileSystem files;
      files.addFile("MAPX.MAP", map.bytes());
      NullConsole console;
      FixedClock clock({}, {});
      PenCarry pen;
      try {
        ConvertMap("MAPX    .MAP", console, files, clock, pen);
        break;
      } catch (const Failure&) {
        map = random.map();  // only the last map overflows
      }
    }
    addMap(name, map);
    names.push_back(std::string("maps/") + name);
  }
  MapBuilder overflowing;
  overflowing.edges(1'980'000, 2'195'205, 1'476'000, 1'656'000)
      .polyline(3, {{2'000'000, 1'480'000}, {3'000'000, 1'480'000}});
  addMap("mapmn.map", overflowing);

  const auto runInto = [&](const std::string& directory, const std::string& options) {
    fs::create_directory(root_ / directory);
    // There from before, as the batch front end wants every map to be.
    WriteFile(root_ / directory / "ABAA.DMF", std::vector<std::uint8_t>(300, 'x'));
    std::string arguments = options + " --any-name -o " + directory;
    for (std::size_t i = 0; i < names.size(); ++i) {
      arguments += " " + names[i];
      if (i == 3) arguments += " " + directory + "/ABAA.DMF";  // MAPAB's first tile, read as a map
    }
    return run(arguments + " maps/mapmn.map");
  };
  const Outcome expected = runInto("one", "--tile-by-tile");
  const Outcome actual = runInto("all", "-j 4");
  ASSERT_EQ(expected.status, 1) << expected.err;
  EXPECT_EQ(actual.status, expected.status) << actual.err;
  const auto sameDirectory = [](std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    return text;
  };
  EXPECT_EQ(actual.out,
            sameDirectory(sameDirectory(expected.out, " in one", " in all"), "one/ABAA.DMF", "all/ABAA.DMF"));
  EXPECT_EQ(actual.err, sameDirectory(expected.err, "one/ABAA.DMF", "all/ABAA.DMF"));
  const std::vector<std::string> written = FileNamesIn(root_ / "all");
  EXPECT_EQ(written, FileNamesIn(root_ / "one"));
  for (const std::string& name : written) {
    EXPECT_EQ(WithoutDateAndTime(ReadFile(root_ / "all" / name)), WithoutDateAndTime(ReadFile(root_ / "one" / name)))
        << name;
  }
}

TEST_F(BatchTest, AFailureStopsTheRunAndKeepsTheFiles) {
  // The second point lies 1,020,000 MapUnits east of tile aa: px 39667 does
  // not fit in 16 bits.
  MapBuilder map;
  map.edges(1'980'000, 2'195'205, 1'476'000, 1'656'000).polyline(3, {{2'000'000, 1'480'000}, {3'000'000, 1'480'000}});
  addMap("mapbad.map", map);
  addMap("mapwash.map", WashFixture());
  const Outcome outcome = run("-o out maps/mapbad.map maps/mapwash.map");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("maps/mapbad.map: Overflow"), std::string::npos) << outcome.err;
  EXPECT_EQ(FileNamesIn(root_ / "out"), (std::vector<std::string>{"BAD.LOG", "BADAA.DMF"}));
  EXPECT_EQ(SplitLines(ReadFile(root_ / "out" / "BADAA.DMF")).size(), 11u);
  EXPECT_EQ(SplitLines(ReadFile(root_ / "out" / "BAD.LOG")).size(), 2u);
}

// A map's name is outside input: one that holds terminal control
// sequences (a title change, a screen clear, a clipboard write) or bytes
// that are not UTF-8 is shown escaped in progress, summary and errors
// alike; a name in another script is shown as it is.
TEST_F(BatchTest, NamesAreShownWithTheirControlBytesEscaped) {
  struct Name {
    std::string file;
    std::string shown;
  };
  const Name names[] = {
      {"map\033]0;owned\a.map", "'maps/map\\033]0;owned\\a.map'"},
      {"map\033[2J\r\n.map", "'maps/map\\033[2J\\r\\n.map'"},
      {"map\033]52;c;aGk=\033\\.map", "'maps/map\\033]52;c;aGk=\\033\\\\.map'"},
      {"map\xff\xc2\x9b\xc3.map", "'maps/map\\377\\302\\233\\303.map'"},
      {"mapZürich.map", "maps/mapZürich.map"},
  };
  for (const Name& name : names) {
    SCOPED_TRACE(name.shown);
    fs::remove_all(root_ / "maps");
    fs::create_directory(root_ / "maps");
    addMap(name.file, WashFixture());
    const Outcome outcome = run("-o out 'maps/" + name.file + "'");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(outcome.out.starts_with(name.shown + " (")) << outcome.out;
    EXPECT_TRUE(outcome.err.starts_with(name.shown + ": tile 1/")) << outcome.err;
    for (const std::string& text : {outcome.out, outcome.err}) {
      EXPECT_EQ(text.find('\033'), std::string::npos);
      EXPECT_EQ(text.find('\a'), std::string::npos);
      EXPECT_EQ(text.find('\r'), std::string::npos);
    }
  }
  const Outcome missing = run("'maps/gone\033]0;x\a.map'");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("no such map file: 'maps/gone\\033]0;x\\a.map'"), std::string::npos) << missing.err;
}

// Standard output or error closed while the run goes on (a pipe whose
// reader has gone, as with `map2dmf-batch ... 2>&1 | head`): the run ends
// as on the break key instead of dying by SIGPIPE, keeping every file
// written so far, with exit status 130. Tile by tile, a map's progress is
// told as each tile ends; read in one sweep, once the map's files are
// published.
TEST_F(BatchTest, AClosedOutputEndsTheRunAsTheBreakKeyDoes) {
  addMap("mapwash.map", WashFixture());
  addMap("mapsecond.map", SecondFixture());
  const fs::path golden = GoldenDirectory();
  // Standard error goes first: the first tile's progress line cannot be
  // written. Standard output goes at the first map's summary, so that the
  // second map is not begun.
  for (const auto& [errCloses, tileByTile] : {std::pair{true, true}, {true, false}, {false, true}, {false, false}}) {
    SCOPED_TRACE(std::string(errCloses ? "standard error closed" : "standard output closed") +
                 (tileByTile ? ", tile by tile" : ", in one sweep"));
    std::vector<std::string> arguments = {"-o", "out", "maps/mapwash.map", "maps/mapsecond.map"};
    if (tileByTile) arguments.insert(arguments.begin(), "--tile-by-tile");
    fs::remove_all(root_ / "out");
    fs::create_directory(root_ / "out");
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);  // the reader is gone before the run begins
    const fs::path errPath = root_ / "stderr.txt";
    const int errFile = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t child = errCloses ? startBatch(arguments, -1, ends[1]) : startBatch(arguments, ends[1], errFile);
    ::close(ends[1]);
    ::close(errFile);
    EXPECT_EQ(WaitForEnding(child), "exit 130");

    const std::vector<std::string> written = FileNamesIn(root_ / "out");
    if (errCloses && tileByTile) {
      EXPECT_EQ(written, (std::vector<std::string>{"WASH.LOG", "WASHAA.DMF"}));
      EXPECT_EQ(ReadFile(root_ / "out/WASHAA.DMF"), ReadFile(golden / "WASHAA.DMF"));
      EXPECT_EQ(SplitLines(ReadFile(root_ / "out/WASH.LOG")).size(), 3u);
    } else {
      // The first map whole, nothing of the second.
      EXPECT_EQ(written, FileNamesIn(golden));
      for (const std::string& name : written)
        EXPECT_EQ(WithoutDateAndTime(ReadFile(root_ / "out" / name)), WithoutDateAndTime(ReadFile(golden / name)))
            << name;
    }
    if (!errCloses) {
      EXPECT_EQ(ReadFile(errPath).substr(ReadFile(errPath).rfind("map2dmf-batch")),
                "map2dmf-batch: maps/mapwash.map: stopped, standard output is closed\n");
    }
  }
}

// Ctrl-\ (SIGQUIT) ends a run as Ctrl-C does: here it comes while the run
// waits to write its first progress line, tile by tile after the first
// tile, in one sweep after the whole first map, so that the second map is
// not published.
TEST_F(BatchTest, TheQuitKeyEndsTheRunAsTheBreakKeyDoes) {
  addMap("mapwash.map", WashFixture());
  addMap("mapsecond.map", SecondFixture());
  // The run held at a progress line from the time its log names the tile,
  // and the key pressed there.
  const auto quitOnceLogged = [&](const std::vector<std::string>& arguments, const std::string& tile) {
    FullPipe err;
    const pid_t child = startBatch(arguments, -1, err.writeEnd());
    err.closeWriteEnd();
    ASSERT_TRUE(Eventually([&] { return ReadFile(root_ / "out/WASH.LOG").find(tile) != std::string::npos; }));
    ::kill(child, SIGQUIT);
    err.drain();
    EXPECT_EQ(WaitForEnding(child), "exit 130");
  };
  ASSERT_NO_FATAL_FAILURE(quitOnceLogged({"-o", "out", "maps/mapwash.map", "maps/mapsecond.map"}, "WASHec.dmf"));
  EXPECT_EQ(FileNamesIn(root_ / "out"), FileNamesIn(GoldenDirectory()));
  fs::remove_all(root_ / "out");
  fs::create_directory(root_ / "out");
  ASSERT_NO_FATAL_FAILURE(quitOnceLogged({"--tile-by-tile", "-o", "out", "maps/mapwash.map"}, "WASHaa.dmf"));
  // When the signal came before the run reached the write, the line got
  // through and the next tile was begun: its file holds what was written.
  std::vector<std::string> written = FileNamesIn(root_ / "out");
  if (written.size() == 3) {
    EXPECT_EQ(written.back(), "WASHAB.DMF");
    const std::string begun = ReadFile(root_ / "out/WASHAB.DMF");
    EXPECT_TRUE(ReadFile(GoldenDirectory() / "WASHAB.DMF").starts_with(begun)) << begun;
    written.pop_back();
  }
  EXPECT_EQ(written, (std::vector<std::string>{"WASH.LOG", "WASHAA.DMF"}));
  EXPECT_EQ(ReadFile(root_ / "out/WASHAA.DMF"), ReadFile(GoldenDirectory() / "WASHAA.DMF"));
  EXPECT_EQ(SplitLines(ReadFile(root_ / "out/WASH.LOG")).size(), 3u);
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Every file and folder under a directory, with its size and time of last
// change: what a run that writes nothing leaves as it found it.
std::vector<std::string> Snapshot(const fs::path& root) {
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string line = fs::relative(entry.path(), root).string();
    if (entry.is_regular_file()) line += " " + std::to_string(entry.file_size());
    line += " " + std::to_string(entry.last_write_time().time_since_epoch().count());
    entries.push_back(line);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The lines of standard output, ended by line feeds.
std::vector<std::string> OutputLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream text(out);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// The summary lines' map names, in the order they came.
std::vector<std::string> SummarisedMaps(const std::string& out) {
  std::vector<std::string> maps;
  for (const std::string& line : OutputLines(out)) {
    if (!line.empty() && line[0] != ' ') maps.push_back(line.substr(0, line.find(' ')));
  }
  return maps;
}

TEST_F(BatchTest, AFolderStandsForItsMapsOfAnyCaseInNameOrder) {
  addMap("maptwo.map", WashFixture());
  addMap("MAPONE.MAP", WashFixture());
  addMap("mapthr.Map", SecondFixture());
  WriteFile(root_ / "maps" / "notes.txt", Bytes("not a map"));
  WriteFile(root_ / "maps" / "mapold.map.bak", Bytes("not a map either"));
  fs::create_directory(root_ / "maps" / "inner.map");
  addMap("inner.map/mapdeep.map", WashFixture());  // a subfolder's maps are not taken

  const Outcome folder = run("-o out maps/");
  ASSERT_EQ(folder.status, 0) << folder.err;
  EXPECT_EQ(SummarisedMaps(folder.out),
            (std::vector<std::string>{"maps/MAPONE.MAP", "maps/mapthr.Map", "maps/maptwo.map"}))
      << folder.out;
  EXPECT_FALSE(fs::exists(root_ / "out" / "DEEP.LOG"));

  // The same files as the maps named one by one in that order, the pen
  // carried from each to the next.
  fs::create_directory(root_ / "named");
  const Outcome named = run("-o named maps/MAPONE.MAP maps/mapthr.Map maps/maptwo.map");
  ASSERT_EQ(named.status, 0) << named.err;
  ASSERT_EQ(FileNamesIn(root_ / "out"), FileNamesIn(root_ / "named"));
  for (const std::string& name : FileNamesIn(root_ / "named")) {
    EXPECT_EQ(WithoutDateAndTime(ReadFile(root_ / "out" / name)), WithoutDateAndTime(ReadFile(root_ / "named" / name)))
        << name;
  }

  // A folder among named maps, in its place; a folder of no map refused.
  fs::create_directory(root_ / "more");
  addMap("../more/mapfour.map", WashFixture());
  const Outcome mixed = run("-o out more maps/maptwo.map");
  ASSERT_EQ(mixed.status, 0) << mixed.err;
  EXPECT_EQ(SummarisedMaps(mixed.out), (std::vector<std::string>{"more/mapfour.map", "maps/maptwo.map"}));
  fs::create_directory(root_ / "none");
  WriteFile(root_ / "none" / "readme.txt", Bytes("readme"));
  const Outcome empty = run("-o out none");
  EXPECT_EQ(empty.status, 2);
  EXPECT_NE(empty.err.find("map2dmf-batch: no map file (*.map) in the folder none\n"), std::string::npos) << empty.err;
}

TEST_F(BatchTest, ADryRunTellsWhatWouldBeWrittenAndWritesNothing) {
  addMap("mapwash.map", WashFixture());
  MapBuilder beyond = WashFixture();
  beyond.polyline(5, {{2'400'000, 1'500'000}, {2'410'000, 1'500'000}});
  addMap("mapfar.map", beyond);
  fs::create_directory(root_ / "png");
  const std::vector<std::string> before = Snapshot(root_);

  const Outcome outcome = run("--dry-run -o out --png png maps");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(Snapshot(root_), before);
  const std::string tiles =
      " WASHAA.DMF WASHAB.DMF WASHAC.DMF WASHBA.DMF WASHBB.DMF WASHBC.DMF WASHCA.DMF WASHCB.DMF WASHCC.DMF "
      "WASHDA.DMF WASHDB.DMF WASHDC.DMF WASHEA.DMF WASHEB.DMF WASHEC.DMF\n";
  EXPECT_NE(outcome.out.find("maps/mapwash.map (MAPWASH .MAP): would write 15 tiles and WASH.LOG in out\n"
                             "  tiles:" +
                             tiles + "  in the tiles: 10 of 10 point records (100 %), 4 of 4 labels (100 %); "),
            std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("  pictures: would write 15 tiles and FAR-MAP.PNG in png\n"), std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("  in the tiles: 10 of 12 point records (83.3 %), 4 of 4 labels (100 %); "),
            std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.err.find("maps/mapfar.map: warning: the map reaches beyond its tiles: 2 of 12 point records "
                             "(16.7 %) and 0 of 4 labels (0 %) lie in no tile"),
            std::string::npos)
      << outcome.err;

  // A map the run refuses is refused with the same status: nothing
  // written either time.
  addMap("stopx.map", WashFixture());
  const Outcome refused = run("--dry-run -o out maps");
  const Outcome converted = run("-o out maps/stopx.map");
  EXPECT_EQ(refused.status, 2) << refused.err;
  EXPECT_EQ(converted.status, 2) << converted.err;
  fs::remove(root_ / "maps" / "stopx.map");
  // Names that make no file names are refused before anything is
  // written, by a dry run as by a run.
  addMap("ab.map", WashFixture());
  const Outcome tooShort = run("--dry-run -o out maps/ab.map");
  EXPECT_EQ(tooShort.status, 2) << tooShort.err;
  EXPECT_NE(tooShort.err.find("map2dmf-batch: maps/ab.map: its name makes no file names"), std::string::npos)
      << tooShort.err;
  fs::remove(root_ / "maps" / "ab.map");
  addMap("abc.map", WashFixture());
  const Outcome noBase = run("--dry-run -o out maps/abc.map");
  EXPECT_EQ(noBase.status, 2) << noBase.err;
  EXPECT_NE(noBase.err.find("map2dmf-batch: maps/abc.map: its name makes no file names"), std::string::npos)
      << noBase.err;
  EXPECT_EQ(run("-o out maps/abc.map").status, 2);
  fs::remove(root_ / "maps" / "abc.map");
  EXPECT_TRUE(FileNamesIn(root_ / "out").empty());
  EXPECT_TRUE(FileNamesIn(root_ / "png").empty());

  // What the run then writes is what the dry run named, and its summary
  // says the same of the coverage.
  const Outcome real = run("-o out --png png maps");
  ASSERT_EQ(real.status, 0) << real.err;
  std::vector<std::string> named;
  for (const std::string& line : OutputLines(outcome.out)) {
    if (line.starts_with("  in the tiles: ")) {
      EXPECT_NE(real.out.find(line + "\n"), std::string::npos) << line;
    }
    if (!line.starts_with("  tiles: ")) continue;
    std::istringstream names(line.substr(9));
    for (std::string name; names >> name;) named.push_back(name);
  }
  named.push_back("FAR.LOG");
  named.push_back("WASH.LOG");
  std::sort(named.begin(), named.end());
  EXPECT_EQ(FileNamesIn(root_ / "out"), named);
}

TEST_F(BatchTest, ArgumentErrors) {
  addMap("mapwash.map", WashFixture());
  for (const std::string arguments :
       {"", "-x maps/mapwash.map", "-o", "-o nowhere maps/mapwash.map", "maps/missing.map", "out",
        "-o out -o out maps/mapwash.map", "--geojson nowhere maps/mapwash.map", "--geojson", "--png",
        "--png nowhere maps/mapwash.map", "--png= maps/mapwash.map", "-j 0 maps/mapwash.map", "-j two maps/mapwash.map",
        "--jobs=1x maps/mapwash.map", "-j"}) {
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.status, 2) << arguments;
    EXPECT_NE(outcome.err.find("map2dmf-batch: "), std::string::npos) << arguments;
  }
  EXPECT_TRUE(FileNamesIn(root_ / "out").empty());
  EXPECT_FALSE(fs::exists(root_ / "maps" / "missing.map"));

  const Outcome help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: map2dmf-batch [-o DIR] [-j N] "), std::string::npos);
}

// The help tells what the program does: every option it takes is in the
// usage line; the GeoJSON export with the case the files are written in;
// the signals of the host.
TEST_F(BatchTest, HelpListsWhatTheProgramTakesAndWrites) {
  const std::string help = run("--help").out;
  const std::string usage = help.substr(0, help.find('\n'));
  for (const std::string option :
       {"[-o DIR]", "[-j N]", "[--geojson DIR]", "[--png DIR]", "[--any-name]", "[--tile-by-tile]", "MAP..."}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option << " is not in: " << usage;
  }
  EXPECT_NE(help.find("(GA1AA.GEOJSON beside GA1AA.DMF)"), std::string::npos) << help;
  EXPECT_NE(help.find("(also taken with --geojson and --png)"), std::string::npos) << help;
  EXPECT_NE(help.find("(Ctrl-C, Ctrl-\\, SIGTERM, SIGHUP)"), std::string::npos) << help;
}

// The GeoJSON copy of every tile, byte for byte as the export has always
// written it: the file's head, the features' keys in their order, seven
// decimals without their trailing zeros.
TEST_F(BatchTest, WritesTheExpectedGeoJsonFiles) {
  addMap("mapwash.map", WashFixture());
  fs::create_directory(root_ / "json");
  const Outcome outcome = run("-o out --geojson json maps/mapwash.map");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const fs::path golden = GoldenDirectory().parent_path() / "wash-geojson";
  ASSERT_TRUE(fs::is_directory(golden)) << golden;
  EXPECT_EQ(FileNamesIn(root_ / "json"), FileNamesIn(golden));
  for (const std::string& name : FileNamesIn(golden)) {
    EXPECT_EQ(ReadFile(root_ / "json" / name), ReadFile(golden / name)) << name;
  }
}

// Every refusal comes before anything is written, with exit status 2, and
// names what it refuses and why: a map name too short to make file names
// says the rule and a name that would work.
TEST_F(BatchTest, RefusalsSayWhatIsRefusedBeforeAnythingIsWritten) {
  addMap("mapwash.map", WashFixture());
  struct Case {
    const char* fixture;  // a copy of the fixture map under this name; nullptr for none
    const char* arguments;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"nc.map",
       "-o out maps/mapwash.map maps/nc.map",
       {"map2dmf-batch: maps/nc.map: its name makes no file names: the base name of a map's files is its name less "
        "its first three characters, and NC has fewer than three characters",
        "(\"Illegal function call\" in map2dmf)", "a name such as mapnc.map would write NC.LOG and NCAA.DMF",
        "nothing is converted"}},
      {"abc.map",
       "-o out maps/abc.map",
       {"maps/abc.map: its name makes no file names", "ABC has exactly three, so it is empty and the log would be .LOG",
        "(\"Bad file name\" in map2dmf)", "a name such as mapabc.map would write ABC.LOG and ABCAA.DMF"}},
      {"AB.MAP", "-o out maps/AB.MAP", {"AB has fewer than three", "such as MAPAB.MAP would write AB.LOG"}},
      {"e.txt", "-o out --any-name maps/e.txt", {"E has fewer than three", "such as mape.txt would write E.LOG"}},
      {nullptr,
       "-o out --bogus maps/mapwash.map",
       {"map2dmf-batch: unknown option --bogus", "Try 'map2dmf-batch --help'"}},
      {nullptr, "-o out -x maps/mapwash.map", {"unknown option -x"}},
  };
  const std::vector<std::uint8_t> map = WashFixture().bytes();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.arguments);
    if (test.fixture) WriteFile(root_ / "maps" / test.fixture, map);
    const auto mapsBefore = FileNamesIn(root_ / "maps");
    const Outcome outcome = run(test.arguments);
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    for (const std::string& words : test.said) {
      EXPECT_NE(outcome.err.find(words), std::string::npos) << words << " is not in: " << outcome.err;
    }
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(FileNamesIn(root_ / "out").empty());
    EXPECT_EQ(FileNamesIn(root_ / "maps"), mapsBefore);
    if (test.fixture) {
      EXPECT_EQ(ReadFile(root_ / "maps" / test.fixture), std::string(map.begin(), map.end()));
      fs::remove(root_ / "maps" / test.fixture);
    }
  }
}

}  // namespace
}  // namespace map2dmf
