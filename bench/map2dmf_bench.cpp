// map2dmf_bench: times the batch front end on large generated maps against
// plain sequential reading of the same files, in one run.
//
// Single maps (one million point records, then ten million): the batch
// front end converting in one sweep, as map2dmf-batch does by default, and
// tile by tile, as the interactive program reads the map (--tile-by-tile),
// against twenty sequential read(2) passes over the file with a 64 KiB
// buffer (what reading the map for each tile of a 15-tile grid and then
// some costs at the least) and one such pass; the map of ten million also
// with --whole, which cuts it into the maps that hold all of it and
// converts those, against the sweep of the same map's records. Then a map of a million short
// labels the same way. Then a directory of maps of a million points each,
// converted with -j 1 and with more jobs, for the speed-up.
//
// Every conversion runs in a forked child through the real file system,
// its peak resident set its own. Each measurement is repeated (--repeat,
// 5 by default) and the best time kept. The verdicts are on paired runs:
// each sweep comes right after twenty reads of its own, and each run over
// the directory converts it with -j 1 and then with each larger count in
// turn, so that what is compared meets about the same load on the
// machine; the verdict is on the median of those runs' ratios. The ratio
// of the two best times is shown too. The output files of the two ways of
// converting are compared by digest.
//
// A plain main rather than a benchmark library: each measurement is a
// conversion of a whole file in a child process, reported with ratios to
// baselines measured in the same run.
//
// Usage: map2dmf_bench [--repeat N] [--keep] [--only single|labels|jobs]
//                      [--maps N] [--jobs N,N,...]
// Work files (some 2 GB with the directory of maps) go to a new directory
// under $TMPDIR (else /tmp), removed at the end, after Ctrl-C too, unless
// --keep is given.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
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
#include <thread>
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
#include "platform/fixed_clock.h"
#include "platform/posix_file_system.h"

namespace map2dmf {
namespace {

using Seconds = std::chrono::duration<double>;
using SteadyClock = std::chrono::steady_clock;

constexpr int kBaselinePasses = 20;
constexpr std::size_t kBaselineBuffer = 64 * 1024;
constexpr double kSweepRatioAim = 1.0;
constexpr double kPeakAimMiB = 16.0;
constexpr double kPeakGrowthAim = 0.10;
// --whole on the large map against one sweep of the same map.
constexpr double kWholeRatioAim = 1.5;
constexpr double kSpeedUpShareAim = 0.7;
constexpr int kJobsAimUpTo = 8;

struct Options {
  int repeat = 5;
  bool keep = false;
  std::string only;
  int maps = 64;
  std::vector<int> jobs;
};

// ------------------------------------------------------------ Ctrl-C

// Ctrl-C ends the running child at once (it takes the default action); the
// parent notes it and stops at its next step, so that the work files go.
volatile sig_atomic_t interrupted = 0;

extern "C" void NoteInterrupt(int) { interrupted = 1; }

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = NoteInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void StopIfInterrupted() {
  if (interrupted) throw Failure("interrupted");
}

// ------------------------------------------------------------ files

// The raw OS path on purpose: the I/O floor is what the host's reads cost
// with nothing of the program's in between, the platform's file layer
// included.
class Descriptor {
 public:
  explicit Descriptor(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY)) {
    if (fd_ < 0) throw Failure(path + ": " + std::strerror(errno));
  }
  ~Descriptor() { ::close(fd_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads the whole file once, start to end, handing each run of bytes on.
template <typename Consume>
std::uint64_t ReadThrough(int fd, std::vector<std::uint8_t>& buffer, Consume consume) {
  if (::lseek(fd, 0, SEEK_SET) != 0) throw Failure(std::string("lseek: ") + std::strerror(errno));
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(std::string("read: ") + std::strerror(errno));
    if (n == 0) return total;
    consume(buffer.data(), static_cast<std::size_t>(n));
    total += static_cast<std::uint64_t>(n);
  }
}

// The best of `repeat` runs of `passes` sequential reads of the file, the
// file in the page cache first.
double TimeSequentialReads(const std::string& path, int passes, int repeat) {
  Descriptor file(path);
  std::vector<std::uint8_t> buffer(kBaselineBuffer);
  const auto ignore = [](const std::uint8_t*, std::size_t) {};
  ReadThrough(file.get(), buffer, ignore);
  double best = 0;
  for (int run = 0; run < repeat; ++run) {
    const auto start = SteadyClock::now();
    for (int pass = 0; pass < passes; ++pass) ReadThrough(file.get(), buffer, ignore);
    const double seconds = Seconds(SteadyClock::now() - start).count();
    if (run == 0 || seconds < best) best = seconds;
    StopIfInterrupted();
  }
  return best;
}

// FNV-1a over the names and bytes of the files a conversion wrote (their
// logs' date and time are the fixed clock's), so that two ways of
// converting can be seen to give the same output.
struct OutputDigest {
  std::uint64_t hash = 14695981039346656037ull;
  std::uint64_t bytes = 0;

  void add(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  }
};

OutputDigest DigestDirectory(const std::string& directory) {
  std::vector<std::filesystem::path> outputs;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) outputs.push_back(entry.path());
  std::sort(outputs.begin(), outputs.end());
  OutputDigest digest;
  std::vector<std::uint8_t> buffer(kBaselineBuffer);
  for (const auto& path : outputs) {
    const std::string name = path.filename().string();
    digest.add(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
    Descriptor file(path.string());
    digest.bytes += ReadThrough(file.get(), buffer,
                                [&digest](const std::uint8_t* data, std::size_t size) { digest.add(data, size); });
  }
  return digest;
}

std::string LoadText() {
  double load[3] = {0, 0, 0};
  if (::getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

// ------------------------------------------------------------ conversions

// One run of the batch front end over the maps, into the directory: as
// map2dmf-batch runs it, with the real file system and a fixed clock.
WorkReport RunBatchOnce(const std::vector<std::string>& maps, const std::string& outputs, bool tileByTile, int jobs,
                        bool whole) {
  BatchOptions options;
  options.whole = whole;
  options.maps = maps;
  options.outputDirectory = outputs;
  options.tileByTile = tileByTile;
  options.jobs = jobs;
  PosixFileSystem fileSystem;
  FixedClock clock({1, 1, 2000}, {12, 0, 0, 0});
  std::ostringstream out;
  std::ostringstream err;
  const auto start = SteadyClock::now();
  const int status = RunBatch(options, fileSystem, clock, {out, err, false}, {});
  WorkReport report;
  report.seconds = Seconds(SteadyClock::now() - start).count();
  if (status != kExitSuccess)
    throw Failure("the batch front end ended with " + std::to_string(status) + ": " + err.str());
  return report;
}

// The runs of one way of converting: the best time, the highest peak.
struct Conversion {
  double bestSeconds = 0;
  std::int64_t peakKiB = 0;
  int runs = 0;
  OutputDigest digest;

  // Takes in one run; its time.
  double add(const ChildMeasurement& measured) {
    if (runs++ == 0 || measured.report.seconds < bestSeconds) bestSeconds = measured.report.seconds;
    peakKiB = std::max(peakKiB, measured.peakResidentKiB);
    return measured.report.seconds;
  }
};

// One run of the batch front end in a child, into a fresh directory.
ChildMeasurement ConvertOnce(const std::vector<std::string>& maps, const std::string& outputs, bool tileByTile,
                             int jobs, bool whole = false) {
  std::filesystem::remove_all(outputs);
  std::filesystem::create_directory(outputs);
  ChildMeasurement measured = MeasureInChild([&] { return RunBatchOnce(maps, outputs, tileByTile, jobs, whole); });
  StopIfInterrupted();
  if (!measured.succeeded) throw Failure(measured.failure);
  return measured;
}

Conversion MeasureBatch(const std::vector<std::string>& maps, const std::string& outputs, bool tileByTile, int jobs,
                        int repeat) {
  Conversion result;
  for (int run = 0; run < repeat; ++run) result.add(ConvertOnce(maps, outputs, tileByTile, jobs));
  result.digest = DigestDirectory(outputs);
  return result;
}

double MiB(std::int64_t kib) { return static_cast<double>(kib) / 1024.0; }
const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

// ------------------------------------------------------------ single maps

struct SingleMap {
  std::string label;
  std::string fileName;
  SyntheticMapShape shape;
  bool whole = false;  // --whole timed against the sweep too
};

struct SingleResult {
  std::uint64_t fileBytes = 0;
  double oneRead = 0;
  double twentyReads = 0;  // the best
  Conversion swept;
  std::vector<double> sweepRatios;  // each sweep over its own twenty reads
  Conversion tileByTile;
  Conversion whole;
  std::vector<double> wholeRatios;  // each --whole run over the sweep before it
};

SingleResult MeasureSingle(const std::string& directory, const SingleMap& map, const Options& options) {
  SingleResult result;
  const std::string path = directory + "/" + map.fileName;
  std::printf("%s: writing %s ...\n", map.label.c_str(), map.fileName.c_str());
  std::fflush(stdout);
  result.fileBytes = WriteSyntheticMap(path, map.shape);
  StopIfInterrupted();
  result.oneRead = TimeSequentialReads(path, 1, options.repeat * 3);
  const std::string outputs = directory + "/out";
  const std::string wholeOutputs = directory + "/whole";
  std::printf("%s: converting in one sweep%s, then tile by tile ...\n", map.label.c_str(),
              map.whole ? " and with --whole" : "");
  std::fflush(stdout);
  for (int run = 0; run < options.repeat; ++run) {
    const double reads = TimeSequentialReads(path, kBaselinePasses, 1);
    const double swept = result.swept.add(ConvertOnce({path}, outputs, false, 1));
    result.twentyReads = run == 0 ? reads : std::min(result.twentyReads, reads);
    result.sweepRatios.push_back(swept / reads);
    if (map.whole)
      result.wholeRatios.push_back(result.whole.add(ConvertOnce({path}, wholeOutputs, false, 1, true)) / swept);
  }
  if (map.whole) {
    result.whole.digest = DigestDirectory(wholeOutputs);
    std::filesystem::remove_all(wholeOutputs);
  }
  result.swept.digest = DigestDirectory(outputs);
  result.tileByTile = MeasureBatch({path}, outputs, true, 1, options.repeat);
  std::filesystem::remove_all(outputs);
  return result;
}

void PrintSingle(const SingleMap& map, const SingleResult& result) {
  const double sweepRatio = Median(result.sweepRatios);
  std::printf("\n%s (%s): %d point records, %d counted labels, %d short labels, %.1f MB\n", map.label.c_str(),
              map.fileName.c_str(), map.shape.pointRecords, map.shape.countedLabels, map.shape.shortLabels,
              static_cast<double>(result.fileBytes) / 1e6);
  std::printf("  one read(2) pass: %.4f s; %d passes: %.4f s\n", result.oneRead, kBaselinePasses, result.twentyReads);
  std::printf("  one sweep (-j 1): %.4f s, %.2f x the %d passes; runs over their own passes:", result.swept.bestSeconds,
              result.swept.bestSeconds / result.twentyReads, kBaselinePasses);
  for (const double ratio : result.sweepRatios) std::printf(" %.2f", ratio);
  std::printf("\n  median %.2f (aim at most %.1f: %s), peak %.2f MiB (aim < %.0f: %s)\n", sweepRatio, kSweepRatioAim,
              Verdict(sweepRatio <= kSweepRatioAim), MiB(result.swept.peakKiB), kPeakAimMiB,
              Verdict(MiB(result.swept.peakKiB) < kPeakAimMiB));
  std::printf("  tile by tile:     %.4f s, %.2f x the %d passes, peak %.2f MiB\n", result.tileByTile.bestSeconds,
              result.tileByTile.bestSeconds / result.twentyReads, kBaselinePasses, MiB(result.tileByTile.peakKiB));
  if (!result.wholeRatios.empty()) {
    const double wholeRatio = Median(result.wholeRatios);
    std::printf("  --whole (-j 1):   %.4f s, %.2f x the one sweep; runs over their sweeps:", result.whole.bestSeconds,
                result.whole.bestSeconds / result.swept.bestSeconds);
    for (const double ratio : result.wholeRatios) std::printf(" %.2f", ratio);
    std::printf("\n  median %.2f (aim at most %.1f: %s), peak %.2f MiB, outputs %.1f MB\n", wholeRatio, kWholeRatioAim,
                Verdict(wholeRatio <= kWholeRatioAim), MiB(result.whole.peakKiB),
                static_cast<double>(result.whole.digest.bytes) / 1e6);
  }
  std::printf("  outputs %.1f MB, digest %016llx (one sweep) %016llx (tile by tile)%s\n",
              static_cast<double>(result.swept.digest.bytes) / 1e6,
              static_cast<unsigned long long>(result.swept.digest.hash),
              static_cast<unsigned long long>(result.tileByTile.digest.hash),
              result.swept.digest.hash == result.tileByTile.digest.hash ? ", the same" : "  WARNING: they differ");
}

// ------------------------------------------------------------ many maps

struct JobsResult {
  int jobs = 0;
  Conversion conversion;
  std::vector<double> speedUps;  // each run's -j 1 time over its own time
};

std::vector<JobsResult> MeasureJobs(const std::string& directory, const Options& options) {
  std::vector<std::string> maps;
  std::printf("directory of maps: writing %d maps of 1,000,000 point records ...\n", options.maps);
  std::fflush(stdout);
  for (int i = 0; i < options.maps; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "MAPM%02d.MAP", i);
    const std::string path = directory + "/" + name;
    WriteSyntheticMap(path, {1'000'000, 20'000, 5'000, static_cast<std::uint32_t>(100 + i)});
    maps.push_back(path);
    StopIfInterrupted();
  }
  const std::string outputs = directory + "/out";
  std::vector<JobsResult> results;
  for (const int jobs : options.jobs) results.push_back({jobs, {}, {}});
  // Each run converts the directory with every count of jobs in turn; the
  // last run's outputs are digested.
  for (int run = 0; run < options.repeat; ++run) {
    std::printf("directory of maps: run %d of %d ...\n", run + 1, options.repeat);
    std::fflush(stdout);
    double single = 0;
    for (JobsResult& result : results) {
      const double seconds = result.conversion.add(ConvertOnce(maps, outputs, false, result.jobs));
      if (&result == &results.front()) single = seconds;
      result.speedUps.push_back(single / seconds);
      if (run + 1 == options.repeat) result.conversion.digest = DigestDirectory(outputs);
    }
  }
  std::filesystem::remove_all(outputs);
  for (const std::string& map : maps) std::filesystem::remove(map);
  return results;
}

void PrintJobs(const Options& options, const std::vector<JobsResult>& results) {
  if (results.empty()) return;
  const double single = results.front().conversion.bestSeconds;
  std::printf("\ndirectory of %d maps of 1,000,000 point records (%u processors):\n", options.maps,
              std::thread::hardware_concurrency());
  for (const JobsResult& result : results) {
    const double speedUp = Median(result.speedUps);
    const double aim = kSpeedUpShareAim * result.jobs;
    std::printf("  -j %-2d best %.3f s, %.2f times the best -j 1", result.jobs, result.conversion.bestSeconds,
                single / result.conversion.bestSeconds);
    if (result.jobs > 1) {
      std::printf("; runs:");
      for (const double each : result.speedUps) std::printf(" %.2f", each);
      std::printf(", median %.2f", speedUp);
    }
    if (result.jobs > 1 && result.jobs <= kJobsAimUpTo) {
      std::printf(" (aim at least %.1f: %s)", aim, Verdict(speedUp >= aim));
    }
    std::printf("\n        peak %.2f MiB, digest %016llx\n", MiB(result.conversion.peakKiB),
                static_cast<unsigned long long>(result.conversion.digest.hash));
  }
}

// ------------------------------------------------------------ the run

std::vector<int> ParseJobs(const std::string& text) {
  std::vector<int> jobs;
  std::stringstream list(text);
  for (std::string item; std::getline(list, item, ',');) jobs.push_back(std::max(1, std::atoi(item.c_str())));
  return jobs;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--keep") {
      options.keep = true;
    } else if (argument == "--repeat" && i + 1 < argc) {
      options.repeat = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--only" && i + 1 < argc) {
      options.only = argv[++i];
    } else if (argument == "--maps" && i + 1 < argc) {
      options.maps = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--jobs" && i + 1 < argc) {
      options.jobs = ParseJobs(argv[++i]);
    } else {
      throw Failure(
          "usage: map2dmf_bench [--repeat N] [--keep] [--only single|labels|jobs] [--maps N] [--jobs N,N,...]");
    }
  }
  if (options.jobs.empty()) {
    const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    options.jobs = {1, 2, 4, 8};
    if (processors > 8) options.jobs.push_back(std::min(processors, kMostJobs));
  }
  if (options.jobs.front() != 1) options.jobs.insert(options.jobs.begin(), 1);
  return options;
}

int Run(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  CatchInterrupts();
  const WorkDirectory work("map2dmf-bench", options.keep);
  const std::string directory = work.path().string();
  std::printf("work directory %s; load average at the start %s\n", directory.c_str(), LoadText().c_str());
  std::fflush(stdout);
  const std::vector<SingleMap> singles = {
      {"small map", "MAPSMALL.MAP", {1'000'000, 20'000, 5'000, 1}},
      {"large map", "MAPLARGE.MAP", {10'000'000, 20'000, 230'000, 2}, true},
  };
  const SingleMap labels = {"label-heavy map", "MAPLABEL.MAP", {10'000, 0, 1'000'000, 3}};
  std::vector<SingleResult> singleResults;
  SingleResult labelResult;
  std::vector<JobsResult> jobsResults;
  if (options.only.empty() || options.only == "single") {
    for (const SingleMap& map : singles) singleResults.push_back(MeasureSingle(directory, map, options));
  }
  if (options.only.empty() || options.only == "labels") labelResult = MeasureSingle(directory, labels, options);
  if (options.only.empty() || options.only == "jobs") jobsResults = MeasureJobs(directory, options);
  for (std::size_t i = 0; i < singleResults.size(); ++i) PrintSingle(singles[i], singleResults[i]);
  if (singleResults.size() == 2) {
    const double growth =
        static_cast<double>(singleResults[1].swept.peakKiB) / static_cast<double>(singleResults[0].swept.peakKiB);
    std::printf("\npeak memory of one sweep, large map / small map: %.3f (aim within %.0f%%: %s)\n", growth,
                kPeakGrowthAim * 100, Verdict(growth <= 1 + kPeakGrowthAim));
  }
  if (options.only.empty() || options.only == "labels") PrintSingle(labels, labelResult);
  PrintJobs(options, jobsResults);
  std::printf("\nload average at the end %s\n", LoadText().c_str());
  return 0;
}

}  // namespace
}  // namespace map2dmf

int main(int argc, char** argv) {
  return map2dmf::TimingMain("map2dmf_bench", [&] { return map2dmf::Run(argc, argv); });
}
