// mapgen against a hostile folder, run as the real program: outputs that
// are inputs, sidecars, archives, devices, pipes and links; bystanders
// under names its temporaries once had; two runs into one map; signals to
// a blocked run; names that would act on a terminal. Every case compares
// the whole folder before and after, byte for byte, links and their
// targets included, so that nothing but the map asked for may change.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/batch_workspace.h"
#include "mapbuild/map_builder.h"
#include "support/missing_tool.h"
#include "support/test_files.h"

namespace map2dmf {
namespace {

namespace fs = std::filesystem;

constexpr char kDescription[] =
    "header name=\"T\" north=49 west=125 south=47 east=121\n"
    "line colour=3 48.9,124.9 48.5,124.2\n";

// Two lines and a named point near Seattle.
constexpr char kGeoJson[] =
    R"({"type":"FeatureCollection","features":[)"
    R"({"type":"Feature","properties":{"name":"x"},"geometry":{"type":"LineString","coordinates":[[-122,47],[-122.5,47.5]]}},)"
    R"({"type":"Feature","properties":{"name":"y"},"geometry":{"type":"LineString","coordinates":[[-122.1,47.1],[-122.4,47.3]]}},)"
    R"({"type":"Feature","properties":{"name":"Town"},"geometry":{"type":"Point","coordinates":[-122.2,47.2]}}]})";

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A GeoJSON file large enough that importing it takes a while.
void WriteLargeGeoJson(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << R"({"type":"FeatureCollection","features":[)";
  for (int line = 0; line < 40000; ++line) {
    out << (line ? "," : "") << R"({"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":[)";
    for (int i = 0; i < 50; ++i) out << (i ? "," : "") << "[" << -122 + i * 1e-4 << "," << 47 + line * 1e-5 << "]";
    out << "]}}";
  }
  out << "]}";
}

// Whether the process has a handler of its own for the signal, as its
// status in /proc tells.
// What mapgen says less its warning that the map's name makes no tile
// names.
std::string WithoutShortNameWarning(const std::string& said) {
  std::istringstream lines(said);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" makes no tile names: ") == std::string::npos) kept += line + "\n";
  }
  return kept;
}

bool Catches(pid_t process, int signal) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("SigCgt:")) continue;
    const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
    return ((caught >> (signal - 1)) & 1u) != 0;
  }
  return false;
}

// What stands under each name of a folder: the bytes of a file, the
// target of a link, or the kind of anything else.
using Snapshot = std::map<std::string, std::string>;

Snapshot SnapshotOf(const fs::path& folder) {
  Snapshot snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    const fs::file_status status = fs::symlink_status(entry.path());
    if (fs::is_symlink(status)) {
      snapshot[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_regular_file(status)) {
      snapshot[name] = "file " + ReadFile(entry.path());
    } else {
      struct stat raw {};
      ::lstat(entry.path().c_str(), &raw);
      snapshot[name] = "kind " + std::to_string(raw.st_mode & S_IFMT) + " " + std::to_string(raw.st_rdev);
    }
  }
  return snapshot;
}

// The names whose entries differ between two snapshots.
std::vector<std::string> Changed(const Snapshot& before, const Snapshot& after) {
  std::vector<std::string> changed;
  for (const auto& [name, was] : before) {
    const auto now = after.find(name);
    if (now == after.end() || now->second != was) changed.push_back(name);
  }
  for (const auto& [name, now] : after) {
    if (before.count(name) == 0) changed.push_back(name);
  }
  return changed;
}

class MapgenSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("MAP2DMF_BUILD_DIR");
    ASSERT_NE(build, nullptr) << "MAP2DMF_BUILD_DIR is not set (run the tests through CTest)";
    mapgen_ = fs::path(build) / "tools/mapgen";
    ASSERT_TRUE(fs::exists(mapgen_)) << mapgen_;
    root_ = folder_.path();
    ASSERT_FALSE(root_.empty());
  }

  struct Outcome {
    std::string ending;  // "exit N", "killed by ..."
    std::string out;
    std::string err;
  };

  // Starts mapgen in root_ with its standard input from stdinFd (-1:
  // /dev/null) and its output and error into files outside root_; every
  // signal takes its default action in it.
  pid_t start(const std::vector<std::string>& arguments, int stdinFd = -1) {
    std::vector<std::string> words = {mapgen_.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string directory = root_.string();
    const std::string out = (logs_.path() / ("out" + std::to_string(runs_))).string();
    const std::string err = (logs_.path() / ("err" + std::to_string(runs_))).string();
    ++runs_;
    const pid_t child = ::fork();
    if (child != 0) return child;
    const int null = ::open("/dev/null", O_RDWR);
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::dup2(stdinFd >= 0 ? stdinFd : null, STDIN_FILENO);
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    for (const int signal : {SIGPIPE, SIGXFSZ, SIGQUIT, SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }

  // Waits for the run started as number `run`; one that has not ended
  // within the limit is killed and reported as hanging.
  Outcome finish(pid_t child, int run, std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
    int raw = 0;
    const bool ended = Eventually([&] { return ::waitpid(child, &raw, WNOHANG) == child; }, limit);
    Outcome outcome;
    if (!ended) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &raw, 0);
      outcome.ending = "hung";
    } else {
      outcome.ending = EndingOf(raw);
    }
    outcome.out = ReadFile(logs_.path() / ("out" + std::to_string(run)));
    outcome.err = ReadFile(logs_.path() / ("err" + std::to_string(run)));
    return outcome;
  }

  Outcome run(const std::vector<std::string>& arguments) {
    const int number = runs_;
    return finish(start(arguments), number);
  }

  // Whether this mapgen can import: a build without GDAL cannot.
  bool canImport() {
    WriteText(logs_.path() / "probe.geojson", kGeoJson);
    const Outcome probe =
        run({"import", (logs_.path() / "probe.geojson").string(), (logs_.path() / "probe.map").string()});
    return probe.ending == "exit 0";
  }

  // The names in root_ that look like a temporary of the map `name`.
  std::vector<std::string> temporariesOf(const std::string& name) const {
    std::vector<std::string> found;
    for (const std::string& entry : FileNamesIn(root_)) {
      if (entry.starts_with("." + name + ".")) found.push_back(entry);
    }
    return found;
  }

  TemporaryDirectory folder_{"map2dmf-mapgen-safety"};
  TemporaryDirectory logs_{"map2dmf-mapgen-logs"};
  fs::path mapgen_;
  fs::path root_;
  int runs_ = 0;
};

// Each case sets up a folder, runs mapgen once and names the only entries
// that may change; everything else must be as it was, and no temporary may
// be left.
TEST_F(MapgenSafetyTest, TouchesNothingButTheMapAskedFor) {
  if (!canImport()) return SkipOrFailWithoutTool("this mapgen has no GDAL, so it cannot import");
  const bool haveOgr2ogr = std::system("ogr2ogr --version >/dev/null 2>&1") == 0;
  if (!haveOgr2ogr) return SkipOrFailWithoutTool("ogr2ogr is not installed (Debian: gdal-bin)");
  const fs::path outside = logs_.path() / "outside";
  fs::create_directory(outside);

  struct Case {
    std::string what;
    std::function<void(const fs::path&)> arrange;
    std::vector<std::string> arguments;
    std::string ending;
    std::string said;                    // in standard error, or "" for a clean run
    std::vector<std::string> mayChange;  // the map asked for, where it is written
  };
  const auto description = [](const fs::path& root) { WriteText(root / "t.txt", kDescription); };
  const auto geojson = [](const fs::path& root) { WriteText(root / "a.geojson", kGeoJson); };
  const auto shapefiles = [&](const fs::path& root) {
    // A shapefile holds one kind of geometry: the lines only.
    WriteText(root / "a.geojson", std::string(kGeoJson).substr(0, std::string(kGeoJson).rfind(",{")) + "]}");
    const std::string make = "cd '" + root.string() + "' && ogr2ogr -f 'ESRI Shapefile' a.shp a.geojson && " +
                             "ogr2ogr -f 'ESRI Shapefile' b.shp a.geojson";
    ASSERT_EQ(std::system(make.c_str()), 0);
  };
  const std::string shown = "is also an input";
  const std::string sidecar = "is one of the files that";
  const std::string notMap = "is not a winAPRS map, so mapgen leaves it as it is; give --force to replace it";
  const std::string notRegular = "mapgen replaces only a regular file, even with --force: name another output";
  const std::vector<Case> cases{
      {"a description that is its own output", description, {"t.txt", "t.txt"}, "exit 2", shown, {}},
      {"the output is a dataset meant as an input", shapefiles, {"import", "a.shp", "b.shp"}, "exit 2", notMap, {}},
      {"the output names another input",
       shapefiles,
       {"import", "--force", "a.shp", "b.shp", "b.shp"},
       "exit 2",
       "is also an input; mapgen never writes over an input, even with --force: give the map another name",
       {}},
      {"the output is a sidecar of the input", shapefiles, {"import", "a.shp", "a.dbf"}, "exit 2", notMap, {}},
      {"a sidecar, forced", shapefiles, {"import", "--force", "a.shp", "a.shx"}, "exit 2", sidecar, {}},
      {"the output is the archive read from",
       [&](const fs::path& root) {
         geojson(root);
         const std::string make = "cd '" + root.string() + "' && ogr2ogr -f GeoJSON /vsizip/z.zip/x.geojson a.geojson";
         ASSERT_EQ(std::system(make.c_str()), 0);
       },
       {"import", "--force", "/vsizip/z.zip/x.geojson", "z.zip"},
       "exit 2",
       shown,
       {}},
      {"the output is a text that is no map",
       [&](const fs::path& root) {
         description(root);
         WriteText(root / "notes.txt", "my notes");
       },
       {"t.txt", "notes.txt"},
       "exit 2",
       notMap,
       {}},
      {"a text that is no map, forced",
       [&](const fs::path& root) {
         description(root);
         WriteText(root / "notes.txt", "my notes");
       },
       {"--force", "t.txt", "notes.txt"},
       "exit 0",
       "",
       {"notes.txt"}},
      {"an existing map is replaced",
       [&](const fs::path& root) {
         description(root);
         WriteBytes(root / "old.map", MapBuilder().mapName("old").polyline(1, {{1, 2}, {3, 4}}).bytes());
       },
       {"t.txt", "old.map"},
       "exit 0",
       "",
       {"old.map"}},
      {"a file whose header claims more records than it holds",
       [&](const fs::path& root) {
         description(root);
         WriteBytes(root / "cut.map", MapBuilder().pointCount(100).bytes());
       },
       {"t.txt", "cut.map"},
       "exit 2",
       notMap,
       {}},
      {"an input under the old temporary's name",
       [&](const fs::path& root) { WriteText(root / "o.map.partial", kDescription); },
       {"o.map.partial", "o.map"},
       "exit 0",
       "",
       {"o.map"}},
      {"a bystander under the old spool's name",
       [&](const fs::path& root) {
         geojson(root);
         WriteText(root / "p.map.labels.partial", "a bystander");
         WriteText(root / "p.map.short.partial", "another");
       },
       {"import", "a.geojson", "p.map"},
       "exit 0",
       "",
       {"p.map"}},
      {"a link under the old temporary's name",
       [&](const fs::path& root) {
         description(root);
         WriteText(outside / "target", "precious");
         fs::create_symlink(outside / "target", root / "q.map.partial");
       },
       {"t.txt", "q.map"},
       "exit 0",
       "",
       {"q.map"}},
      {"a description under the old temporary's name",
       [&](const fs::path& root) {
         description(root);
         WriteText(root / "s.map.partial", "line colour=1 1,1 2,2\n");
       },
       {"t.txt", "s.map"},
       "exit 0",
       "",
       {"s.map"}},
      {"the output is a named pipe",
       [&](const fs::path& root) {
         description(root);
         ASSERT_EQ(::mkfifo((root / "fifo.map").c_str(), 0600), 0);
       },
       {"t.txt", "fifo.map"},
       "exit 2",
       "is a device, a pipe or a socket; " + notRegular,
       {}},
      {"the output is a link to a map",
       [&](const fs::path& root) {
         description(root);
         WriteText(outside / "linked.map", "");
         fs::create_symlink(outside / "linked.map", root / "l.map");
       },
       {"t.txt", "l.map"},
       "exit 2",
       "is a symbolic link; " + notRegular,
       {}},
      {"the description is a pipe nobody writes",
       [&](const fs::path& root) { ASSERT_EQ(::mkfifo((root / "in.txt").c_str(), 0600), 0); },
       {"in.txt", "o.map"},
       "exit 2",
       "is a device, a pipe or a socket; mapgen reads only regular files",
       {}},
      {"the import's input is a pipe nobody writes",
       [&](const fs::path& root) { ASSERT_EQ(::mkfifo((root / "in.geojson").c_str(), 0600), 0); },
       {"import", "in.geojson", "o.map"},
       "exit 2",
       "mapgen reads only regular files",
       {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    fs::remove_all(root_);
    fs::create_directory(root_);
    test.arrange(root_);
    const Snapshot before = SnapshotOf(root_);
    const Snapshot outsideBefore = SnapshotOf(outside);
    const Outcome outcome = run(test.arguments);
    EXPECT_EQ(outcome.ending, test.ending) << outcome.err;
    if (!test.said.empty()) {
      EXPECT_NE(outcome.err.find(test.said), std::string::npos) << outcome.err;
    } else {
      // The short names of these fixtures make no tile names: the warning
      // about that is the only word allowed.
      EXPECT_EQ(WithoutShortNameWarning(outcome.err), "");
    }
    EXPECT_EQ(Changed(before, SnapshotOf(root_)), test.mayChange);
    EXPECT_EQ(Changed(outsideBefore, SnapshotOf(outside)), std::vector<std::string>{});
  }
}

// As root, a device node in the folder (a copy of /dev/null's numbers, so
// that a failure damages nothing of the system's) is never replaced.
TEST_F(MapgenSafetyTest, NeverReplacesADevice) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a device node";
  struct stat null {};
  ASSERT_EQ(::stat("/dev/null", &null), 0);
  const fs::path device = root_ / "null.map";
  ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, null.st_rdev), 0);
  WriteText(root_ / "t.txt", kDescription);
  WriteText(root_ / "a.geojson", kGeoJson);
  const Snapshot before = SnapshotOf(root_);
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"t.txt", "null.map"}, {"--force", "t.txt", "null.map"}, {"import", "--force", "a.geojson", "null.map"}}) {
    SCOPED_TRACE(arguments.front());
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.ending, "exit 2") << outcome.err;
    EXPECT_NE(outcome.err.find("is a device, a pipe or a socket"), std::string::npos) << outcome.err;
    EXPECT_EQ(Changed(before, SnapshotOf(root_)), std::vector<std::string>{});
  }
}

// Two imports into one map: the one that comes second while the first is
// writing fails and says so, and the first one's map is the one there.
TEST_F(MapgenSafetyTest, OfTwoRunsIntoOneMapTheSecondFailsAndTheFirstsMapStays) {
  if (!canImport()) return SkipOrFailWithoutTool("this mapgen has no GDAL, so it cannot import");
  WriteLargeGeoJson(root_ / "large.geojson");
  WriteText(root_ / "small.geojson", kGeoJson);
  // The same map made alone, under the same name, elsewhere.
  fs::create_directory(root_ / "alone");
  ASSERT_EQ(run({"import", "large.geojson", "alone/race.map"}).ending, "exit 0");
  const std::string expected = ReadFile(root_ / "alone/race.map");

  const int first = runs_;
  const pid_t writer = start({"import", "large.geojson", "race.map"});
  ASSERT_TRUE(Eventually([&] { return !temporariesOf("race.map").empty(); })) << "the first run never started writing";
  const Outcome second = run({"import", "small.geojson", "race.map"});
  const Outcome winner = finish(writer, first);
  EXPECT_EQ(second.ending, "exit 1") << second.err;
  EXPECT_NE(second.err.find("race.map: another run is writing it"), std::string::npos) << second.err;
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(winner.ending, "exit 0") << winner.err;
  EXPECT_TRUE(winner.out.starts_with("mapgen: wrote race.map: ")) << winner.out;
  EXPECT_TRUE(ReadFile(root_ / "race.map") == expected) << "the map there is not the first run's";
  EXPECT_EQ(temporariesOf("race.map"), std::vector<std::string>{});
}

// Every ending signal ends a run that waits on its input, or one that is
// writing, with 130, its temporaries gone and the old map as it was.
TEST_F(MapgenSafetyTest, EverySignalEndsTheRunWith130AndLeavesTheOldMap) {
  WriteText(root_ / "out.map", "");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(::strsignal(signal));
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const int number = runs_;
    const pid_t child = start({"-", "out.map"}, ends[0]);
    ::close(ends[0]);
    // Into the read that waits, its handlers in place.
    ASSERT_TRUE(Eventually([&] { return Catches(child, signal); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(child, signal);
    const Outcome outcome = finish(child, number);
    ::close(ends[1]);
    EXPECT_EQ(outcome.ending, "exit 130") << outcome.err;
    EXPECT_EQ(FileNamesIn(root_), std::vector<std::string>{"out.map"});
  }
  if (!canImport()) return SkipOrFailWithoutTool("this mapgen has no GDAL, so it cannot import");
  WriteLargeGeoJson(root_ / "large.geojson");
  const Snapshot before = SnapshotOf(root_);
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(::strsignal(signal));
    const int number = runs_;
    const pid_t child = start({"import", "large.geojson", "out.map"});
    ASSERT_TRUE(Eventually([&] { return !temporariesOf("out.map").empty(); }));
    ::kill(child, signal);
    const Outcome outcome = finish(child, number);
    EXPECT_EQ(outcome.ending, "exit 130") << outcome.err;
    EXPECT_EQ(Changed(before, SnapshotOf(root_)), std::vector<std::string>{});
  }
}

// Layer names, field values and file names reach the terminal escaped;
// a point that is not a number is refused as a line with one is.
TEST_F(MapgenSafetyTest, OutsideTextNeverReachesTheTerminalRaw) {
  if (!canImport()) return SkipOrFailWithoutTool("this mapgen has no GDAL, so it cannot import");
  WriteText(
      root_ / "title.geojson",
      R"({"type":"FeatureCollection","name":"e\u001b]0;PWNED\u0007","features":[)"
      R"({"type":"Feature","properties":{"name":"x"},"geometry":{"type":"LineString","coordinates":[[-122,47],[-122.5,47.5]]}}]})");
  WriteText(root_ / "nan.geojson",
            R"({"type":"FeatureCollection","features":[)"
            R"({"type":"Feature","properties":{"name":"x"},"geometry":{"type":"Point","coordinates":[NaN,47]}}]})");
  struct Case {
    std::vector<std::string> arguments;
    std::string said;
  };
  const std::vector<Case> cases{
      {{"import", "-l", "none", "title.geojson", "o.map"}, "(its layers: 'e\\033]0;PWNED\\a')"},
      {{"import", "--label-field", "f\x1b[2J", "title.geojson", "o.map"}, "no field \"'f\\033[2J'\""},
      {{"import", "gone\x1b]0;x\a.geojson", "o.map"}, "'gone\\033]0;x\\a.geojson'"},
      {{"no\x1b[31m.txt", "o.map"}, "'no\\033[31m.txt'"},
      {{"import", "nan.geojson", "o.map"}, "nan.geojson: layer \"nan\", feature 0: a position that is not a number"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.said);
    const Outcome outcome = run(test.arguments);
    EXPECT_NE(outcome.ending, "exit 0");
    EXPECT_NE(outcome.err.find(test.said), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find('\x1b'), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find('\a'), std::string::npos) << outcome.err;
    EXPECT_FALSE(fs::exists(root_ / "o.map"));
  }
}

// mapgen split writes its maps beside each other, and never in place of a
// file unless asked, nor through a link even then.
TEST_F(MapgenSafetyTest, SplitReplacesNothingUnlessForcedAndNeverThroughALink) {
  WriteText(root_ / "w.txt",
            "header north=49 west=125\n"
            "line colour=3 48.9,124.9 48.5,124.2\n"
            "line colour=5 40.5,110.2 40.1,109.8\n"
            "label 48.7,124.5 value=3 text=\"HERE\"\n");
  ASSERT_EQ(run({"w.txt", "mapwide.map"}).ending, "exit 0");
  const Outcome first = run({"split", "mapwide.map"});
  ASSERT_EQ(first.ending, "exit 0") << first.err;
  EXPECT_NE(first.out.find("mapgen: wrote MAPWI000.MAP: 15 tiles"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("mapgen: wrote MAPWI001.MAP:"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("2 maps; 4 of 4 points and 1 of 1 label in their tiles (100 %)"), std::string::npos)
      << first.out;

  const Snapshot written = SnapshotOf(root_);
  const Outcome again = run({"split", "mapwide.map"});
  EXPECT_EQ(again.ending, "exit 2");
  EXPECT_NE(again.err.find("MAPWI000.MAP exists (--force replaces it)"), std::string::npos) << again.err;
  EXPECT_EQ(Changed(written, SnapshotOf(root_)), std::vector<std::string>{});

  fs::remove(root_ / "MAPWI001.MAP");
  WriteText(root_ / "victim.txt", "keep me");
  fs::create_symlink("victim.txt", root_ / "MAPWI001.MAP");
  const Snapshot linked = SnapshotOf(root_);
  EXPECT_EQ(run({"split", "--force", "mapwide.map"}).ending, "exit 2");
  EXPECT_EQ(Changed(linked, SnapshotOf(root_)), std::vector<std::string>{});

  fs::remove(root_ / "MAPWI001.MAP");
  EXPECT_EQ(run({"split", "--force", "mapwide.map"}).ending, "exit 0");
  EXPECT_EQ(ReadFile(root_ / "MAPWI001.MAP"), written.at("MAPWI001.MAP").substr(5));
}

// A map written under a name that map2dmf can make no tile names of is
// written all the same, with a warning that says the rule and a name that
// would work; a name of four characters or more is not warned of.
TEST_F(MapgenSafetyTest, WarnsWhenTheMapsNameMakesNoTileNames) {
  WriteText(root_ / "t.txt", kDescription);
  struct Case {
    std::string output;
    std::vector<std::string> said;  // empty: no warning
  };
  const Case cases[] = {
      {"nc.map",
       {"mapgen: warning: nc.map makes no tile names", "less its first three characters", "Illegal function call",
        "mapnc.map would write NC.LOG and NCAA.DMF"}},
      {"ABC.MAP", {"mapgen: warning: ABC.MAP makes no tile names", "Bad file name", "mapABC.MAP would write ABC.LOG"}},
      {"abcd.map", {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.output);
    const Outcome outcome = run({"t.txt", test.output});
    EXPECT_EQ(outcome.ending, "exit 0") << outcome.err;
    EXPECT_TRUE(fs::exists(root_ / test.output));
    if (test.said.empty()) {
      EXPECT_EQ(outcome.err, "");
    }
    for (const std::string& words : test.said) {
      EXPECT_NE(outcome.err.find(words), std::string::npos) << outcome.err;
    }
  }
}

}  // namespace
}  // namespace map2dmf
