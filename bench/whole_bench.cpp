// whole_bench: times map2dmf-batch --whole on the large generated map (ten
// million point records) against the batch converting a map of the same
// records: the maps that cutting the large map writes (what mapgen split
// writes), converted as they stand. Those two write the same files, byte
// for byte, so the comparison is of like with like. The plain sweep of
// the large map itself is shown too; it writes less, since much of that
// map lies outside its own tiles.
//
// Each run converts in a forked child through the real file system (its
// peak resident set its own): the cut maps, then --whole, then the plain
// sweep, one right after the other so that each meets about the same load
// on the machine. The verdict is on the median of the runs' ratios of
// --whole over the cut maps; the best times are shown too. The outputs of
// --whole and of the cut maps are compared by digest.
//
// Usage: whole_bench [--repeat N] [--keep] [--jobs N]
// Work files (some 500 MB) go to a new directory under $TMPDIR (else
// /tmp), removed at the end unless --keep is given.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_conversion.h"
#include "batch/batch_options.h"
#include "bench/child_measurement.h"
#include "bench/median.h"
#include "bench/synthetic_map.h"
#include "bench/timing_main.h"
#include "bench/work_directory.h"
#include "common/exit_status.h"
#include "common/failure.h"
#include "convert/map_splitter.h"
#include "platform/fixed_clock.h"
#include "platform/posix_file_system.h"

namespace map2dmf {
namespace {

using Seconds = std::chrono::duration<double>;
using SteadyClock = std::chrono::steady_clock;

// --whole at most this many times the conversion of the same records.
constexpr double kWholeRatioAim = 1.5;
// The large map of the batch's own timing program.
constexpr SyntheticMapShape kLargeMap{10'000'000, 20'000, 230'000, 2};

struct Options {
  int repeat = 7;
  bool keep = false;
  int jobs = 1;
};

// FNV-1a over the names and bytes of the files in a directory.
struct Digest {
  std::uint64_t hash = 14695981039346656037ull;
  std::uint64_t bytes = 0;

  void add(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<std::uint8_t>(data[i])) * 1099511628211ull;
  }
};

Digest DigestDirectory(const std::string& directory) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  Digest digest;
  std::vector<char> buffer(1 << 16);
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    digest.add(name.data(), name.size());
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) throw Failure(path.string() + ": " + std::strerror(errno));
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
      digest.add(buffer.data(), static_cast<std::size_t>(n));
      digest.bytes += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
  }
  return digest;
}

// One run of the batch front end as map2dmf-batch runs it, into a fresh
// directory, in a child; its time.
ChildMeasurement Convert(const std::vector<std::string>& maps, const std::string& outputs, bool whole, int jobs) {
  std::filesystem::remove_all(outputs);
  std::filesystem::create_directory(outputs);
  ChildMeasurement measured = MeasureInChild([&] {
    BatchOptions options;
    options.whole = whole;
    options.maps = maps;
    options.outputDirectory = outputs;
    options.jobs = jobs;
    PosixFileSystem files;
    FixedClock clock({1, 1, 2000}, {12, 0, 0, 0});
    std::ostringstream out;
    std::ostringstream err;
    const auto start = SteadyClock::now();
    const int status = RunBatch(options, files, clock, {out, err, false}, {});
    WorkReport report;
    report.seconds = Seconds(SteadyClock::now() - start).count();
    if (status != kExitSuccess) throw Failure("the batch ended with " + std::to_string(status) + ": " + err.str());
    return report;
  });
  if (!measured.succeeded) throw Failure(measured.failure);
  return measured;
}

// The maps cutting the source writes, as mapgen split writes them.
std::vector<std::string> CutMaps(const std::string& source, const std::string& directory) {
  std::filesystem::create_directory(directory);
  PosixFileSystem files;
  const SplitPlan plan = MapSplitter::Plan(files, source);
  std::vector<std::string> paths;
  for (const std::string& name : SplitMapNames(source, plan.grids.size())) {
    paths.push_back((std::filesystem::path(directory) / name).string());
  }
  MapSplitter::Write(files, source, plan, paths);
  return paths;
}

struct Way {
  const char* label;
  std::vector<double> seconds;
  std::int64_t peakKiB = 0;
  Digest digest;

  double add(const ChildMeasurement& measured) {
    seconds.push_back(measured.report.seconds);
    peakKiB = std::max(peakKiB, measured.peakResidentKiB);
    return measured.report.seconds;
  }
  double best() const { return *std::min_element(seconds.begin(), seconds.end()); }
};

void PrintWay(const Way& way) {
  std::printf("  %-34s best %.4f s, median %.4f s, peak %.2f MiB, outputs %.1f MB\n", way.label, way.best(),
              Median(way.seconds), static_cast<double>(way.peakKiB) / 1024.0,
              static_cast<double>(way.digest.bytes) / 1e6);
}

void PrintRatios(const char* label, const std::vector<double>& ratios) {
  std::printf("  %s:", label);
  for (const double ratio : ratios) std::printf(" %.2f", ratio);
  std::printf(", median %.2f\n", Median(ratios));
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--keep") {
      options.keep = true;
    } else if (argument == "--repeat" && i + 1 < argc) {
      options.repeat = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--jobs" && i + 1 < argc) {
      options.jobs = std::max(1, std::atoi(argv[++i]));
    } else {
      throw Failure("usage: whole_bench [--repeat N] [--keep] [--jobs N]");
    }
  }
  return options;
}

int Run(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const WorkDirectory work("map2dmf-whole-bench", options.keep);
  const std::string directory = work.path().string();
  const std::string source = directory + "/MAPLARGE.MAP";
  std::printf("work directory %s; writing the large map and cutting it ...\n", directory.c_str());
  std::fflush(stdout);
  WriteSyntheticMap(source, kLargeMap);
  const std::vector<std::string> cut = CutMaps(source, directory + "/cut");
  Way ofCut{"the cut maps (same records):", {}, 0, {}};
  Way whole{"--whole:", {}, 0, {}};
  Way plain{"the large map's plain sweep:", {}, 0, {}};
  std::vector<double> overCut;
  std::vector<double> overPlain;
  for (int run = 0; run < options.repeat; ++run) {
    std::printf("run %d of %d ...\n", run + 1, options.repeat);
    std::fflush(stdout);
    const double cutSeconds = ofCut.add(Convert(cut, directory + "/of-cut", false, options.jobs));
    const double wholeSeconds = whole.add(Convert({source}, directory + "/whole", true, options.jobs));
    const double plainSeconds = plain.add(Convert({source}, directory + "/plain", false, options.jobs));
    overCut.push_back(wholeSeconds / cutSeconds);
    overPlain.push_back(wholeSeconds / plainSeconds);
  }
  ofCut.digest = DigestDirectory(directory + "/of-cut");
  whole.digest = DigestDirectory(directory + "/whole");
  plain.digest = DigestDirectory(directory + "/plain");
  std::printf("\nlarge map: %d point records, %d counted labels, %d short labels, cut into %zu maps (-j %d)\n",
              kLargeMap.pointRecords, kLargeMap.countedLabels, kLargeMap.shortLabels, cut.size(), options.jobs);
  PrintWay(ofCut);
  PrintWay(whole);
  PrintWay(plain);
  PrintRatios("--whole over the cut maps, run by run", overCut);
  PrintRatios("--whole over the plain sweep, run by run", overPlain);
  const double verdict = Median(overCut);
  std::printf("  --whole against the same records: median %.2f (aim at most %.1f: %s)\n", verdict, kWholeRatioAim,
              verdict <= kWholeRatioAim ? "met" : "MISSED");
  std::printf("  outputs of --whole and of the cut maps: %s\n",
              whole.digest.hash == ofCut.digest.hash ? "the same" : "WARNING: they differ");
  return 0;
}

}  // namespace
}  // namespace map2dmf

int main(int argc, char** argv) {
  return map2dmf::TimingMain("whole_bench", [&] { return map2dmf::Run(argc, argv); });
}
