/*
 * Drives the interactive program from its folder prompt to its exit status, with an in-memory file
 * system, a fixed clock and a screen whose keys are scripted. Control passes from the prompt to
 * the map picker, the chosen map's summary, one key wait for each tile and back to the picker,
 * until "STOP", a failure or the break key ends the run. A script therefore needs one step for
 * each wait, in that order. The checks read the screen's shots for layout, its transcript for the
 * running text, and the file system for the files left. Where whole files matter, a second
 * conversion supplies the expected bytes.
 */
#include "interactive/main_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "console/null_console.h"
#include "console/screen_model.h"
#include "convert/map_conversion.h"
#include "interactive/scripted_screen.h"
#include "mapbuild/map_builder.h"
#include "platform/fixed_clock.h"
#include "platform/memory_file_system.h"

namespace map2dmf {
namespace {

using ::testing::StartsWith;

// The file system, screen and report are members, so they outlive the driver that run() makes and
// can be examined after it has ended.
class MainDriverTest : public ::testing::Test {
 protected:
  MainDriverTest() { fs.addDirectory("C:\\MAPS"); }

  // Loads the script before the driver starts, runs it to its end and returns the exit status.
  // With redirected true the driver asks for no key after a failure; a test that passes false must
  // script that last key too.
  int run(std::vector<Keys> steps, bool redirected = true) {
    screen.script(std::move(steps));
    MainDriver driver(screen, fs, clock, redirected);
    const int status = driver.run();
    // Copied out because the driver is gone once run() returns.
    report = driver.failureReport();
    return status;
  }

  MemoryFileSystem fs;
  ScriptedScreen screen;
  FixedClock clock = TestClock();
  std::string report;
};

// An unquoted path loses the white space around it but keeps inner blanks; a quoted one keeps all
// between the quotes, and the closing quote may be absent. A comma outside quotes, or text after
// the closing quote, gives nullopt. That differs from an empty path, which is a valid answer and
// means the current directory.
TEST(PathFromTypedLineTest, TakesThePathAsTheStartUpPromptReadsIt) {
  const struct {
    std::string line;
    std::optional<std::string> path;
  } cases[] = {
      {"", ""},
      {"     ", ""},
      {"MAPS", "MAPS"},
      {"  MAPS  ", "MAPS"},
      {" \t\nC:\\DCW MAPS ", "C:\\DCW MAPS"},
      {"\"  MY MAPS \"", "  MY MAPS "},
      {"\"MAPS\" \t", "MAPS"},
      {"\"OPEN QUOTE ", "OPEN QUOTE "},
      {"\"\"", ""},
      {"\"D:\\My Maps\\\"", "D:\\My Maps\\"},  // pasted in quotes, a separator before the closing one
      {"MAPS,X", std::nullopt},
      {"MAPS ,", std::nullopt},
      {",", std::nullopt},
      {"\"MAPS\"X", std::nullopt},
      {"\"MAPS\",", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PathFromTypedLine(c.line), c.path) << "line [" << c.line << "]";
}

// Three waits, so three shots: the first prompt, the prompt after the refused line, and the
// picker.
TEST_F(MainDriverTest, GreetsRefusesALineWithACommaAndChangesToTheTypedDirectory) {
  fs.addFile("C:\\MAPS\\MAPGA1.MAP", "");
  // With one map listed, the right arrow moves from it to "STOP", and the Enter in the same step
  // chooses that.
  const int status = run({Typed("MAPS,X"), Typed("  MAPS  "), {Arrow(kScanRight), "\r"}});
  EXPECT_EQ(status, kExitSuccess);
  EXPECT_EQ(report, "");
  EXPECT_EQ(fs.currentDirectory(), "C:\\MAPS");

  ASSERT_GE(screen.shots.size(), 3u);
  const std::vector<std::string>& first = screen.shots[0].rows;
  EXPECT_EQ(first[0].substr(0, 40), "winAPRS to dos ARPS map conversion code ");
  EXPECT_THAT(first[1], StartsWith("Beta test version"));
  EXPECT_THAT(first[1], MatchesPattern(".*04 May 97 *"));
  EXPECT_THAT(first[2], StartsWith("Please enter dos path to DCW maps "));
  EXPECT_EQ(first[3].substr(0, 31), "default is current directory?  ");
  EXPECT_EQ(screen.cursor(), (CursorPosition{1, 1}));  // the run ended: start-up console again

  // Taken at the second wait: the refused text still stands beside the question, and only a bare
  // "?" asks again, not the whole greeting.
  const std::vector<std::string>& refused = screen.shots[1].rows;
  EXPECT_THAT(refused[3], StartsWith("default is current directory? MAPS,X "));
  EXPECT_EQ(refused[4], std::string(80, ' '));
  EXPECT_THAT(refused[5], StartsWith("Redo from start "));
  EXPECT_EQ(refused[6].substr(0, 3), "?  ");

  // The picker lists the typed directory; "STOP" ends with nothing written.
  EXPECT_THAT(screen.shots[2].rows[0], StartsWith("MAPGA1  .MAP      STOP        "));
  EXPECT_EQ(fs.fileNames(), std::vector<std::string>{"MAPGA1.MAP"});
  EXPECT_EQ(screen.mode(), ScreenMode::kText);
  EXPECT_EQ(screen.rows(), 25);
}

// A map must be present here: with none in the folder the run would end in "File not found" before
// the picker, and the status would not be success.
TEST(MainDriverStartUpTest, EmptyOrBlankLineKeepsTheCurrentDirectory) {
  for (const std::string line : {"", "   "}) {
    MemoryFileSystem here;
    here.addFile("A.MAP", "");
    ScriptedScreen console;
    console.script({Typed(line), {Arrow(kScanRight), "\r"}});
    FixedClock fixed = TestClock();
    EXPECT_EQ(MainDriver(console, here, fixed, true).run(), kExitSuccess);
    EXPECT_EQ(here.currentDirectory(), "C:\\");
  }
}

// The counts shown are those set in the header, 345 and 67, not a tally of the points drawn. The
// centre is the mean of the corners: (43 + 38) / 2 = 40.5 N and (89 + 85) / 2 = 87 W.
TEST_F(MainDriverTest, MapSummaryShowsTheHeaderAndTheCorners) {
  MapBuilder map = MidwestMap();
  map.pointCount(345).labelField(67);
  fs.addFile("C:\\MAPS\\MAPGA1.MAP", map.text());
  std::vector<Keys> steps = {Typed("MAPS")};
  Append(steps, ConvertHighlighted(kMidwestTiles));
  steps.push_back(kEnter);  // the picker opens on "STOP" after the only map
  ASSERT_EQ(run(steps), kExitSuccess);

  // shotWithRow counts rows from 1, while the rows vector is indexed from 0, so row 12 is
  // rows[11].
  const auto summary = screen.shotWithRow(12, "Hit any key to continue");
  ASSERT_TRUE(summary);
  const std::vector<std::string>& rows = summary->rows;
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], std::string(80, ' '));
  EXPECT_EQ(rows[1].substr(0, 14), "Map type WMAP ");
  // The names are shown in fields of 32 characters filled with zero bytes: "GA1.MAP" has 7, so 25
  // follow. The fill is built by count because a string literal would end at its first zero.
  EXPECT_EQ(rows[3].substr(0, 10 + 32), "File name GA1.MAP" + std::string(25, '\0'));
  EXPECT_EQ(rows[4].substr(0, 9 + 32 + 1), "Map name GA" + std::string(30, '\0') + " ");
  // Each number's trailing blank ends its line, where the screen cannot show it.
  EXPECT_NE(screen.transcript.find("\nTotal numer of points in map  345 \n"
                                   "Number of labels with map  67 \n"
                                   "NW corner  43 N  89 W\n"
                                   "SE corner  38 N  85 W\n"
                                   "Map center  40.5 N  87 W \n"
                                   "Hit any key to continue\n"),
            std::string::npos);
  // One shot for each wait: the folder prompt, the picker, the summary, each tile, and the picker
  // once more. An extra or missing key wait anywhere changes this sum.
  EXPECT_EQ(screen.shots.size(), 1 + 1 + 1 + kMidwestTiles + 1u);
}

// A map reaching beyond its grid is told so below the summary's rows, which
// stay as they are; its files are those of a conversion with no such word.
TEST_F(MainDriverTest, SummaryOfAMapBeyondItsTilesSaysWhatTheyHoldAndHowToGetTheRest) {
  // The second pass is the control: the same map without the far points must show no note, and its
  // first tile must follow the key prompt directly.
  for (const bool beyond : {false, true}) {
    SCOPED_TRACE(beyond ? "beyond its tiles" : "inside its grid");
    MapBuilder map = MidwestMap();
    // Two whole points far east of the grid: no tile writes them.
    if (beyond) map.polyline(4, {MapPointAt(30.0, 60.0), MapPointAt(30.1, 60.1)});
    MemoryFileSystem files;
    files.addFile("MAPGA1.MAP", map.text());
    ScriptedScreen console;
    std::vector<Keys> steps = {Typed("")};
    Append(steps, ConvertHighlighted(kMidwestTiles));
    steps.push_back(kEnter);
    console.script(steps);
    ASSERT_EQ(MainDriver(console, files, clock, true).run(), kExitSuccess);

    const std::string rows = "Map center  40.5 N  87 W \nHit any key to continue\n";
    // 71.4 % is 5 points of 7: the map's own five lie in the tiles and the two added ones do not.
    const std::string note =
        "Only 71.4 % of the points lie in the 15 tiles; \"mapgen split MAPGA1.MAP\" makes\nmaps for the "
        "rest.\n";
    EXPECT_NE(console.transcript.find(beyond ? rows + note : rows + "File:GA1aa.dmf"), std::string::npos)
        << console.transcript;
    const auto summary = console.shotWithRow(12, "Hit any key to continue");
    ASSERT_TRUE(summary);
    // Index 12 is row 13, just below the key prompt, so the note leaves the rows above it where
    // they were.
    EXPECT_EQ(summary->rows[12].substr(0, 5), beyond ? "Only " : "     ");

    MemoryFileSystem reference;
    reference.addFile("MAPGA1.MAP", map.text());
    NullConsole nothingShown;
    PenCarry pen;
    // Converts the same map without the driver or a visible screen. The name is given in the
    // picker's form, its base padded with blanks to eight characters, and the pen starts fresh as
    // it does for the first map of a run.
    ConvertMap("MAPGA1  .MAP", nothingShown, reference, clock, pen);
    EXPECT_EQ(files.fileNames(), reference.fileNames());
    for (const std::string& name : reference.fileNames())
      EXPECT_EQ(files.contents(name), reference.contents(name)) << name;
  }
}

TEST_F(MainDriverTest, EveryTileShowsItsStatusLineAndASecondMapWritesItsOwnFiles) {
  // 45 N, 76.666664 W: three columns per band; 36 N, 135.5 E: four.
  MapBuilder lakes;
  // The first two numbers are the west and east edges, at 36000 units to a degree counted eastward
  // from 180 W: 3720000 / 36000 = 103.33, which is 76.67 W. The width of 144000 is 4 degrees.
  lakes.edges(3720000, 3720000 + 144000, MapUnitsY(45), MapUnitsY(40));
  MapBuilder east;
  // 11358000 / 36000 = 315.5 degrees from 180 W, which is 135.5 E, or -135.5 when counted as west.
  east.edges(11358000, 11358000 + 144000, MapUnitsY(36), MapUnitsY(31));
  fs.addFile("C:\\MAPS\\MAPEAST.MAP", east.text());
  fs.addFile("C:\\MAPS\\MAPLAKES.MAP", lakes.text());

  // The picker opens on MAPEAST, the first name in order, so the arrow moves to MAPLAKES. This
  // step has no Enter, as ConvertHighlighted supplies it.
  std::vector<Keys> steps = {Typed("MAPS"), {Arrow(kScanRight)}};
  Append(steps, ConvertHighlighted(15));
  steps.push_back({Arrow(kScanLeft), Arrow(kScanLeft)});  // back from "STOP" to MAPEAST
  Append(steps, ConvertHighlighted(20));
  // After a conversion the picker opens on the entry that follows the converted map, here
  // MAPLAKES, so one step right reaches "STOP".
  steps.push_back({Arrow(kScanRight), "\r"});
  ASSERT_EQ(run(steps), kExitSuccess);

  const auto lakesTile = screen.shotWithRow(43, "File:LAKESaa.dmf");
  ASSERT_TRUE(lakesTile);
  EXPECT_EQ(lakesTile->mode, ScreenMode::kGraphics);
  EXPECT_EQ(lakesTile->rows[42].substr(0, 42), "File:LAKESaa.dmf 45 N 76.66666 W    VUZAZ ");
  const auto eastTile = screen.shotWithRow(43, "File:EASTaa.dmf");
  ASSERT_TRUE(eastTile);
  // East longitudes keep the letter W and become negative; the minus sign takes the place of the
  // blank before the number.
  EXPECT_EQ(eastTile->rows[42].substr(0, 38), "File:EASTaa.dmf 36 N-135.5 W    VUZAZ ");
  // The two letters are the band and the column. Five bands of three columns end at "ec" after 15
  // tiles, and five bands of four end at "ed" after 20.
  EXPECT_TRUE(screen.shotWithRow(43, "File:LAKESec.dmf"));
  EXPECT_TRUE(screen.shotWithRow(43, "File:EASTed.dmf"));

  EXPECT_TRUE(fs.exists("LAKES.LOG"));
  EXPECT_TRUE(fs.exists("EAST.LOG"));
  EXPECT_TRUE(fs.exists("LAKESEC.DMF"));
  EXPECT_TRUE(fs.exists("EASTED.DMF"));
  EXPECT_EQ(fs.openFileCount(), 0);
}

// The map is the picker's first entry, so Enter chooses the map and not the "STOP" entry. The run
// still ends with success, and no log or tile is written.
TEST_F(MainDriverTest, MapNamedLikeStopEndsTheRunWhenChosen) {
  fs.addFile("C:\\MAPS\\STOPX.MAP", MidwestMap().text());
  EXPECT_EQ(run({Typed("MAPS"), kEnter}), kExitSuccess);
  EXPECT_EQ(fs.fileNames(), std::vector<std::string>{"STOPX.MAP"});
}

// Each cause of a failure that this part of the program can meet: the
// report line, the files left, and the plain words that name what was
// typed or chosen and say what to do (none for a failure they know
// nothing more of).
TEST_F(MainDriverTest, FailureEndsTheRunWithTheReportLineStatusOneAndPlainWords) {
  // The header block alone is enough for the cases that use it, as they fail over the file names
  // before any tile is converted.
  const std::string header = MidwestMap().text().substr(0, 256);
  const struct {
    std::string name;
    std::function<void(MemoryFileSystem&)> setUp;
    std::vector<Keys> steps;
    std::string message;
    std::vector<std::string> filesAfter;
    std::vector<std::string> words;  // empty: no plain words
  } cases[] = {
      {"missing folder",
       [](MemoryFileSystem&) {},
       {Typed("NOWHERE")},
       "Path not found",
       {},
       {"the folder \"NOWHERE\" does not exist", "type the folder that holds the *.map files"}},
      {"home folder as a shell writes it",
       [](MemoryFileSystem&) {},
       {Typed("~/maps")},
       "Path not found",
       {},
       {"the folder \"~/maps\" does not exist", "does not expand ~", "type the full path"}},
      {"a control character in the folder typed",
       [](MemoryFileSystem&) {},
       {Typed("NO\tWHERE")},
       "Path not found",
       {},
       {"the folder 'NO\\tWHERE' does not exist"}},
      {"refused folder",
       [](MemoryFileSystem& files) { files.failChangeDirectory("MAPS", "Path/File access error"); },
       {Typed("MAPS")},
       "Path/File access error",
       {},
       {"the folder \"MAPS\" cannot be opened"}},
      {"no maps in the folder",
       [](MemoryFileSystem& files) { files.addFile("C:\\MAPS\\README.TXT", ""); },
       {Typed("MAPS")},
       "File not found",
       {"README.TXT"},
       {"there is no *.map file in the folder \"MAPS\""}},
      {"no maps in the current folder",
       [](MemoryFileSystem&) {},
       {Typed("")},
       "File not found",
       {},
       {"there is no *.map file in the current folder"}},
      {"name part too short",
       [&](MemoryFileSystem& files) { files.addFile("C:\\MAPS\\AB.MAP", header); },
       {Typed("MAPS"), kEnter},
       "Illegal function call",
       {"AB.MAP"},
       {"the map \"AB.MAP\" makes no file names",
        "the base name of a map's files is its name less its first three characters", "it has fewer than three",
        "such as \"MAPAB.MAP\" (which writes AB.LOG and ABAA.DMF"}},
      {"empty base name",
       [&](MemoryFileSystem& files) { files.addFile("C:\\MAPS\\ABC.MAP", header); },
       {Typed("MAPS"), kEnter, kAnyKey},
       "Bad file name",
       {"ABC.MAP"},
       {"the map \"ABC.MAP\" makes no file names", "so it is empty and the log would be named .LOG",
        "such as \"MAPABC.MAP\""}},
      {"chosen subdirectory",
       [](MemoryFileSystem& files) { files.addDirectory("C:\\MAPS\\SUB.MAP"); },
       {Typed("MAPS"), kEnter},
       "Path/File access error",
       {},
       {}},
  };
  // Each case has its own file system, screen and driver, so neither files nor plain words carry
  // over from the case before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem caseFs;
    caseFs.addDirectory("C:\\MAPS");
    c.setUp(caseFs);
    ScriptedScreen console;
    console.script(c.steps);
    FixedClock fixed = TestClock();
    MainDriver driver(console, caseFs, fixed, true);
    EXPECT_EQ(driver.run(), kExitFailure);
    EXPECT_THAT(driver.failureReport(),
                MatchesPattern(c.message + " in module MAP2DMF  at address [0-9A-F]{4}:[0-9A-F]{4}"));
    // Nothing is asked of a redirected console after the report.
    EXPECT_THAT(console.transcript, ::testing::EndsWith("\n" + driver.failureReport() + "\n"));
    EXPECT_EQ(caseFs.openFileCount(), 0);
    if (caseFs.currentDirectory() == "C:\\MAPS") {
      EXPECT_EQ(caseFs.fileNames(), c.filesAfter);
    }
    if (c.words.empty()) {
      EXPECT_EQ(driver.plainWords(), "");
    }
    for (const std::string& words : c.words) {
      EXPECT_NE(driver.plainWords().find(words), std::string::npos) << words << " is not in: " << driver.plainWords();
    }
    // The words go below the report once the program has ended; the
    // screens stay as they were.
    EXPECT_EQ(console.transcript.find("makes no file names"), std::string::npos);
    EXPECT_EQ(console.transcript.find("does not exist"), std::string::npos);
  }
}

// The full path the words suggest is one of the host's own.
TEST_F(MainDriverTest, PlainWordsSuggestAFullPathAsTheHostWritesIt) {
  // Overrides only the example folder, which shows that the suggested path is asked of the file
  // system and not fixed in the words.
  struct WindowsLike final : MemoryFileSystem {
    std::string folderExample() const override { return "C:\\Users\\NAME\\maps"; }
  } windowsLike;
  ScriptedScreen console;
  console.script({Typed("~\\maps")});
  FixedClock fixed = TestClock();
  MainDriver driver(console, windowsLike, fixed, true);
  EXPECT_EQ(driver.run(), kExitFailure);
  EXPECT_THAT(driver.plainWords(), ::testing::HasSubstr("type the full path, such as C:\\Users\\NAME\\maps)"));
}

TEST_F(MainDriverTest, EmptyBaseNameFailsOnlyAfterTheSummaryAndItsKey) {
  fs.addFile("C:\\MAPS\\ABC.MAP", MidwestMap().text());
  EXPECT_EQ(run({Typed("MAPS"), kEnter, kAnyKey}), kExitFailure);
  // The shot proves the order: the map is read and summarised first, and the name without a base
  // fails only when the log is to be created, after the key.
  EXPECT_TRUE(screen.shotWithRow(12, "Hit any key to continue"));
  EXPECT_THAT(report, StartsWith("Bad file name in module"));
}

TEST_F(MainDriverTest, FailureOnAConsoleAsksForAKeyAfterDiscardingKeysTypedBefore) {
  fs.addFile("C:\\MAPS\\ABC.MAP", MidwestMap().text());
  // The summary's key is followed by a second one, typed ahead; the empty
  // step is what the discarding finds, the last key answers the prompt.
  EXPECT_EQ(run({Typed("MAPS"), kEnter, {"x", "y"}, kNothing, {"z"}}, false), kExitFailure);
  ASSERT_FALSE(screen.shots.empty());
  const ScriptedScreen::Shot& prompt = screen.shots.back();
  // Counted from 1, so rows[reportRow - 2] is the line above the report and rows[reportRow] the
  // one below it. Zero means not found; the check for more than 1 also keeps that subtraction from
  // wrapping round.
  std::size_t reportRow = 0;
  for (std::size_t row = 1; row <= prompt.rows.size(); ++row) {
    if (prompt.rows[row - 1].starts_with(report)) reportRow = row;
  }
  ASSERT_GT(reportRow, 1u);
  EXPECT_EQ(prompt.rows[reportRow - 2], std::string(80, ' '));  // the summary's last row was ended
  EXPECT_EQ(prompt.rows[reportRow], std::string(80, ' '));
  EXPECT_THAT(prompt.rows[reportRow + 1], StartsWith("Hit any key to return to system "));
  // Nothing is left over: "y" was thrown away before the prompt and "z" was taken as its answer.
  EXPECT_EQ(screen.queuedKeys(), 0u);
  EXPECT_THAT(screen.transcript, ::testing::EndsWith("Hit any key to return to system\n"));
  EXPECT_EQ(screen.rows(), 25);
}

// A polyline that starts in tile GA1ab and ends 30 degrees away: its second
// point has no 16-bit plot coordinate.
TEST_F(MainDriverTest, OverflowInALaterTileKeepsEveryFileWrittenBeforeIt) {
  MapBuilder good = MidwestMap();
  MapBuilder bad = MidwestMap();
  // At 1400 plot units to a degree, 30 degrees are 42000 units, more than the 32767 that a signed
  // 16-bit number holds.
  bad.polyline(5, {MapPointAt(42.5, 86.0), MapPointAt(42.5, 56.0)});

  // The same map without the bad line, converted to its end, supplies the bytes expected of
  // everything written before the overflow.
  MemoryFileSystem reference;
  ScriptedScreen referenceScreen;
  reference.addFile("MAPGA1.MAP", good.text());
  std::vector<Keys> steps = {Typed("")};
  Append(steps, ConvertHighlighted(kMidwestTiles));
  steps.push_back(kEnter);
  referenceScreen.script(steps);
  ASSERT_EQ(MainDriver(referenceScreen, reference, clock, true).run(), kExitSuccess);

  fs.addFile("MAPGA1.MAP", bad.text());
  // The last key answers tile GA1aa; GA1ab fails before it reaches a key wait, so no step is
  // scripted for it.
  EXPECT_EQ(run({Typed(""), kEnter, kAnyKey, kAnyKey}), kExitFailure);
  EXPECT_THAT(report, StartsWith("Overflow in module MAP2DMF  at address "));
  EXPECT_EQ(fs.contents("GA1AA.DMF"), reference.contents("GA1AA.DMF"));
  const std::string referenceLog = reference.contents("GA1.LOG");
  const std::string log = fs.contents("GA1.LOG");
  // The shorter log must be an exact beginning of the complete one. It has no line for GA1ab,
  // since a tile is logged only after its drawing is done.
  EXPECT_THAT(referenceLog, StartsWith(log));
  EXPECT_NE(log.find("GA1aa.dmf"), std::string::npos);
  EXPECT_EQ(log.find("GA1ab.dmf"), std::string::npos);
  // The failing tile's file ends where the failure came: its header block
  // and the vector's first point.
  const std::string failed = fs.contents("GA1AB.DMF");
  const std::string referenceTile = reference.contents("GA1AB.DMF");
  std::size_t headerEnd = 0;
  // Steps over the eight header lines: each search starts after the previous line end, and the 2
  // skips its CR and LF.
  for (int line = 0; line < 8; ++line) headerEnd = referenceTile.find("\r\n", headerEnd) + 2;
  EXPECT_THAT(failed, StartsWith(referenceTile.substr(0, headerEnd)));
  EXPECT_THAT(failed.substr(headerEnd), MatchesPattern("   0,   0\r\n   5,vec   1\r\n *[0-9]+, *[0-9]+\r\n"));
  EXPECT_EQ(fs.openFileCount(), 0);
}

TEST_F(MainDriverTest, BreakKeyEndsAtOnceWithStatus130AndFilesClosed) {
  fs.addFile("MAPGA1.MAP", MidwestMap().text());
  // The third tile's key wait meets the break key.
  const std::vector<Keys> steps = {Typed(""), kEnter, kAnyKey, kAnyKey, kAnyKey};
  std::size_t waits = 0;
  // Stands in for a script: each wait takes the next step, and the sixth, after the prompt, the
  // picker, the summary and two tiles, throws in place of a key. Both captured variables must
  // outlive the run.
  screen.setKeySource([&] {
    if (waits == steps.size()) throw Interrupted();
    for (const std::string& key : steps[waits++]) screen.pushKey(key);
  });
  // Not redirected, so a failure would ask for a key here; the last check shows that an
  // interruption does not.
  MainDriver driver(screen, fs, clock, false);
  EXPECT_EQ(driver.run(), kExitInterrupted);
  EXPECT_EQ(driver.failureReport(), "");
  EXPECT_EQ(fs.openFileCount(), 0);
  const std::string log = fs.contents("GA1.LOG");
  EXPECT_NE(log.find("GA1ab.dmf"), std::string::npos);
  EXPECT_EQ(log.find("GA1ac.dmf"), std::string::npos);
  // The third tile is complete down to its end record although the log does not name it: the file
  // is finished before the key wait, and the log line comes after it.
  EXPECT_THAT(fs.contents("GA1AC.DMF"), ::testing::EndsWith("   0,  -1\r\n"));
  EXPECT_EQ(screen.transcript.find("Hit any key to return"), std::string::npos);
}

}  // namespace
}  // namespace map2dmf
