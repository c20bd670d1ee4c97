// Several maps at once (-j) under the limits of the machine: too little
// memory or too few descriptors for the jobs, a disk that fills, an output
// folder renamed mid-run. The real map2dmf-batch in a child process with
// real limits; each run leaves the files, byte for byte, that converting
// one map after another (-j 1) leaves, and no hidden file. And the maps
// whose files would be named as a DOS device, refused before anything is
// written.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/batch_workspace.h"
#include "mapbuild/map_builder.h"
#include "support/missing_tool.h"
#include "support/test_files.h"

namespace map2dmf {
namespace {

namespace fs = std::filesystem;

constexpr int kMapCount = 6;

// Five bands of three columns from 43 N, 89 W, every tile with a polyline,
// a counted label and a short label; the maps differ in their colours.
std::vector<std::uint8_t> MapBytes(int number) {
  MapBuilder map;
  map.mapType("WMAP").mapName("Jobs").edges(MapUnitsX(89), MapUnitsX(84), MapUnitsY(43), MapUnitsY(38));
  for (int band = 0; band < 5; ++band) {
    for (int column = 0; column < 3; ++column) {
      const double latitude = 42.5 - band;
      const double longitude = 88.6 - 1.7 * column;
      std::vector<MapPoint> points;
      for (int i = 0; i < 40; ++i) points.push_back(MapPointAt(latitude + 0.01 * (i % 9), longitude - 0.01 * i));
      map.polyline(static_cast<std::uint8_t>(1 + (number + band + column) % 11), points);
      map.label(MapUnitsX(longitude), MapUnitsY(latitude), static_cast<std::uint16_t>(100 * band + column), "TOWN");
      map.shortLabel(MapUnitsX(longitude - 0.2), MapUnitsY(latitude - 0.2), "HILL");
    }
  }
  return map.bytes();
}

// The files of a directory, the logs without their first line (the run's
// date and time).
using Files = std::map<std::string, std::string>;

Files FilesIn(const fs::path& directory) {
  Files files;
  for (const std::string& name : FileNamesIn(directory)) {
    std::string bytes = ReadFile(directory / name);
    if (name.ends_with(".LOG")) bytes.erase(0, bytes.find('\n') + 1);
    files[name] = bytes;
  }
  return files;
}

std::vector<std::string> HiddenFilesIn(const fs::path& directory) {
  std::vector<std::string> hidden;
  for (const std::string& name : FileNamesIn(directory)) {
    if (name.starts_with(".")) hidden.push_back(name);
  }
  return hidden;
}

// Standard error without the line that says the run went on one map at a
// time: what a run of one job says.
std::string WithoutFallBackLine(const std::string& err, int& fallBackLines) {
  std::string kept;
  fallBackLines = 0;
  for (std::size_t start = 0; start < err.size();) {
    const std::size_t end = std::min(err.find('\n', start), err.size() - 1) + 1;
    const std::string line = err.substr(start, end - start);
    if (line.find("going on one map at a time") != std::string::npos) {
      ++fallBackLines;
    } else {
      kept += line;
    }
    start = end;
  }
  return kept;
}

struct Limit {
  const char* name;
  int resource;  // -1: none
  rlim_t value;
};

class JobsLimitsTest : public BatchWorkspace {
 protected:
  void SetUp() override {
    BatchWorkspace::SetUp();
    for (int number = 1; number <= kMapCount; ++number) {
      WriteFile(root_ / "maps" / ("mapjb" + std::to_string(number) + ".map"), MapBytes(number));
    }
  }

  std::vector<std::string> mapArguments() const {
    std::vector<std::string> maps;
    for (int number = 1; number <= kMapCount; ++number) maps.push_back("maps/mapjb" + std::to_string(number) + ".map");
    return maps;
  }

  // map2dmf-batch -j jobs -o out with every map, under the limit, as a
  // child of the test: how it ended and its standard error.
  Ended runUnder(const Limit& limit, int jobs, const std::string& out = "out") {
    std::vector<std::string> words = {executable_.string(), "-j", std::to_string(jobs), "-o", out};
    for (const std::string& map : mapArguments()) words.push_back(map);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string directory = root_.string();
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      if (::chdir(directory.c_str()) != 0) ::_exit(126);
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(ends[1], STDERR_FILENO);
      ::close(null);
      if (limit.resource >= 0) {
        const rlimit value{limit.value, limit.value};
        if (::setrlimit(limit.resource, &value) != 0) ::_exit(126);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    return awaitChild(child, ends);
  }
};

// Memory for far fewer than eight jobs (each thread's stack and heap count
// against the address space), or descriptors for fewer than one sweep of
// fifteen tiles: the run goes on one map at a time, says so at most once,
// and ends as one job ends under the same limit and without it.
TEST_F(JobsLimitsTest, UnderALimitEightJobsWriteWhatOneJobWrites) {
  fs::create_directory(root_ / "reference");
  const Ended reference = runUnder({"none", -1, 0}, 1, "reference");
  ASSERT_EQ(reference.ending, "exit 0") << reference.err;
  const Files expected = FilesIn(root_ / "reference");
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(16 * kMapCount));

  std::vector<Limit> limits;
  // The sanitizers reserve terabytes of address space, so no address-space
  // limit lets such a build start, and they look at memory through a pipe
  // of their own, which a run at its descriptor limit cannot open.
#if !defined(__SANITIZE_ADDRESS__)
  limits.push_back({"RLIMIT_NOFILE 12", RLIMIT_NOFILE, 12});
  limits.push_back({"RLIMIT_AS 200000 KiB", RLIMIT_AS, 200000 * rlim_t{1024}});
  limits.push_back({"RLIMIT_AS 400000 KiB", RLIMIT_AS, 400000 * rlim_t{1024}});
#endif
  for (const Limit& limit : limits) {
    for (const int jobs : {1, 8}) {
      SCOPED_TRACE(std::string(limit.name) + ", -j " + std::to_string(jobs));
      fs::remove_all(root_ / "out");
      fs::create_directory(root_ / "out");
      const Ended ended = runUnder(limit, jobs);
      EXPECT_EQ(ended.ending, "exit 0") << ended.err;
      int fallBackLines = 0;
      EXPECT_EQ(WithoutFallBackLine(ended.err, fallBackLines), reference.err);
      EXPECT_LE(fallBackLines, jobs == 1 ? 0 : 1) << ended.err;
      EXPECT_TRUE(FilesIn(root_ / "out") == expected) << "the files differ from one job's";
      EXPECT_EQ(HiddenFilesIn(root_ / "out"), std::vector<std::string>{});
    }
  }
}

// A real disk that fills: a tiny memory disk of the test's own for the
// output directory, mounted in a mount namespace where the machine allows
// that, the run's files copied out before the disk goes. Some -1 when it
// could not be mounted.
struct DiskRun {
  int status = -1;
  std::string err;
};

std::optional<DiskRun> RunOnMemoryDisk(const fs::path& root, const fs::path& executable, const std::string& size,
                                       int jobs, const std::vector<std::string>& maps, const fs::path& saved) {
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0) return std::nullopt;
  fs::create_directory(saved);
  const fs::path err = root / "stderr.txt";
  std::string command = "'" + executable.string() + "' -j " + std::to_string(jobs) + " -o out";
  for (const std::string& map : maps) command += " " + map;
  const std::string script = "mount -t tmpfs -o size=" + size + " tmpfs '" + (root / "out").string() +
                             "' || exit 99; cd '" + root.string() + "'; " + command + " >/dev/null 2>'" + err.string() +
                             "' </dev/null; status=\\$?; cp -a out/. '" + saved.string() + "'/; exit \\$status";
  const int raw = std::system(("unshare -rm sh -c \"" + script + "\"").c_str());
  DiskRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (run.status == 99) return std::nullopt;
  run.err = ReadFile(err);
  return run;
}

// Disks that fill in the first map, and in later ones: the maps before
// the failing one whole, the failing one as far as one map after another
// gets, nothing after it; the same bytes with eight jobs as with one,
// however the jobs happen to run.
TEST_F(JobsLimitsTest, ADiskThatFillsLeavesWithEightJobsWhatOneJobLeaves) {
  for (const char* size : {"40k", "140k", "260k"}) {
    SCOPED_TRACE(std::string("size=") + size);
    const fs::path one = root_ / (std::string("one-") + size);
    const std::optional<DiskRun> sequential = RunOnMemoryDisk(root_, executable_, size, 1, mapArguments(), one);
    if (!sequential) return SkipOrFailWithoutTool("cannot mount a memory disk here (needs unshare and tmpfs)");
    EXPECT_EQ(sequential->status, 1);
    ASSERT_TRUE(sequential->err.ends_with(": Disk full\n")) << sequential->err;
    const Files expected = FilesIn(one);
    for (int attempt = 0; attempt < 3; ++attempt) {
      SCOPED_TRACE("attempt " + std::to_string(attempt));
      const fs::path eight = root_ / (std::string("eight-") + size + "-" + std::to_string(attempt));
      const std::optional<DiskRun> jobs = RunOnMemoryDisk(root_, executable_, size, 8, mapArguments(), eight);
      ASSERT_TRUE(jobs);
      EXPECT_EQ(jobs->status, 1);
      int fallBackLines = 0;
      EXPECT_EQ(WithoutFallBackLine(jobs->err, fallBackLines), sequential->err);
      EXPECT_LE(fallBackLines, 1);
      const Files written = FilesIn(eight);
      EXPECT_TRUE(written == expected) << "the files differ from one job's";
      EXPECT_EQ(HiddenFilesIn(eight), std::vector<std::string>{});
    }
  }
}

// The output folder renamed, and a new one made under its name, while the
// first map's progress waits on a full pipe and the jobs have the next
// maps staged: the first map's files move with the folder, the later maps'
// files take their names in the folder the name leads to then, as files
// created then would, and neither folder keeps a hidden file.
TEST_F(JobsLimitsTest, AnOutputFolderRenamedMidRunKeepsNoHiddenFile) {
  FullPipe err;
  std::vector<std::string> arguments = {"-j", "8", "-o", "out"};
  for (const std::string& map : mapArguments()) arguments.push_back(map);
  const pid_t child = startBatch(arguments, -1, err.writeEnd());
  err.closeWriteEnd();
  ASSERT_TRUE(Eventually([&] { return fs::exists(root_ / "out" / "JB1.LOG"); }));
  // The jobs are two maps each ahead: every later map staged or being so.
  ASSERT_TRUE(Eventually([&] { return HiddenFilesIn(root_ / "out").size() >= 16; }));
  fs::rename(root_ / "out", root_ / "moved");
  fs::create_directory(root_ / "out");
  const std::string said = err.drain();
  EXPECT_EQ(WaitForEnding(child), "exit 0") << said;

  fs::create_directory(root_ / "reference");
  const Ended reference = runUnder({"none", -1, 0}, 1, "reference");
  ASSERT_EQ(reference.ending, "exit 0") << reference.err;
  Files expected = FilesIn(root_ / "reference");
  Files first;
  for (auto item = expected.begin(); item != expected.end();) {
    if (item->first.starts_with("JB1")) {
      first.insert(*item);
      item = expected.erase(item);
    } else {
      ++item;
    }
  }
  EXPECT_TRUE(FilesIn(root_ / "moved") == first) << "the first map's files are not all in the moved folder";
  EXPECT_TRUE(FilesIn(root_ / "out") == expected) << "the later maps' files are not all in the new folder";
  EXPECT_EQ(HiddenFilesIn(root_ / "moved"), std::vector<std::string>{});
}

// A base name that DOS and Windows take for a device makes a log that is
// that device (NUL.LOG is the null device): such a map is refused before
// anything is written, on every host, even after maps that are fine.
// Names that only begin like a device convert.
TEST_F(JobsLimitsTest, ABaseNameThatIsADeviceNameIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* map;
    const char* log;  // the device the log would be; nullptr: converts
  };
  const Case cases[] = {
      {"MAPNUL.map", "NUL.LOG"}, {"MAPCON.map", "CON.LOG"},   {"mapaux.map", "AUX.LOG"},
      {"MAPPRN.map", "PRN.LOG"}, {"MAPCOM1.map", "COM1.LOG"}, {"maplpt9.map", "LPT9.LOG"},
      {"MAPNULL.map", nullptr},  {"MAPCOM10.map", nullptr},   {"MAPCONX.map", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    fs::remove_all(root_ / "out");
    fs::create_directory(root_ / "out");
    WriteFile(root_ / "maps" / c.map, MapBytes(1));
    const Outcome outcome = run(std::string("-o out maps/mapjb1.map maps/") + c.map);
    if (c.log) {
      EXPECT_EQ(outcome.status, 2);
      EXPECT_EQ(outcome.err, std::string("map2dmf-batch: maps/") + c.map + ": its base name makes " + c.log +
                                 ", a reserved device name on DOS and Windows; nothing is converted\n");
      EXPECT_EQ(FileNamesIn(root_ / "out"), std::vector<std::string>{});
    } else {
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_EQ(FileNamesIn(root_ / "out").size(), 32u);
    }
    fs::remove(root_ / "maps" / c.map);
  }
}

}  // namespace
}  // namespace map2dmf
