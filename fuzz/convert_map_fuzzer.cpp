// Arbitrary bytes as a winAPRS map, converted whole: summary, log and every
// tile, into memory, with a console that answers every key wait at once.
// A conversion may end in success or in the program's "Overflow", nothing
// else; every file is closed either way. The same map is then converted
// again onto a disk that fills after a number of bytes taken from the
// map's ignored header bytes: that run may also end in "Disk full", and
// every file it leaves must be the first run's file or the start of it.
// Last, the batch front end's one sweep over all tiles must write exactly
// the files of the first run, or fail as it failed.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "common/failure.h"
#include "console/null_console.h"
#include "convert/map_conversion.h"
#include "convert/map_sweep.h"
#include "fuzz_check.h"
#include "platform/fixed_clock.h"
#include "platform/memory_file_system.h"

namespace map2dmf {
namespace {

const std::string kSelection = "MAPFZ   .MAP";
const std::string kMapName = "MAPFZ.MAP";

// Header bytes the reader ignores steer the run: the pen left by an
// earlier map, and where the disk fills.
constexpr std::size_t kPenByte = 255;
constexpr std::size_t kDiskLimitBytes = 252;

constexpr std::uint64_t kMostTiles = 20;
constexpr std::uint64_t kReadAhead = 64 * 1024;

class TileCounter : public MapObserver {
 public:
  void mapOpened(const SourceHeader&, const MapSummary&, int tileCount) override { expected = tileCount; }
  void tileFinished(const Tile&, std::int32_t, std::int32_t) override { ++finished; }
  int expected = -1;
  int finished = 0;
};

std::uint8_t HeaderByte(std::span<const std::uint8_t> map, std::size_t offset) {
  return offset < map.size() ? map[offset] : 0;
}

PenCarry EarlierPen(std::span<const std::uint8_t> map) {
  const std::uint8_t steer = HeaderByte(map, kPenByte);
  return {(steer & 1) != 0, static_cast<std::int16_t>((steer >> 1) % 16)};
}

struct Run {
  std::optional<std::string> failure;          // the message, when the run failed
  std::map<std::string, std::string> outputs;  // every file but the map
  int tilesExpected = -1;
  int tilesFinished = 0;
};

Run Convert(std::span<const std::uint8_t> map, std::optional<std::uint64_t> diskLimit) {
  MemoryFileSystem files;
  files.addFile(kMapName, map);
  if (diskLimit) files.failWritesAfter(*diskLimit);
  NullConsole console;
  FixedClock clock({22, 12, 2026}, {11, 40, 5, 25});
  PenCarry pen = EarlierPen(map);
  TileCounter counter;
  Run run;
  try {
    ConvertMap(kSelection, console, files, clock, pen, &counter);
  } catch (const Failure& failure) {
    run.failure = failure.message();
  }
  FUZZ_CHECK(files.openFileCount() == 0);
  // Records reach the file system through the reader's read-ahead window,
  // a few calls per tile at most, never one per record.
  FUZZ_CHECK(files.readCallCount() <= kMostTiles * (map.size() / kReadAhead + 3));
  run.tilesExpected = counter.expected;
  run.tilesFinished = counter.finished;
  for (const std::string& name : files.fileNames()) {
    if (name != kMapName) run.outputs[name] = files.contents(name);
  }
  FUZZ_CHECK(files.bytes(kMapName) == std::vector<std::uint8_t>(map.begin(), map.end()));
  return run;
}

bool EndsWithLineEnd(const std::string& text) { return text.size() >= 2 && text.ends_with("\r\n"); }

void CheckFreeRun(const Run& run) {
  if (run.failure) {
    FUZZ_CHECK(*run.failure == "Overflow");
    return;
  }
  FUZZ_CHECK(run.tilesExpected >= 5 && run.tilesExpected <= static_cast<int>(kMostTiles));
  FUZZ_CHECK(run.tilesFinished == run.tilesExpected);
  // Every tile file and the log, all finished with a whole line.
  FUZZ_CHECK(run.outputs.size() == static_cast<std::size_t>(run.tilesExpected) + 1);
  for (const auto& [name, text] : run.outputs) {
    FUZZ_CHECK(EndsWithLineEnd(text));
    if (name.ends_with(".DMF")) FUZZ_CHECK(text.find("   0,  -1\r\n") != std::string::npos);
  }
}

void CheckFullDiskRun(const Run& full, const Run& free) {
  if (full.failure && *full.failure == "Disk full") {
    // Only the log and the tile in hand may stop short.
    int cut = 0;
    for (const auto& [name, text] : full.outputs) {
      const auto found = free.outputs.find(name);
      FUZZ_CHECK(found != free.outputs.end());
      FUZZ_CHECK(found->second.starts_with(text));
      if (found->second != text) ++cut;
    }
    FUZZ_CHECK(cut <= 2);
    FUZZ_CHECK(full.tilesFinished <= free.tilesFinished);
    return;
  }
  FUZZ_CHECK(full.failure == free.failure);
  FUZZ_CHECK(full.outputs == free.outputs);
}

// The same map in one sweep, its staged files published.
void CheckSweptRun(std::span<const std::uint8_t> map, const Run& free) {
  MemoryFileSystem files;
  files.addFile(kMapName, map);
  FixedClock clock({22, 12, 2026}, {11, 40, 5, 25});
  std::optional<std::string> failure;
  try {
    MapSweep sweep(files, clock, kSelection);
    sweep.open();
    sweep.convert(EarlierPen(map), {});
    sweep.publish();
  } catch (const Failure& caught) {
    failure = caught.message();
  }
  FUZZ_CHECK(files.openFileCount() == 0);
  FUZZ_CHECK(failure.has_value() == free.failure.has_value());
  if (failure) return;
  std::map<std::string, std::string> outputs;
  for (const std::string& name : files.fileNames()) {
    if (name != kMapName) outputs[name] = files.contents(name);
  }
  FUZZ_CHECK(outputs == free.outputs);
}

}  // namespace
}  // namespace map2dmf

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace map2dmf;
  const std::span<const std::uint8_t> map(data, size);
  const Run free = Convert(map, std::nullopt);
  CheckFreeRun(free);
  const std::uint64_t limit = (std::uint64_t{HeaderByte(map, kDiskLimitBytes)} << 16) |
                              (std::uint64_t{HeaderByte(map, kDiskLimitBytes + 1)} << 8) |
                              HeaderByte(map, kDiskLimitBytes + 2);
  CheckFullDiskRun(Convert(map, limit), free);
  CheckSweptRun(map, free);
  return 0;
}
