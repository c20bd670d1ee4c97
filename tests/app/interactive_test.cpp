// The real map2dmf on a terminal: run in tmux and driven as a person would,
// by typing and reading the screen. What it writes must be byte for byte
// what map2dmf-batch writes for the same maps.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/missing_tool.h"
#include "support/test_files.h"

namespace map2dmf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct CommandResult {
  int status = -1;
  std::string output;
};

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// One program in its own tmux server, on a private socket.
class TmuxSession {
 public:
  TmuxSession(const fs::path& root, const std::string& command, int columns, int rows)
      : socket_("map2dmf-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(++sessions_)),
        statusFile_(root / ("status-" + socket_)) {
    // The pane outlives the program, so that its last screen can be read.
    const std::string shell = command + "; echo $? > " + Quoted(statusFile_.string()) + "; exec sleep 300";
    started_ = tmux("-f /dev/null new-session -d -s e2e -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
                    " " + Quoted(shell))
                   .status == 0;
  }
  ~TmuxSession() { tmux("kill-server"); }

  bool started() const { return started_; }

  std::optional<int> ended() const {
    const std::string text = ReadFile(statusFile_);
    if (text.empty() || text.back() != '\n') return std::nullopt;
    return std::stoi(text);
  }

  void type(const std::string& text) { tmux("send-keys -t e2e -l " + Quoted(text)); }
  void press(const std::string& keys) { tmux("send-keys -t e2e " + keys); }
  // Sends a signal (by name, such as TERM) to the program: the child of the
  // pane's shell.
  void signal(const std::string& name) {
    const std::string shell = tmux("display-message -p -t e2e '#{pane_pid}'").output;
    RunCommand("pkill -" + name + " -P " + std::to_string(std::stoi(shell)));
  }

  std::string screen() { return tmux("capture-pane -p -t e2e").output; }
  // The screen with the lines the terminal wrapped joined again.
  std::string joinedScreen() { return tmux("capture-pane -p -J -t e2e").output; }
  void resize(int columns, int rows) {
    tmux("resize-window -t e2e -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }

  // Polls the screen until it shows text; the screen as last seen.
  std::string waitFor(const std::string& text, std::chrono::milliseconds limit = 15s) {
    return waitUntil([&](const std::string& screen) { return screen.find(text) != std::string::npos; },
                     "\"" + text + "\"", limit);
  }

  std::string waitUntil(const std::function<bool(const std::string&)>& done, const std::string& what,
                        std::chrono::milliseconds limit = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string last;
    for (;;) {
      last = screen();
      if (done(last)) return last;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the screen never showed " << what << "; it shows:\n" << last;
        return last;
      }
      std::this_thread::sleep_for(15ms);
    }
  }

  // The program's exit status once it has ended; -1 when it does not end in time.
  int exitStatus(std::chrono::milliseconds limit = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (const std::optional<int> status = ended()) return *status;
      std::this_thread::sleep_for(15ms);
    }
    ADD_FAILURE() << "map2dmf did not end; the screen shows:\n" << screen();
    return -1;
  }

  // After a failure the program pauses and then drops the keys typed so
  // far before it takes the one that ends it: the key is pressed again
  // until the program has ended.
  int pressUntilEnded(const std::string& key, std::chrono::milliseconds limit = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      press(key);
      for (int poll = 0; poll < 10; ++poll) {
        if (const std::optional<int> status = ended()) return *status;
        std::this_thread::sleep_for(20ms);
      }
    }
    ADD_FAILURE() << "map2dmf did not end; the screen shows:\n" << screen();
    return -1;
  }

 private:
  CommandResult tmux(const std::string& arguments) { return RunCommand("tmux -L " + socket_ + " " + arguments); }

  static inline int sessions_ = 0;
  std::string socket_;
  fs::path statusFile_;
  bool started_ = false;
};

// The tiles' file names of a map whose bands have these column counts.
std::vector<std::string> TileNames(const std::string& base, const std::vector<int>& columns) {
  std::vector<std::string> names;
  for (std::size_t band = 0; band < columns.size(); ++band) {
    for (int column = 0; column < columns[band]; ++column) {
      names.push_back(base + static_cast<char>('a' + band) + static_cast<char>('a' + column) + ".dmf");
    }
  }
  return names;
}

std::string WithoutDateAndTime(const std::string& log) {
  static const std::regex date("[0-9]{2}-[0-9]{2}-[0-9]{4}");
  static const std::regex time("[0-9]{2}:[0-9]{2}:[0-9]{2}");
  return std::regex_replace(std::regex_replace(log, date, "mm-dd-yyyy"), time, "hh:mm:ss");
}

// The source tree: from the environment, or from the build's cache.
std::string SourceDirectory(const std::string& build) {
  std::string source = FromEnvironment("MAP2DMF_SOURCE_DIR");
  if (!source.empty()) return source;
  std::ifstream cache(fs::path(build) / "CMakeCache.txt");
  const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  for (std::string line; std::getline(cache, line);) {
    if (line.starts_with(key)) return line.substr(key.size());
  }
  return "";
}

class InteractiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string build = FromEnvironment("MAP2DMF_BUILD_DIR");
    const std::string source = SourceDirectory(build);
    if (build.empty() || source.empty()) {
      return SkipOrFailWithoutTool("run through ctest, which says where the build and the sources are");
    }
    if (RunCommand("tmux -V").status != 0) return SkipOrFailWithoutTool("tmux is not installed (Debian: tmux)");
    program_ = fs::path(build) / "src/app/map2dmf";
    batch_ = fs::path(build) / "src/app/map2dmf-batch";
    samples_ = fs::path(source) / "samples";
    ASSERT_TRUE(fs::exists(program_));
    root_ = fs::temp_directory_path() / ("map2dmf-interactive-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "maps");
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  void copySample(const std::string& name) { fs::copy_file(samples_ / name, root_ / "maps" / name); }

  // map2dmf started in root_, on a terminal of the given size, through a
  // command that sets up its process when one is given.
  std::unique_ptr<TmuxSession> start(int columns = 100, int rows = 50, const std::string& through = "") {
    auto session = std::make_unique<TmuxSession>(
        root_, "cd " + Quoted(root_.string()) + " && TERM=xterm-256color " + through + Quoted(program_.string()),
        columns, rows);
    EXPECT_TRUE(session->started());
    return session;
  }

  // Gives the maps directory at the first prompt, picks a map in the grid
  // with these keys and passes the map's summary.
  void pickMap(TmuxSession& session, const std::string& keys = "Enter") {
    session.waitFor("default is current directory?");
    session.type("maps");
    session.press("Enter");
    session.waitFor("USE ARROW KEYS THEN ENTER TO SELECT A MAP FILE");
    session.press(keys);
    session.waitFor("Hit any key to continue");
    session.press("x");
  }

  // Passes the summary and every tile, waiting for each tile's status
  // line; returns the first tile's screen.
  std::string convertChosenMap(TmuxSession& session, const std::string& mapName,
                               const std::vector<std::string>& tiles) {
    const std::string summary = session.waitFor("Hit any key to continue");
    EXPECT_NE(summary.find("Map name " + mapName), std::string::npos) << summary;
    session.press("x");
    std::string firstTile;
    for (const std::string& tile : tiles) {
      const std::string screen = session.waitFor("File:" + tile + " ");
      if (firstTile.empty()) firstTile = screen;
      session.press("x");
    }
    session.waitFor("USE ARROW KEYS THEN ENTER TO SELECT A MAP FILE");
    return firstTile;
  }

  fs::path program_;
  fs::path batch_;
  fs::path samples_;
  fs::path root_;
};

TEST_F(InteractiveTest, ConvertsPickedMapsAsTheBatchFrontEndDoes) {
  copySample("MAPCOAST.map");
  copySample("MAPFJORD.map");
  auto session = start();

  const std::string banner = session->waitFor("default is current directory?");
  EXPECT_EQ(banner.substr(0, banner.find("default")),
            "winAPRS to dos ARPS map conversion code\n"
            "Beta test version 1.0 of 04 May 97\n"
            "Please enter dos path to DCW maps\n");
  session->type("maps");
  session->press("Enter");

  const std::string grid = session->waitFor("USE ARROW KEYS THEN ENTER TO SELECT A MAP FILE");
  EXPECT_EQ(grid.substr(0, grid.find('\n')), "MAPCOAST.MAP      MAPFJORD.MAP      STOP");

  // The second map first, then back to the first from "STOP".
  session->press("Right Enter");
  const std::vector<std::string> fjordTiles = TileNames("FJORD", {2, 2, 2, 2, 3});
  const std::string firstTile = convertChosenMap(*session, "Fjord Coast", fjordTiles);
  EXPECT_NE(firstTile.find("\nFile:FJORDaa.dmf 62 N-4.5 W    VUZAZ"), std::string::npos) << firstTile;
  session->press("Left Left Enter");
  const std::vector<std::string> coastTiles = TileNames("COAST", {3, 3, 3, 3, 3});
  convertChosenMap(*session, "Cascade Coast", coastTiles);
  session->press("Right Enter");  // the picker opened on MAPFJORD; "STOP" is next
  EXPECT_EQ(session->exitStatus(), 0);

  // The batch front end, on the same maps in the same order.
  fs::create_directories(root_ / "batch");
  const CommandResult batch =
      RunCommand(Quoted(batch_.string()) + " -o " + Quoted((root_ / "batch").string()) + " " +
                 Quoted((root_ / "maps/MAPFJORD.map").string()) + " " + Quoted((root_ / "maps/MAPCOAST.map").string()));
  ASSERT_EQ(batch.status, 0) << batch.output;

  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(root_ / "maps")) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".map")) continue;
    written.insert(name);
  }
  std::set<std::string> expected = {"FJORD.LOG", "COAST.LOG"};
  for (const auto& tiles : {fjordTiles, coastTiles}) {
    for (std::string tile : tiles) {
      for (char& c : tile) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      expected.insert(tile);
    }
  }
  EXPECT_EQ(written, expected);
  for (const std::string& name : written) {
    const std::string interactive = ReadFile(root_ / "maps" / name);
    const std::string batchFile = ReadFile(root_ / "batch" / name);
    ASSERT_FALSE(batchFile.empty()) << name;
    if (name.ends_with(".LOG")) {
      EXPECT_EQ(WithoutDateAndTime(interactive), WithoutDateAndTime(batchFile)) << name;
    } else {
      EXPECT_TRUE(interactive == batchFile) << name << " differs";
    }
  }
}

TEST_F(InteractiveTest, FailureReportStaysOnTheScreenAfterTheProgramEnds) {
  auto session = start();
  session->waitFor("default is current directory?");
  session->type("nowhere");
  session->press("Enter");
  const std::string prompt = session->waitFor("Hit any key to return to system");
  EXPECT_TRUE(std::regex_search(prompt, std::regex("\n\nPath not found in module MAP2DMF  at address "
                                                   "[0-9A-F]{4}:[0-9A-F]{4}\n\nHit any key")))
      << prompt;
  EXPECT_EQ(session->pressUntilEnded("x"), 1);
  const std::string after = session->screen();
  EXPECT_TRUE(std::regex_search(after, std::regex("^Path not found in module MAP2DMF  at address "
                                                  "[0-9A-F]{4}:[0-9A-F]{4}$",
                                                  std::regex::multiline)))
      << after;
}

TEST_F(InteractiveTest, TooSmallTerminalEndsWithTheSizeItNeeds) {
  copySample("MAPCOAST.map");
  auto session = start(80, 30);
  session->waitFor("map2dmf needs a window of at least 80x43 (columns x rows); this one is 80x30.");
  session->press("Enter");
  session->waitFor("default is current directory?");
  session->type("maps");
  session->press("Enter");
  session->waitFor("Hit any key to return to system");
  EXPECT_EQ(session->pressUntilEnded("x"), 1);
  const std::string after = session->screen();
  EXPECT_NE(after.find("Illegal function call in module MAP2DMF  at address "), std::string::npos) << after;
  EXPECT_NE(after.find("\nmap2dmf needs a terminal of at least 80x43; this one is 80x30.\n"), std::string::npos)
      << after;
}

// A window too small is told so before the banner, and the run waits:
// a resize to one large enough goes on by itself, with nothing typed
// meanwhile taken for the prompt; a large enough window sees nothing.
TEST_F(InteractiveTest, TooSmallAWindowWaitsForAResize) {
  auto session = start(79, 30);
  const std::string told = session->waitFor("this one is 79x30.");
  EXPECT_NE(told.find("map2dmf needs a window of at least 80x43"), std::string::npos) << told;
  EXPECT_EQ(told.find("winAPRS"), std::string::npos) << told;
  session->type("abc");
  session->resize(100, 50);
  const std::string banner = session->waitFor("default is current directory?");
  EXPECT_NE(banner.find("winAPRS to dos ARPS map conversion code"), std::string::npos) << banner;
  EXPECT_EQ(banner.find("abc"), std::string::npos) << banner;
  session->type("nowhere");
  session->press("Enter");
  session->waitFor("Hit any key to return to system");
  EXPECT_EQ(session->pressUntilEnded("x"), 1);

  auto large = start(80, 43);
  const std::string screen = large->waitFor("default is current directory?");
  EXPECT_EQ(screen.find("needs a window"), std::string::npos) << screen;
}

// Each failure report of the run is followed, once the program has
// ended, by a line in plain words naming what failed and what to do; the
// report and the exit status stay as they are, and nothing is written.
TEST_F(InteractiveTest, AfterTheFailureReportPlainWordsSayWhatToDo) {
  fs::create_directory(root_ / "empty");
  fs::create_directory(root_ / "short");
  fs::copy_file(samples_ / "MAPCOAST.map", root_ / "short/ab.map");
  struct Case {
    std::string environment;
    std::string typed;  // at the directory prompt; nothing typed when empty
    bool pick = false;  // Enter in the picker
    std::string message;
    std::string words;
  };
  const Case cases[] = {
      {"TERM=xterm-256color", "nowhere", false, "Path not found",
       "map2dmf: the folder \"nowhere\" does not exist; run map2dmf again and type the folder that holds the *.map "
       "files"},
      {"TERM=xterm-256color", "~/maps", false, "Path not found", "map2dmf does not expand ~ to the home folder"},
      {"TERM=xterm-256color", "empty", false, "File not found",
       "map2dmf: there is no *.map file in the folder \"empty\""},
      {"TERM=xterm-256color", "short", true, "Illegal function call",
       "map2dmf: the map \"AB.MAP\" makes no file names: the base name of a map's files is its name less its first "
       "three characters"},
      {"env -u TERM", "", false, "Device unavailable", "map2dmf: TERM is not set"},
      {"TERM=nosuchterminal", "", false, "Device unavailable",
       "map2dmf: TERM=nosuchterminal is not a terminal type this system's terminfo knows"},
  };
  const std::vector<std::string> before = FileNamesIn(root_ / "short");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment + " " + c.typed);
    TmuxSession session(
        root_, "cd " + Quoted(root_.string()) + " && " + c.environment + " " + Quoted(program_.string()), 100, 50);
    ASSERT_TRUE(session.started());
    if (!c.typed.empty()) {
      session.waitFor("default is current directory?");
      session.type(c.typed);
      session.press("Enter");
      if (c.pick) {
        session.waitFor("USE ARROW KEYS THEN ENTER TO SELECT A MAP FILE");
        session.press("Enter");
      }
      session.waitFor("Hit any key to return to system");
      EXPECT_EQ(session.pressUntilEnded("x"), 1);
    } else {
      EXPECT_EQ(session.exitStatus(), 1);
    }
    const std::string after = session.joinedScreen();
    EXPECT_TRUE(std::regex_search(
        after, std::regex("(^|\n)" + c.message + " in module MAP2DMF  at address [0-9A-F]{4}:[0-9A-F]{4}\nmap2dmf: ")))
        << after;
    EXPECT_NE(after.find(c.words), std::string::npos) << after;
  }
  EXPECT_EQ(FileNamesIn(root_ / "short"), before);
  EXPECT_TRUE(FileNamesIn(root_ / "empty").empty());
}

// An argument a program does not take is named, with exit status 2.
TEST_F(InteractiveTest, UnknownArgumentsAreNamed) {
  const fs::path mapgen = program_.parent_path().parent_path().parent_path() / "tools/mapgen";
  struct Case {
    fs::path program;
    std::string arguments;
    std::string words;
  };
  const Case cases[] = {
      {program_, "--bogus", "map2dmf: unknown argument --bogus"},
      {program_, "--help extra", "map2dmf: --help takes nothing after it: extra"},
      {program_, "$'--x\\033]0;t\\a'", "map2dmf: unknown argument '--x\\033]0;t\\a'"},
      {batch_, "--bogus", "map2dmf-batch: unknown option --bogus"},
      {mapgen, "--bogus in.txt out.map", "mapgen: unknown option --bogus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CommandResult result = RunCommand("bash -c " + Quoted(Quoted(c.program.string()) + " " + c.arguments));
    EXPECT_EQ(result.status, 2) << result.output;
    EXPECT_NE(result.output.find(c.words), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("--help' for more information"), std::string::npos) << result.output;
  }
}

// The break key, the quit key, and the signals that end a program from
// outside (a polite kill, the terminal closing), all end the run at once
// through the same path: files flushed and kept, the terminal given back,
// status 130.
TEST_F(InteractiveTest, BreakKeyAndEndingSignalsEndAtOnceKeepingTheFilesWritten) {
  copySample("MAPFJORD.map");
  for (const std::string way : {"C-c", "C-\\", "TERM", "HUP"}) {
    SCOPED_TRACE(way);
    fs::remove(root_ / "maps/FJORD.LOG");
    auto session = start();
    pickMap(*session);
    session->waitFor("File:FJORDaa.dmf");
    session->press("x");
    session->waitFor("File:FJORDab.dmf");
    if (way.starts_with("C-")) {
      session->press(Quoted(way));
    } else {
      session->signal(way);
    }
    EXPECT_EQ(session->exitStatus(), 130);
    const std::string log = ReadFile(root_ / "maps/FJORD.LOG");
    EXPECT_NE(log.find("FJORDaa.dmf"), std::string::npos) << log;
    EXPECT_EQ(log.find("FJORDab.dmf"), std::string::npos) << log;
    // The tile on the screen had all its lines written; they were kept.
    EXPECT_NE(ReadFile(root_ / "maps/FJORDAB.DMF").find("   0,  -1\r\n"), std::string::npos);
    // The terminal is given back: the shell's screen, not the tile picture.
    const std::string after = session->waitUntil(
        [](const std::string& screen) { return screen.find("File:FJORDab.dmf") == std::string::npos; },
        "the normal screen");
    EXPECT_EQ(after.find("VUZAZ"), std::string::npos);
  }
}

// A keyboard that ends (keys piped in, or none at all) ends the run through
// the failure report once its keys are used up, instead of waiting for
// ever; the keys piped in count as typed, and the files written are kept.
// A terminal that cannot place the cursor is refused like none at all.
TEST_F(InteractiveTest, EndedKeyboardAndBlindTerminalEndTheRunWithAReport) {
  copySample("MAPFJORD.map");
  struct Case {
    std::string environment;
    std::string keys;  // piped in; empty for no keyboard at all
    std::string message;
  };
  const Case cases[] = {
      {"TERM=xterm-256color", "", "Input past end"},
      // The directory, Enter on the map, a key for the summary: the first
      // tile is converted and waits for a key that never comes.
      {"TERM=xterm-256color", "maps\\r\\rx", "Input past end"},
      {"TERM=dumb", "", "Device unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment + " " + c.keys);
    const std::string input = c.keys.empty() ? " </dev/null" : "";
    const std::string pipe = c.keys.empty() ? "" : "printf '" + c.keys + "' | ";
    TmuxSession session(
        root_, "cd " + Quoted(root_.string()) + " && " + pipe + c.environment + " " + Quoted(program_.string()) + input,
        100, 50);
    ASSERT_TRUE(session.started());
    EXPECT_EQ(session.exitStatus(), 1);
    const std::string after = session.screen();
    EXPECT_TRUE(std::regex_search(after, std::regex("(^|\n)" + c.message +
                                                    " in module MAP2DMF  at address "
                                                    "[0-9A-F]{4}:[0-9A-F]{4}\n")))
        << after;
  }
  // The tile that waited was written in full and kept; so was the log.
  EXPECT_NE(ReadFile(root_ / "maps/FJORDAA.DMF").find("   0,  -1\r\n"), std::string::npos);
  EXPECT_TRUE(ReadFile(root_ / "maps/FJORD.LOG").starts_with("Processing log for MAPFJORD.MAP"));
}

// A file-size limit (as `ulimit -f` sets one) that the first tile's file
// reaches: "Disk full" through the failure report, the terminal given
// back, and the file ending at the limit.
TEST_F(InteractiveTest, AFileSizeLimitEndsWithDiskFullAndGivesTheTerminalBack) {
  if (RunCommand("prlimit --version").status != 0) {
    return SkipOrFailWithoutTool("prlimit is not installed (Debian: util-linux)");
  }
  copySample("MAPFJORD.map");
  constexpr int kLimit = 1024;
  auto session = start(100, 50, "prlimit --fsize=" + std::to_string(kLimit) + ":" + std::to_string(kLimit) + " -- ");
  pickMap(*session);
  session->waitFor("File:FJORDaa.dmf");
  session->press("x");  // the tile's file is written out as it closes
  session->waitFor("Hit any key to return to system");
  EXPECT_EQ(session->pressUntilEnded("x"), 1);
  const std::string after =
      session->waitUntil([](const std::string& screen) { return screen.find("File:FJORDaa.dmf") == std::string::npos; },
                         "the normal screen");
  EXPECT_TRUE(std::regex_search(
      after, std::regex("^Disk full in module MAP2DMF  at address [0-9A-F]{4}:[0-9A-F]{4}$", std::regex::multiline)))
      << after;

  fs::create_directories(root_ / "batch");
  const CommandResult batch = RunCommand(Quoted(batch_.string()) + " -o " + Quoted((root_ / "batch").string()) + " " +
                                         Quoted((root_ / "maps/MAPFJORD.map").string()));
  ASSERT_EQ(batch.status, 0) << batch.output;
  const std::string whole = ReadFile(root_ / "batch/FJORDAA.DMF");
  ASSERT_GT(whole.size(), static_cast<std::size_t>(kLimit));
  EXPECT_TRUE(ReadFile(root_ / "maps/FJORDAA.DMF") == whole.substr(0, kLimit));
  EXPECT_FALSE(fs::exists(root_ / "maps/FJORDAB.DMF"));
}

// Two runs at once into one directory, of maps that share a base name
// (MAPCONC and XYZCONC both make CONC.LOG, CONCAA.DMF, ...). While this
// program holds its files at a tile's status line, a second program and a
// batch run that come to those names fail with "Permission denied" and
// change nothing; a batch run writing other names there succeeds; and the
// first run completes with the files that a run alone writes.
TEST_F(InteractiveTest, ASecondRunToTheSameNamesIsRefusedWhileTheFirstHoldsThem) {
  fs::copy_file(samples_ / "MAPFJORD.map", root_ / "maps/MAPCONC.map");
  fs::copy_file(samples_ / "MAPCOAST.map", root_ / "maps/XYZCONC.map");
  fs::create_directories(root_ / "others");
  fs::copy_file(samples_ / "MAPBAY.map", root_ / "others/MAPBAY.map");
  const std::vector<std::string> tiles = TileNames("CONC", {2, 2, 2, 2, 3});

  auto first = start();
  pickMap(*first);
  first->waitFor("File:" + tiles[0] + " ");
  const auto snapshot = [&] {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(root_ / "maps")) {
      files[entry.path().filename().string()] = ReadFile(entry.path());
    }
    return files;
  };
  const std::map<std::string, std::string> held = snapshot();

  auto second = start();
  pickMap(*second, "Right Enter");
  const std::string refused = second->waitFor("Hit any key to return to system");
  EXPECT_NE(refused.find("Permission denied in module MAP2DMF  at address "), std::string::npos) << refused;
  EXPECT_EQ(second->pressUntilEnded("x"), 1);

  const CommandResult batchRefused = RunCommand(Quoted(batch_.string()) + " -o " + Quoted((root_ / "maps").string()) +
                                                " " + Quoted((root_ / "maps/XYZCONC.map").string()));
  EXPECT_EQ(batchRefused.status, 1);
  EXPECT_NE(batchRefused.output.find("XYZCONC.map: Permission denied"), std::string::npos) << batchRefused.output;
  EXPECT_TRUE(snapshot() == held) << "a refused run changed the directory";
  const CommandResult otherNames = RunCommand(Quoted(batch_.string()) + " -o " + Quoted((root_ / "maps").string()) +
                                              " " + Quoted((root_ / "others/MAPBAY.map").string()));
  EXPECT_EQ(otherNames.status, 0) << otherNames.output;

  for (std::size_t i = 1; i < tiles.size(); ++i) {
    first->press("x");
    first->waitFor("File:" + tiles[i] + " ");
  }
  first->press("x");
  first->waitFor("USE ARROW KEYS THEN ENTER TO SELECT A MAP FILE");
  first->press("Right Enter");  // the picker opened on XYZCONC; "STOP" is next
  EXPECT_EQ(first->exitStatus(), 0);

  fs::create_directories(root_ / "alone");
  const CommandResult alone = RunCommand(Quoted(batch_.string()) + " -o " + Quoted((root_ / "alone").string()) + " " +
                                         Quoted((root_ / "maps/MAPCONC.map").string()));
  ASSERT_EQ(alone.status, 0) << alone.output;
  for (const auto& entry : fs::directory_iterator(root_ / "alone")) {
    const std::string name = entry.path().filename().string();
    const std::string written = ReadFile(root_ / "maps" / name);
    if (name.ends_with(".LOG")) {
      EXPECT_EQ(WithoutDateAndTime(written), WithoutDateAndTime(ReadFile(entry.path()))) << name;
    } else {
      EXPECT_TRUE(written == ReadFile(entry.path())) << name << " differs";
    }
  }
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_ / "maps")) names.insert(entry.path().filename().string());
  // The maps, CONC.LOG and its 11 tiles, BAY.LOG and its tiles: nothing else.
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& name) { return name.starts_with("CONC"); }),
            12);
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& name) { return name.starts_with("."); }),
            0);
}

// The committed sample maps are what their descriptions build.
TEST_F(InteractiveTest, SampleMapsMatchTheirDescriptions) {
  const fs::path mapgen = fs::path(FromEnvironment("MAP2DMF_BUILD_DIR")) / "tools/mapgen";
  ASSERT_TRUE(fs::exists(mapgen));
  int samples = 0;
  for (const auto& entry : fs::directory_iterator(samples_)) {
    if (entry.path().extension() != ".txt") continue;
    ++samples;
    const fs::path built = root_ / entry.path().filename().replace_extension(".map");
    const CommandResult result =
        RunCommand(Quoted(mapgen.string()) + " " + Quoted(entry.path().string()) + " " + Quoted(built.string()));
    ASSERT_EQ(result.status, 0) << result.output;
    fs::path committed = entry.path();
    committed.replace_extension(".map");
    EXPECT_TRUE(ReadFile(built) == ReadFile(committed)) << committed << " is not what its description builds";
  }
  EXPECT_GE(samples, 6);
}

}  // namespace
}  // namespace map2dmf
