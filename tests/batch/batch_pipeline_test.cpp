// The batch front end converting several maps at once, each in one sweep,
// held to the same run converting one map after another, tile by tile:
// the same files, the same output, the same exit status, on random runs of
// random maps (names shared, maps that are other maps' files, failures);
// and after a disk that fills or the break key, files that a run of one
// map after another leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_conversion.h"
#include "common/exit_status.h"
#include "common/failure.h"
#include "common/stop_token.h"
#include "mapbuild/map_builder.h"
#include "platform/dos_names.h"
#include "platform/fixed_clock.h"
#include "platform/forwarding_file_system.h"
#include "platform/memory_file_system.h"
#include "support/random_maps.h"
#include "support/serialized_file_system.h"

namespace map2dmf {
namespace {

using Files = std::map<std::string, std::string>;  // the output directory: name -> bytes

constexpr const char* kMaps = "C:\\MAPS\\";
constexpr const char* kOut = "C:\\OUT";

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
  Files files;
};

// The drive as a run finds it: the maps, and files of some of the names
// the run writes from before.
struct Drive {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> maps;  // path -> bytes, in command-line order
  Files before;

  void prepare(MemoryFileSystem& files) const {
    files.addDirectory(kMaps);
    files.addDirectory(kOut);
    for (const auto& [path, bytes] : maps) files.addFile(path, bytes);
    for (const auto& [name, bytes] : before) files.addFile(std::string(kOut) + "\\" + name, bytes);
  }
};

Files OutputsOf(MemoryFileSystem& files) {
  files.changeDirectory(kOut);
  Files outputs;
  for (const std::string& name : files.fileNames()) outputs[name] = files.contents(name);
  files.changeDirectory("C:\\");
  return outputs;
}

BatchOptions OptionsFor(const Drive& drive, bool tileByTile, int jobs, std::size_t mapCount) {
  BatchOptions options;
  options.outputDirectory = kOut;
  options.tileByTile = tileByTile;
  options.jobs = jobs;
  for (std::size_t i = 0; i < mapCount; ++i) options.maps.push_back(drive.maps[i].first);
  return options;
}

// The run through host, a file system over files (the drive, prepared by
// the caller) that may watch or change what the run does there; stop is
// the run's.
RunResult RunThrough(FileSystem& host, MemoryFileSystem& files, const BatchOptions& options, StopToken stop = {}) {
  FixedClock clock({24, 12, 2026}, {10, 30, 0, 0});
  std::ostringstream out;
  std::ostringstream err;
  RunResult run;
  run.status = RunBatch(options, host, clock, {out, err, false}, stop);
  run.out = out.str();
  run.err = err.str();
  run.files = OutputsOf(files);
  return run;
}

// The run, on a drive prepared by the caller (faults set).
RunResult RunOn(MemoryFileSystem& files, const BatchOptions& options) {
  SerializedFileSystem host(files);
  return RunThrough(host, files, options);
}

RunResult RunFresh(const Drive& drive, bool tileByTile, int jobs) {
  MemoryFileSystem files;
  drive.prepare(files);
  return RunOn(files, OptionsFor(drive, tileByTile, jobs, drive.maps.size()));
}

// Map names whose base names meet: MAPAB.MAP and XYZAB.MAP write the same
// files; and now and then a map that is an earlier map's tile file.
std::string NameFor(RandomMaps& random, const std::vector<std::string>& earlier) {
  if (!earlier.empty() && random.chance(10)) {
    const std::string& base =
        earlier[static_cast<std::size_t>(random.between(0, static_cast<std::int64_t>(earlier.size()) - 1))];
    return std::string(kOut) + "\\" + base + "AA.DMF";
  }
  static const char* const kBases[] = {"AB", "CD", "EF"};
  static const char* const kPrefixes[] = {"MAP", "XYZ"};
  return std::string(kMaps) + kPrefixes[random.between(0, 1)] + kBases[random.between(0, 2)] + ".MAP";
}

// A map named as an earlier map's file must be there when the run
// begins, as the batch front end's argument check demands: its bytes are
// the old file's until the earlier map replaces it.
void MakeNamedOutputsExist(Drive& drive) {
  for (auto& [path, bytes] : drive.maps) {
    if (!path.starts_with(kOut)) continue;
    const std::string name = path.substr(std::string(kOut).size() + 1);
    if (!drive.before.count(name)) drive.before[name] = "not yet converted\r\n";
  }
}

// One to six random maps (names shared, maps that are other maps' files),
// now and then an old file of a name the run writes, and every file a map
// is named as.
Drive RandomDrive(RandomMaps& random) {
  Drive drive;
  std::vector<std::string> bases;
  std::set<std::string> used;
  for (std::int64_t count = random.between(1, 6); count > 0; --count) {
    const std::string name = NameFor(random, bases);
    if (name.starts_with(kOut)) {
      drive.maps.emplace_back(name, std::vector<std::uint8_t>{});  // written by the run, not before it
      continue;
    }
    if (!used.insert(name).second) continue;
    drive.maps.emplace_back(name, random.map().bytes());
    bases.push_back(name.substr(name.size() - 6, 2));
  }
  if (random.chance(40)) drive.before["AB.LOG"] = "an old log\r\n";
  if (random.chance(40)) drive.before["CDBA.DMF"] = "an old tile\r\n";
  MakeNamedOutputsExist(drive);
  return drive;
}

void ExpectSameRun(const RunResult& actual, const RunResult& expected, const std::string& what) {
  EXPECT_EQ(actual.status, expected.status) << what;
  EXPECT_EQ(actual.out, expected.out) << what;
  EXPECT_EQ(actual.err, expected.err) << what;
  ASSERT_EQ(actual.files.size(), expected.files.size()) << what;
  for (const auto& [name, bytes] : expected.files) {
    const auto found = actual.files.find(name);
    ASSERT_NE(found, actual.files.end()) << what << " " << name;
    ASSERT_EQ(found->second, bytes) << what << " " << name;
  }
}

TEST(BatchPipeline, RandomRunsWriteWhatOneMapAfterAnotherWrites) {
  RandomMaps random(2412);
  int failedRuns = 0;
  for (int i = 0; i < 400; ++i) {
    const Drive drive = RandomDrive(random);
    const RunResult expected = RunFresh(drive, true, 1);
    if (expected.status != kExitSuccess) ++failedRuns;
    for (const int jobs : {1, 4}) {
      ExpectSameRun(RunFresh(drive, false, jobs), expected, "run " + std::to_string(i) + " -j " + std::to_string(jobs));
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_GT(failedRuns, 10);  // overflows stop some runs
}

// A name that cannot be created stops the run at that map, whichever map
// it belongs to, as it stops one map after another.
TEST(BatchPipeline, ANameThatCannotBeCreatedStopsTheRunThere) {
  RandomMaps random(77);
  for (int i = 0; i < 60; ++i) {
    Drive drive;
    for (const char* name : {"MAPAB.MAP", "MAPCD.MAP", "MAPEF.MAP"}) {
      MapBuilder map;
      map.edges(1'980'000, 2'195'205, 1'476'000, 1'656'000)
          .polyline(3, {{2'000'000, 1'480'000}, {2'100'000, 1'600'000}, {2'150'000, 1'640'000}});
      drive.maps.emplace_back(std::string(kMaps) + name, map.bytes());
    }
    static const char* const kNames[] = {"AB.LOG", "ABAA.DMF", "CDBB.DMF", "CDEC.DMF", "EF.LOG", "EFCA.DMF"};
    const std::string blocked = std::string(kOut) + "\\" + kNames[random.between(0, 5)];
    const auto run = [&](bool tileByTile, int jobs) {
      MemoryFileSystem files;
      drive.prepare(files);
      files.failCreate(blocked, "Path/File access error");
      return RunOn(files, OptionsFor(drive, tileByTile, jobs, drive.maps.size()));
    };
    const RunResult expected = run(true, 1);
    ASSERT_EQ(expected.status, kExitFailure);
    ExpectSameRun(run(false, 4), expected, blocked);
  }
}

// A host whose files hold their names as a real one's do: a name whose
// staged file is published is refused to createFile until that file goes.
// One name becomes unusable once the map's files are staged (a directory
// made there, say): publishing a file under it, or creating one, fails.
class HoldingNames final : public ForwardingFileSystem {
 public:
  HoldingNames(FileSystem& inner, std::string refusedAtPublish)
      : ForwardingFileSystem(inner), refusedAtPublish_(std::move(refusedAtPublish)) {}

  std::unique_ptr<OutputFile> createFile(const std::string& name) override {
    if (held_.count(UpperCase(name)) != 0) throw Failure("Permission denied");
    if (UpperCase(name).ends_with(refusedAtPublish_)) throw Failure("Path/File access error");
    return inner().createFile(name);
  }
  bool canStageFiles() const override { return inner().canStageFiles(); }
  std::unique_ptr<StagedFile> createStagedFile(const std::string& name) override {
    return std::make_unique<Staged>(*this, UpperCase(name), inner().createStagedFile(name));
  }

 private:
  class Staged final : public StagedFile {
   public:
    Staged(HoldingNames& host, std::string name, std::unique_ptr<StagedFile> inner)
        : host_(host), name_(std::move(name)), inner_(std::move(inner)) {}
    ~Staged() override {
      if (holding_) host_.held_.erase(name_);
    }
    void write(std::string_view bytes) override { inner_->write(bytes); }
    void flush() override { inner_->flush(); }
    void close() override { inner_->close(); }
    void publish() override {
      if (name_.ends_with(host_.refusedAtPublish_)) throw Failure("Path/File access error");
      inner_->publish();
      holding_ = host_.held_.insert(name_).second;
    }

   private:
    HoldingNames& host_;
    std::string name_;
    std::unique_ptr<StagedFile> inner_;
    bool holding_ = false;
  };

  std::string refusedAtPublish_;
  std::set<std::string> held_;
};

// A file that cannot take its name when the map's files are published
// fails the map where one map after another fails: at that tile, with its
// own message; the map's files published before it do not stand in the way
// of converting it again.
TEST(BatchPipeline, ANameRefusedAtPublishingFailsAtItsOwnTile) {
  Drive drive;
  for (const char* name : {"MAPAB.MAP", "MAPCD.MAP"}) {
    MapBuilder map;
    map.edges(1'980'000, 2'195'205, 1'476'000, 1'656'000)
        .polyline(3, {{2'000'000, 1'480'000}, {2'100'000, 1'600'000}, {2'150'000, 1'640'000}});
    drive.maps.emplace_back(std::string(kMaps) + name, map.bytes());
  }
  for (const char* refused : {"CDBB.DMF", "CDAA.DMF", "ABEC.DMF"}) {
    MemoryFileSystem expectedFiles;
    drive.prepare(expectedFiles);
    expectedFiles.failCreate(std::string(kOut) + "\\" + refused, "Path/File access error");
    const RunResult expected = RunOn(expectedFiles, OptionsFor(drive, true, 1, drive.maps.size()));
    ASSERT_EQ(expected.status, kExitFailure);

    MemoryFileSystem files;
    drive.prepare(files);
    SerializedFileSystem serialized(files);
    HoldingNames host(serialized, refused);
    ExpectSameRun(RunThrough(host, files, OptionsFor(drive, false, 2, drive.maps.size())), expected, refused);
  }
}

// Every write of a run of one map after another, in order, so that the
// files it leaves on a disk that fills after any number of bytes can be
// told.
class WriteLog final : public ForwardingFileSystem {
 public:
  struct Event {
    std::string name;
    std::string bytes;  // empty: the file is created (emptied)
    bool create = false;
  };

  using ForwardingFileSystem::ForwardingFileSystem;

  std::unique_ptr<OutputFile> createFile(const std::string& name) override {
    const std::string file = UpperCase(name.substr(name.find_last_of("\\/") + 1));
    events.push_back({file, {}, true});
    return std::make_unique<Logged>(*this, file, inner().createFile(name));
  }

  // The output directory after the first `budget` bytes: a write that does
  // not fit stores what fits, and nothing is written after it.
  Files after(const Files& before, std::uint64_t budget) const {
    Files files = before;
    for (const Event& event : events) {
      if (event.create) {
        files[event.name].clear();
        continue;
      }
      const std::uint64_t stored = std::min<std::uint64_t>(budget, event.bytes.size());
      files[event.name] += event.bytes.substr(0, stored);
      budget -= stored;
      if (stored < event.bytes.size()) break;
    }
    return files;
  }

  std::uint64_t total() const {
    std::uint64_t bytes = 0;
    for (const Event& event : events) bytes += event.bytes.size();
    return bytes;
  }

  // Whether some budget leaves exactly these files: the budgets to try are
  // where each write would have been cut to give its file's length there.
  bool leavesOnSomeDisk(const Files& before, const Files& left) const {
    if (after(before, total()) == left) return true;
    Files files = before;
    std::uint64_t stored = 0;
    for (const Event& event : events) {
      if (event.create) {
        files[event.name].clear();
        continue;
      }
      const auto found = left.find(event.name);
      const std::size_t have = files[event.name].size();
      if (found != left.end() && found->second.size() >= have && found->second.size() - have <= event.bytes.size() &&
          after(before, stored + (found->second.size() - have)) == left) {
        return true;
      }
      files[event.name] += event.bytes;
      stored += event.bytes.size();
    }
    return false;
  }

  std::vector<Event> events;

 private:
  class Logged final : public OutputFile {
   public:
    Logged(WriteLog& log, std::string name, std::unique_ptr<OutputFile> inner)
        : log_(log), name_(std::move(name)), inner_(std::move(inner)) {}
    void write(std::string_view bytes) override {
      log_.events.push_back({name_, std::string(bytes), false});
      inner_->write(bytes);
    }
    void flush() override { inner_->flush(); }
    void close() override { inner_->close(); }

   private:
    WriteLog& log_;
    std::string name_;
    std::unique_ptr<OutputFile> inner_;
  };
};

// Whatever each map's staged files take of the disk, a disk that fills
// leaves what one map after another leaves on some disk: every map before
// the failing one whole, the failing one as far as its bytes went, and
// nothing of the maps after it.
TEST(BatchPipeline, ADiskThatFillsLeavesWhatOneMapAfterAnotherLeaves) {
  RandomMaps random(9000);
  int filled = 0;
  for (int i = 0; i < 150; ++i) {
    const Drive drive = RandomDrive(random);
    MemoryFileSystem reference;
    drive.prepare(reference);
    WriteLog log(reference);
    if (RunThrough(log, reference, OptionsFor(drive, true, 1, drive.maps.size())).status != kExitSuccess) continue;
    MemoryFileSystem files;
    drive.prepare(files);
    files.failWritesAfter(static_cast<std::uint64_t>(random.between(0, static_cast<std::int64_t>(log.total()))));
    const RunResult run = RunOn(files, OptionsFor(drive, false, 4, drive.maps.size()));
    if (run.status == kExitSuccess) continue;
    ASSERT_EQ(run.status, kExitFailure) << run.err;
    ASSERT_TRUE(run.err.ends_with(": Disk full\n")) << run.err;
    ++filled;
    EXPECT_TRUE(log.leavesOnSomeDisk(drive.before, run.files))
        << "run " << i << ": no disk of any size gives these files";
  }
  EXPECT_GT(filled, 50);
}

// The break key during a run: the maps before the one in hand are whole,
// nothing of it or of any map after it is written.
class InterruptOnCreating final : public ForwardingFileSystem {
 public:
  InterruptOnCreating(FileSystem& inner, std::string name, StopSource& stop)
      : ForwardingFileSystem(inner), name_(std::move(name)), stop_(stop) {}

  std::unique_ptr<OutputFile> createFile(const std::string& name) override {
    interruptFor(name);
    return inner().createFile(name);
  }
  bool canStageFiles() const override { return inner().canStageFiles(); }
  std::unique_ptr<StagedFile> createStagedFile(const std::string& name) override {
    interruptFor(name);
    return inner().createStagedFile(name);
  }

 private:
  void interruptFor(const std::string& name) {
    if (name.ends_with(name_)) stop_.requestStop();
  }

  std::string name_;
  StopSource& stop_;
};

TEST(BatchPipeline, TheBreakKeyLeavesTheMapsBeforeWhole) {
  Drive drive;
  for (const char* name : {"MAPAB.MAP", "MAPCD.MAP", "MAPEF.MAP", "MAPGH.MAP"}) {
    MapBuilder map;
    map.edges(1'980'000, 2'195'205, 1'476'000, 1'656'000).polyline(5, {{2'000'000, 1'480'000}, {2'010'000, 1'490'000}});
    drive.maps.emplace_back(std::string(kMaps) + name, map.bytes());
  }
  drive.before["EF.LOG"] = "old\r\n";
  // The states of one map after another: after none, one, two ... maps.
  std::vector<Files> whole;
  for (std::size_t count = 0; count <= drive.maps.size(); ++count) {
    MemoryFileSystem files;
    drive.prepare(files);
    whole.push_back(RunOn(files, OptionsFor(drive, true, 1, count)).files);
  }
  for (const char* trigger : {"AB.log", "CDba.dmf", "EF.log", "GHec.dmf"}) {
    for (const int jobs : {1, 4}) {
      MemoryFileSystem files;
      drive.prepare(files);
      SerializedFileSystem host(files);
      StopSource stop;
      InterruptOnCreating interrupting(host, trigger, stop);
      const RunResult run =
          RunThrough(interrupting, files, OptionsFor(drive, false, jobs, drive.maps.size()), stop.token());
      EXPECT_EQ(run.status, kExitInterrupted) << trigger;
      EXPECT_TRUE(run.err.ends_with(": interrupted\n")) << run.err;
      EXPECT_NE(std::find(whole.begin(), whole.end(), run.files), whole.end()) << trigger << " -j " << jobs;
    }
  }
}

}  // namespace
}  // namespace map2dmf
