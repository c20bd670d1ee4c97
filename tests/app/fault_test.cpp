// Faults of the disk, of the names and of the map file itself: the real
// map2dmf-batch where the host can make the fault, the conversion over the
// in-memory file system where it cannot. Each checks the message, the exit
// status and that every file written before the fault is kept byte for byte.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/batch_workspace.h"
#include "common/failure.h"
#include "console/null_console.h"
#include "convert/map_conversion.h"
#include "mapbuild/map_builder.h"
#include "platform/fixed_clock.h"
#include "platform/memory_file_system.h"
#include "platform/posix_file_system.h"
#include "support/missing_tool.h"
#include "support/test_files.h"
#include "support/unprivileged_user.h"

namespace map2dmf {
namespace {

namespace fs = std::filesystem;

// The fixture's entry as the listing gives it for mapflt.map, and the
// names its conversion writes: FLT.LOG, then FLTAA.DMF to FLTEC.DMF.
const std::string kSelection = "MAPFLT  .MAP";
const std::vector<std::string> kTileFiles = {"FLTAA.DMF", "FLTAB.DMF", "FLTAC.DMF", "FLTBA.DMF", "FLTBB.DMF",
                                             "FLTBC.DMF", "FLTCA.DMF", "FLTCB.DMF", "FLTCC.DMF", "FLTDA.DMF",
                                             "FLTDB.DMF", "FLTDC.DMF", "FLTEA.DMF", "FLTEB.DMF", "FLTEC.DMF"};

// 43 N to 38 N from 89 W: five bands of three columns, every tile with a
// polyline of twelve points, a counted label and a short label, so that
// every file has lines of each kind to lose.
MapBuilder Midwest() {
  MapBuilder map;
  map.mapType("WMAP").mapName("Midwest faults").edges(MapUnitsX(89), MapUnitsX(84), MapUnitsY(43), MapUnitsY(38));
  return map;
}

MapBuilder FaultFixture() {
  MapBuilder map = Midwest();
  for (int band = 0; band < 5; ++band) {
    for (int column = 0; column < 3; ++column) {
      const double latitude = 42.5 - band;
      const double longitude = 88.6 - 1.7 * column;
      std::vector<MapPoint> points;
      for (int i = 0; i < 12; ++i) points.push_back(MapPointAt(latitude + 0.03 * (i % 4), longitude - 0.02 * i));
      map.polyline(static_cast<std::uint8_t>(1 + band + column), points);
      map.label(MapUnitsX(longitude), MapUnitsY(latitude), static_cast<std::uint16_t>(100 * band + column), "TOWN");
    }
  }
  for (int band = 0; band < 5; ++band) map.shortLabel(MapUnitsX(88.0), MapUnitsY(42.2 - band), "HILL");
  return map;
}

// The first line of a log carries the run's date and time; the rest of the
// log must be the same byte for byte.
void ExpectLogIsStartOf(const std::string& log, const std::string& reference, std::size_t tileLines) {
  const std::vector<std::string> actual = SplitLines(log);
  const std::vector<std::string> expected = SplitLines(reference);
  ASSERT_EQ(actual.size(), 2 + tileLines) << log;
  const std::string heading = "Processing log for " + kSelection;
  EXPECT_TRUE(actual[0].starts_with(heading)) << actual[0];
  EXPECT_EQ(actual[0].size(), expected[0].size());
  EXPECT_EQ(
      std::vector<std::string>(actual.begin() + 1, actual.end()),
      std::vector<std::string>(expected.begin() + 1, expected.begin() + 2 + static_cast<std::ptrdiff_t>(tileLines)));
}

// The conversion of a map's bytes in memory: every file it writes.
std::map<std::string, std::string> ConvertInMemory(const std::vector<std::uint8_t>& map) {
  MemoryFileSystem files;
  files.addFile("MAPFLT.MAP", map);
  NullConsole console;
  FixedClock clock({22, 12, 2026}, {12, 0, 0, 0});
  PenCarry pen;
  ConvertMap(kSelection, console, files, clock, pen);
  std::map<std::string, std::string> written;
  for (const std::string& name : files.fileNames()) {
    if (name != "MAPFLT.MAP") written[name] = files.contents(name);
  }
  return written;
}

const std::map<std::string, std::string>& Reference() {
  static const std::map<std::string, std::string> reference = ConvertInMemory(FaultFixture().bytes());
  return reference;
}

class FaultTest : public BatchWorkspace {
 protected:
  fs::path addMap(const std::string& name, const std::vector<std::uint8_t>& bytes,
                  const std::string& directory = "maps") {
    fs::create_directories(root_ / directory);
    const fs::path path = root_ / directory / name;
    WriteFile(path, bytes);
    return path;
  }

  // The tile files finished before the fault, as the clean conversion
  // writes them, and the log with their lines.
  void expectFinishedTilesKept(const fs::path& directory, std::size_t finished, bool logKept = true) {
    for (std::size_t i = 0; i < finished; ++i) {
      EXPECT_EQ(ReadFile(directory / kTileFiles[i]), Reference().at(kTileFiles[i])) << kTileFiles[i];
    }
    if (logKept) ExpectLogIsStartOf(ReadFile(directory / "FLT.LOG"), Reference().at("FLT.LOG"), finished);
  }
};

// The output directory already holds a directory under one of the names
// the conversion creates: that name cannot be created.
TEST_F(FaultTest, AnOutputNameThatCannotBeTakenStopsTheRunAndKeepsWhatCameBefore) {
  struct Obstacle {
    const char* name;
    std::size_t tilesBefore;  // tiles finished when the fault comes
  };
  addMap("mapflt.map", FaultFixture().bytes());
  for (const Obstacle& obstacle : {Obstacle{"FLTBA.DMF", 3}, Obstacle{"FLT.LOG", 0}}) {
    SCOPED_TRACE(obstacle.name);
    const fs::path out = root_ / "out";
    fs::remove_all(out);
    fs::create_directory(out);
    fs::create_directory(out / obstacle.name);

    const Outcome outcome = run("-o out maps/mapflt.map");
    EXPECT_EQ(outcome.status, 1);
    // After the progress lines of the finished tiles, the failure.
    EXPECT_TRUE(outcome.err.ends_with("\nmap2dmf-batch: maps/mapflt.map: Path/File access error\n") ||
                outcome.err == "map2dmf-batch: maps/mapflt.map: Path/File access error\n")
        << outcome.err;

    const bool logBlocked = std::string(obstacle.name) == "FLT.LOG";
    expectFinishedTilesKept(out, obstacle.tilesBefore, !logBlocked);
    std::vector<std::string> expectedNames(kTileFiles.begin(),
                                           kTileFiles.begin() + static_cast<std::ptrdiff_t>(obstacle.tilesBefore));
    expectedNames.push_back(obstacle.name);
    if (!logBlocked) expectedNames.push_back("FLT.LOG");
    std::sort(expectedNames.begin(), expectedNames.end());
    // Nothing else: no file left behind on its way to the name.
    EXPECT_EQ(FileNamesIn(out), expectedNames);
    EXPECT_TRUE(fs::is_empty(out / obstacle.name));
  }
}

// Output names that are links when the run begins: links to files
// elsewhere, to nothing, to a device, and other names of files with
// several, one of them the map being converted. Each name is replaced by
// the new file; nothing a link leads to is opened or written, and the map
// converts whole from its own bytes.
TEST_F(FaultTest, OutputNamesThatAreLinksAreReplacedAndWhatTheyLedToIsKept) {
  const fs::path map = addMap("mapflt.map", FaultFixture().bytes());
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directory(elsewhere);
  WriteFile(elsewhere / "passwd", {'r', 'o', 'o', 't'});
  WriteFile(elsewhere / "other", {'o', 't', 'h', 'e', 'r'});
  const fs::path out = root_ / "out";
  fs::create_symlink("../elsewhere/passwd", out / "FLTAA.DMF");
  fs::create_symlink("../elsewhere/new", out / "FLT.LOG");
  fs::create_hard_link(map, out / "FLTAB.DMF");
  fs::create_hard_link(elsewhere / "other", out / "FLTAC.DMF");
  fs::create_symlink("../maps/mapflt.map", out / "FLTBA.DMF");
  if (fs::exists("/dev/full")) fs::create_symlink("/dev/full", out / "FLTBB.DMF");

  const Outcome outcome = run("-o out maps/mapflt.map");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  std::vector<std::string> expectedNames = kTileFiles;
  expectedNames.push_back("FLT.LOG");
  std::sort(expectedNames.begin(), expectedNames.end());
  EXPECT_EQ(FileNamesIn(out), expectedNames);
  for (const std::string& name : expectedNames) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / name))) << name;
    EXPECT_EQ(fs::hard_link_count(out / name), 1u) << name;
  }
  expectFinishedTilesKept(out, kTileFiles.size());
  EXPECT_EQ(ReadFile(elsewhere / "passwd"), "root");
  EXPECT_EQ(ReadFile(elsewhere / "other"), "other");
  EXPECT_FALSE(fs::exists(elsewhere / "new"));
  const std::vector<std::uint8_t> original = FaultFixture().bytes();
  EXPECT_EQ(ReadFile(map), std::string(original.begin(), original.end()));
  EXPECT_EQ(fs::hard_link_count(map), 1u);
}

// A file-size limit (ulimit -f) is a full disk: the run ends with "Disk
// full" through its usual path rather than being killed by SIGXFSZ, and the
// file that reached the limit ends there. The first file to reach it is
// the tile in hand, or the log, which grows by a line per tile.
TEST_F(FaultTest, AFileSizeLimitEndsTheRunWithDiskFull) {
  const std::map<std::string, std::string>& reference = Reference();
  const std::string& log = reference.at("FLT.LOG");
  const std::string logHeading = log.substr(0, log.find("FLTaa.dmf"));
  std::size_t largestTile = 0;
  for (const std::string& tile : kTileFiles) largestTile = std::max(largestTile, reference.at(tile).size());
  struct Limit {
    const char* reaching;
    std::uint64_t bytes;
    std::size_t tilesFinished;
  };
  const Limit limits[] = {
      {"the first tile", reference.at("FLTAA.DMF").size() / 2, 0},
      {"the log, at the last tile's line", log.size() - 5, kTileFiles.size()},
  };
  ASSERT_GT(reference.at("FLTAA.DMF").size() / 2, logHeading.size());
  ASSERT_LT(largestTile, log.size() - 5);
  addMap("mapflt.map", FaultFixture().bytes());
  for (const Limit& limit : limits) {
    SCOPED_TRACE(limit.reaching);
    const fs::path out = root_ / "out";
    fs::remove_all(out);
    fs::create_directory(out);
    const Ended ended = runBatch({"-o", "out", "maps/mapflt.map"}, limit.bytes);
    EXPECT_EQ(ended.ending, "exit 1");
    EXPECT_TRUE(ended.err.ends_with("map2dmf-batch: maps/mapflt.map: Disk full\n")) << ended.err;

    for (std::size_t i = 0; i < limit.tilesFinished; ++i) {
      EXPECT_EQ(ReadFile(out / kTileFiles[i]), reference.at(kTileFiles[i])) << kTileFiles[i];
    }
    const std::string writtenLog = ReadFile(out / "FLT.LOG");
    if (limit.tilesFinished == 0) {
      EXPECT_EQ(ReadFile(out / "FLTAA.DMF"), reference.at("FLTAA.DMF").substr(0, limit.bytes));
      ExpectLogIsStartOf(writtenLog, log, 0);
    } else {
      EXPECT_EQ(writtenLog.size(), limit.bytes);
      ExpectLogIsStartOf(writtenLog.substr(0, writtenLog.rfind("\r\n") + 2), log, limit.tilesFinished - 1);
    }
  }
}

TEST_F(FaultTest, TheDiskFillingInMidTileCutsThatTileWhereTheDiskFilled) {
  const std::map<std::string, std::string>& reference = Reference();
  const std::vector<std::string> log = SplitLines(reference.at("FLT.LOG"));
  // The log's two heading lines, tiles aa and ab with their log lines, and
  // half of tile ac.
  const std::uint64_t budget = log[0].size() + log[1].size() + 4 + reference.at("FLTAA.DMF").size() + log[2].size() +
                               2 + reference.at("FLTAB.DMF").size() + log[3].size() + 2 +
                               reference.at("FLTAC.DMF").size() / 2;
  MemoryFileSystem files;
  files.addFile("MAPFLT.MAP", FaultFixture().bytes());
  files.failWritesAfter(budget);
  NullConsole console;
  FixedClock clock({22, 12, 2026}, {12, 0, 0, 0});
  PenCarry pen;
  try {
    ConvertMap(kSelection, console, files, clock, pen);
    ADD_FAILURE() << "the conversion went on past a full disk";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "Disk full");
  }
  EXPECT_EQ(files.openFileCount(), 0);
  EXPECT_EQ(files.fileNames(),
            (std::vector<std::string>{"FLT.LOG", "FLTAA.DMF", "FLTAB.DMF", "FLTAC.DMF", "MAPFLT.MAP"}));
  EXPECT_EQ(files.contents("FLTAA.DMF"), reference.at("FLTAA.DMF"));
  EXPECT_EQ(files.contents("FLTAB.DMF"), reference.at("FLTAB.DMF"));
  EXPECT_EQ(files.contents("FLTAC.DMF"), reference.at("FLTAC.DMF").substr(0, reference.at("FLTAC.DMF").size() / 2));
  EXPECT_EQ(files.contents("FLT.LOG"), log[0] + "\r\n" + log[1] + "\r\n" + log[2] + "\r\n" + log[3] + "\r\n");
}

// A real disk of its own for the output directory: a tiny memory disk
// mounted in a mount namespace of the test's own, where the machine allows
// that. The run's files are copied out before the disk goes.
struct DiskRun {
  bool mounted = false;
  int status = -1;
  std::string err;
};

const char* const kNoMemoryDisk =
    "cannot mount a memory disk here (needs unshare of util-linux, mount namespaces and tmpfs)";

DiskRun RunOnMemoryDisk(const fs::path& root, const fs::path& executable, const std::string& mountOptions) {
  DiskRun run;
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0) return run;
  const fs::path disk = root / "out";
  fs::create_directory(root / "saved");
  const fs::path err = root / "stderr.txt";
  const std::string script = "mount -t tmpfs -o " + mountOptions + " tmpfs '" + disk.string() + "' || exit 99; cd '" +
                             root.string() + "'; '" + executable.string() + "' -o out maps/mapflt.map >/dev/null 2>'" +
                             err.string() + "' </dev/null; status=\\$?; cp -a out/. saved/; exit \\$status";
  const int raw = std::system(("unshare -rm sh -c \"" + script + "\"").c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.mounted = run.status != 99;
  run.err = ReadFile(err);
  return run;
}

// Every tile finished before the disk filled is kept whole, the log keeps
// its line for each of them, and the tile in hand ends where the disk
// filled.
TEST_F(FaultTest, ARealDiskFillingUpKeepsTheLogAndTheFinishedTiles) {
  addMap("mapflt.map", FaultFixture().bytes());
  // Eight pages: the log and a few tile files fit, the rest do not.
  const DiskRun run = RunOnMemoryDisk(root_, executable_, "size=32k");
  if (!run.mounted) return SkipOrFailWithoutTool(kNoMemoryDisk);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.ends_with("map2dmf-batch: maps/mapflt.map: Disk full\n")) << run.err;

  const fs::path saved = root_ / "saved";
  const std::size_t finished = SplitLines(ReadFile(saved / "FLT.LOG")).size() - 2;
  ASSERT_GT(finished, 0u);
  ASSERT_LT(finished, kTileFiles.size());
  expectFinishedTilesKept(saved, finished);
  const std::string cut = ReadFile(saved / kTileFiles[finished]);
  const std::string& whole = Reference().at(kTileFiles[finished]);
  EXPECT_LT(cut.size(), whole.size());
  EXPECT_EQ(cut, whole.substr(0, cut.size()));
}

// A disk with room for bytes but with no inode left for another file: the
// file that cannot be created ends the run with "Too many files".
TEST_F(FaultTest, ADiskWithoutRoomForAnotherFileGivesTooManyFiles) {
  addMap("mapflt.map", FaultFixture().bytes());
  // Five inodes: the disk's root, the log and three tiles.
  const DiskRun run = RunOnMemoryDisk(root_, executable_, "size=1m,nr_inodes=5");
  if (!run.mounted) return SkipOrFailWithoutTool(kNoMemoryDisk);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.ends_with("\nmap2dmf-batch: maps/mapflt.map: Too many files\n")) << run.err;
  const fs::path saved = root_ / "saved";
  expectFinishedTilesKept(saved, 3);
  EXPECT_EQ(FileNamesIn(saved), (std::vector<std::string>{"FLT.LOG", "FLTAA.DMF", "FLTAB.DMF", "FLTAC.DMF"}));
}

// Two runs into one directory whose maps share a base name (mapflt.map and
// xyzflt.map both make FLT.LOG and FLTAA.DMF ...). The first holds its
// files, here stopped at its first progress line; the second fails with
// "Permission denied" before it writes anything, a run writing other names
// into the same directory meanwhile succeeds, and the first completes
// with every file as a run alone writes it.
TEST_F(FaultTest, TheSecondRunToAFileNameIsRefusedAndTheFirstCompletesIntact) {
  addMap("mapflt.map", FaultFixture().bytes());
  addMap("xyzflt.map", Midwest().bytes());
  addMap("mapoth.map", Midwest().bytes());
  const fs::path out = root_ / "out";
  FullPipe err;
  const pid_t first = startBatch({"-o", "out", "maps/mapflt.map"}, -1, err.writeEnd());
  err.closeWriteEnd();
  ASSERT_TRUE(Eventually([&] { return ReadFile(out / "FLT.LOG").find("FLTaa.dmf") != std::string::npos; }));

  std::map<std::string, std::string> before;
  for (const std::string& name : FileNamesIn(out)) before[name] = ReadFile(out / name);
  const Outcome second = run("-o out maps/xyzflt.map");
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "map2dmf-batch: maps/xyzflt.map: Permission denied\n");
  std::map<std::string, std::string> after;
  for (const std::string& name : FileNamesIn(out)) after[name] = ReadFile(out / name);
  EXPECT_TRUE(after == before) << "the second run changed the directory";

  const Outcome other = run("-o out maps/mapoth.map");
  EXPECT_EQ(other.status, 0) << other.err;

  EXPECT_NE(err.drain().find("mapflt.map: tile 15/15"), std::string::npos);
  EXPECT_EQ(WaitForEnding(first), "exit 0");
  expectFinishedTilesKept(out, kTileFiles.size());
  EXPECT_TRUE(fs::exists(out / "OTH.LOG"));
  EXPECT_EQ(FileNamesIn(out).size(), 2 * (kTileFiles.size() + 1));
}

// A map cut short between two tiles, by another program while the map is
// being converted: every tile is made from the map as it stands when the
// tile begins, though the map is small enough to be read at one go.
TEST_F(FaultTest, AMapCutShortBetweenTwoTilesConvertsTheLaterTilesFromWhatIsLeft) {
  // Cuts the map down to its header at the key that ends the first tile
  // (the first key is the one after the map summary).
  class CuttingConsole : public NullConsole {
   public:
    explicit CuttingConsole(MemoryFileSystem& files) : files_(files) {}
    std::string pollKey() override {
      if (++keys_ == 2) {
        const std::vector<std::uint8_t> whole = files_.bytes("MAPFLT.MAP");
        files_.rewriteFile("MAPFLT.MAP", std::span(whole).first(256));
      }
      return NullConsole::pollKey();
    }

   private:
    MemoryFileSystem& files_;
    int keys_ = 0;
  };
  MemoryFileSystem files;
  files.addFile("MAPFLT.MAP", FaultFixture().bytes());
  CuttingConsole console(files);
  FixedClock clock({22, 12, 2026}, {12, 0, 0, 0});
  PenCarry pen;
  ConvertMap(kSelection, console, files, clock, pen);

  EXPECT_EQ(files.contents("FLTAA.DMF"), Reference().at("FLTAA.DMF"));
  for (std::size_t i = 1; i < kTileFiles.size(); ++i) {
    // The header block and the end of the vectors: nothing of the map.
    const std::vector<std::string> lines = SplitLines(files.contents(kTileFiles[i]));
    std::vector<std::string> expected = SplitLines(Reference().at(kTileFiles[i]));
    expected.resize(8);
    expected.push_back("   0,  -1");
    EXPECT_EQ(lines, expected) << kTileFiles[i];
  }
}

// A map file that cannot be opened or read ends the run before anything is
// written.
TEST_F(FaultTest, AMapThatCannotBeOpenedOrReadWritesNothing) {
  struct Case {
    const char* fault;
    const char* message;
  };
  for (const Case& c : {Case{"open", "Path/File access error"}, Case{"read", "Device I/O error"}}) {
    SCOPED_TRACE(std::string(c.fault) + ": " + c.message);
    MemoryFileSystem files;
    files.addFile("MAPFLT.MAP", FaultFixture().bytes());
    if (std::string(c.fault) == "open") {
      files.failOpen("MAPFLT.MAP", c.message);
    } else {
      files.failReads("MAPFLT.MAP", c.message);
    }
    NullConsole console;
    FixedClock clock({}, {});
    PenCarry pen;
    try {
      ConvertMap(kSelection, console, files, clock, pen);
      ADD_FAILURE() << "the conversion did not fail";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), c.message);
    }
    EXPECT_EQ(files.openFileCount(), 0);
    EXPECT_EQ(files.fileNames(), std::vector<std::string>{"MAPFLT.MAP"});
  }
}

// A map its user may not read: the run ends before it writes anything.
// Run as a user whom the permissions bind, on a copy of the program that
// user can reach wherever the build tree is.
TEST_F(FaultTest, AnUnreadableMapFileWritesNothing) {
  const fs::path map = addMap("mapflt.map", FaultFixture().bytes());
  fs::permissions(map, fs::perms::none);
  for (const fs::path& directory : {root_, root_ / "maps", root_ / "out"}) fs::permissions(directory, fs::perms::all);
  const fs::path program = root_ / executable_.filename();
  fs::copy_file(executable_, program);
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  executable_ = program;
  const std::optional<std::string> said = RunAsUnprivilegedUser([&] {
    const Outcome outcome = run("-o out maps/mapflt.map");
    return "exit " + std::to_string(outcome.status) + ": " + outcome.err;
  });
  if (!said) return SkipOrFailWithoutTool("cannot run as the unprivileged user nobody");
  EXPECT_EQ(*said, "exit 1: map2dmf-batch: maps/mapflt.map: Path/File access error\n");
  EXPECT_TRUE(fs::is_empty(root_ / "out"));
}

// Changes into a directory for the life of the scope, as the interactive
// program works in the directory typed at start-up.
class InDirectory {
 public:
  explicit InDirectory(const fs::path& directory) : previous_(fs::current_path()) { fs::current_path(directory); }
  ~InDirectory() { fs::current_path(previous_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  fs::path previous_;
};

std::optional<Failure> ConvertOnHost(PosixFileSystem& files, const std::string& selection) {
  NullConsole console;
  FixedClock clock({22, 12, 2026}, {12, 0, 0, 0});
  PenCarry pen;
  try {
    ConvertMap(selection, console, files, clock, pen);
  } catch (const Failure& failure) {
    return failure;
  }
  return std::nullopt;
}

TEST_F(FaultTest, AMapDeletedAfterTheListingIsCreatedEmptyAndConvertsAsAnAllZeroHeader) {
  addMap("mapgone.map", FaultFixture().bytes());
  const InDirectory inMaps(root_ / "maps");
  PosixFileSystem files;
  const std::vector<DirectoryEntry> listing = files.listMaps();
  ASSERT_EQ(listing.size(), 1u);
  ASSERT_EQ(listing[0].entry, "MAPGONE .MAP");
  fs::remove("mapgone.map");

  const std::optional<Failure> failure = ConvertOnHost(files, listing[0].entry);
  ASSERT_FALSE(failure) << failure->message();
  EXPECT_EQ(fs::file_size("MAPGONE.MAP"), 0u);

  // The same as converting an empty map: 90 N, 180 W, five tiles of one
  // column, no points and no labels.
  MemoryFileSystem memory;
  memory.addFile("MAPGONE.MAP", std::string_view());
  NullConsole console;
  FixedClock clock({22, 12, 2026}, {12, 0, 0, 0});
  PenCarry pen;
  ConvertMap(listing[0].entry, console, memory, clock, pen);
  EXPECT_EQ(FileNamesIn("."), memory.fileNames());
  for (const std::string& name : memory.fileNames()) {
    EXPECT_EQ(ReadFile(name), memory.contents(name)) << name;
  }
  EXPECT_EQ(SplitLines(ReadFile("GONE.LOG")).size(), 7u);
}

TEST_F(FaultTest, AMapThatIsADirectoryIsRefused) {
  fs::create_directories(root_ / "maps" / "mapdir.map");
  {
    const InDirectory inMaps(root_ / "maps");
    PosixFileSystem files;
    const std::vector<DirectoryEntry> listing = files.listMaps();
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_TRUE(listing[0].isDirectory);
    const std::optional<Failure> failure = ConvertOnHost(files, listing[0].entry);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "Path/File access error");
    EXPECT_EQ(FileNamesIn("."), std::vector<std::string>{"mapdir.map"});
  }
  // The batch front end takes a directory for the maps in it, and this
  // one holds none.
  const Outcome outcome = run("-o out maps/mapdir.map");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.err.find("no map file (*.map) in the folder maps/mapdir.map"), std::string::npos) << outcome.err;
  EXPECT_TRUE(fs::is_empty(root_ / "out"));
}

// Bytes missing from the end of the file read as zero bytes: the file
// converts as the same file with its missing bytes present and zero.
TEST_F(FaultTest, AMapShorterThanItsHeaderClaimsConvertsAsIfZeroFilled) {
  MapBuilder map = FaultFixture();
  const std::vector<std::uint8_t> whole =
      map.pointCount(map.pointRecordCount() + 40).labelField(map.labelRecordCount() + 30).bytes();
  // The file ends in the middle of a point record of the last polyline.
  const std::size_t cut = 256 + 10 * static_cast<std::size_t>(map.pointRecordCount() - 3) + 4;
  addMap("mapflt.map", std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
  std::vector<std::uint8_t> padded(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
  padded.resize(256 + 10 * static_cast<std::size_t>(map.pointRecordCount() + 40) +
                    44 * static_cast<std::size_t>(map.labelRecordCount() + 30),
                0);
  addMap("mapflt.map", padded, "padded");
  fs::create_directory(root_ / "out-padded");

  const Outcome cutRun = run("-o out maps/mapflt.map");
  ASSERT_EQ(cutRun.status, 0) << cutRun.err;
  const Outcome paddedRun = run("-o out-padded padded/mapflt.map");
  ASSERT_EQ(paddedRun.status, 0) << paddedRun.err;

  EXPECT_EQ(FileNamesIn(root_ / "out"), FileNamesIn(root_ / "out-padded"));
  for (const std::string& name : kTileFiles) {
    EXPECT_EQ(ReadFile(root_ / "out" / name), ReadFile(root_ / "out-padded" / name)) << name;
  }
  // The points before the cut are all there: the last polyline, in tile
  // ec, keeps all but its last three points; no label is left.
  const std::vector<std::string> full = SplitLines(Reference().at("FLTEC.DMF"));
  std::vector<std::string> expected(full.begin(), full.begin() + 8 + 2 + 9);
  expected.push_back("   0,  -1");
  EXPECT_EQ(SplitLines(ReadFile(root_ / "out" / "FLTEC.DMF")), expected);
}

// A 1 KiB file whose header claims far more records than it holds finishes,
// with the output of the same bytes under the counts that the passes
// really read. With 2147483647 points the points' bound wraps around to
// below the first record, so every record is read as a counted label;
// with 214748339 it does not, and every record is a point record.
TEST_F(FaultTest, HugeCountsInATinyFileFinish) {
  MapBuilder map = Midwest();
  for (int band = 0; band < 5; ++band) {
    std::vector<MapPoint> points;
    for (int i = 0; i < 15; ++i) points.push_back(MapPointAt(42.5 - band + 0.01 * i, 88.5 - 0.05 * i));
    map.polyline(static_cast<std::uint8_t>(2 + band), points);
  }
  map.point(0, MapUnitsX(88.0), MapUnitsY(42.0)).trailingBytes("TRAILING");
  ASSERT_EQ(map.bytes().size(), 1024u);
  struct Claim {
    std::int32_t points, labels;  // as the header claims them
    std::int32_t pointsRead, labelsRead;
  };
  // 768 bytes after the header: 76 point records and 8 bytes, or 17 label
  // records and 20 bytes.
  for (const Claim& claim : {Claim{2147483647, 65535, 0, 18}, Claim{214748339, 65535, 77, 0}}) {
    SCOPED_TRACE(std::to_string(claim.points) + " points");
    fs::remove_all(root_ / "out");
    fs::remove_all(root_ / "out-true");
    fs::create_directory(root_ / "out");
    fs::create_directory(root_ / "out-true");
    addMap("mapflt.map", map.pointCount(claim.points).labelField(claim.labels).bytes());
    addMap("mapflt.map", map.pointCount(claim.pointsRead).labelField(claim.labelsRead).bytes(), "true-counts");

    const Outcome huge = run("-o out maps/mapflt.map");
    ASSERT_EQ(huge.status, 0) << huge.err;
    const Outcome honest = run("-o out-true true-counts/mapflt.map");
    ASSERT_EQ(honest.status, 0) << honest.err;
    ASSERT_EQ(FileNamesIn(root_ / "out").size(), 16u);
    EXPECT_EQ(FileNamesIn(root_ / "out"), FileNamesIn(root_ / "out-true"));
    for (const std::string& name : kTileFiles) {
      EXPECT_EQ(ReadFile(root_ / "out" / name), ReadFile(root_ / "out-true" / name)) << name;
    }
    const std::vector<std::string> log = SplitLines(ReadFile(root_ / "out" / "FLT.LOG"));
    const std::vector<std::string> honestLog = SplitLines(ReadFile(root_ / "out-true" / "FLT.LOG"));
    EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()),
              std::vector<std::string>(honestLog.begin() + 1, honestLog.end()));
  }
  // Read as points, the first band's polyline and the point after the
  // last polyline land in tile aa.
  EXPECT_EQ(SplitLines(ReadFile(root_ / "out" / "FLT.LOG"))[2].substr(0, 21), "FLTaa.dmf    16     0");
}

}  // namespace
}  // namespace map2dmf
