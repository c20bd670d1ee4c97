// map2dmf_bench: times the conversion of two large generated maps against
// plain sequential reading of the same files, and measures the peak memory
// of each conversion.
//
// For each map (one million point records, then ten million) it converts
// every tile through the real file system, once drawing into the screen
// model the operator sees and once into a console that keeps nothing; and
// it times twenty sequential read(2) passes over the file with a 64 KiB
// buffer, the least any tile-by-tile reading of the map could cost. Every
// conversion runs in its own forked child, so that its peak resident set is
// its own.
//
// A plain main rather than a benchmark library: each measurement is one
// conversion of seconds, in a child process, reported with ratios to a
// baseline; each is repeated (--repeat, 3 by default) and the best time
// and the highest peak count.
//
// Usage: map2dmf_bench [--repeat N] [--keep] [--small-only]
// Work files (some 260 MB) go to a new directory under $TMPDIR (else
// /tmp), removed at the end, after Ctrl-C too, unless --keep is given.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/child_measurement.h"
#include "bench/synthetic_map.h"
#include "common/failure.h"
#include "console/null_console.h"
#include "console/screen_model.h"
#include "convert/map_conversion.h"
#include "platform/fixed_clock.h"
#include "platform/posix_file_system.h"
#include "tiling/vector_pass.h"

namespace map2dmf {
namespace {

using Seconds = std::chrono::duration<double>;
using SteadyClock = std::chrono::steady_clock;

constexpr int kBaselinePasses = 20;
constexpr std::size_t kBaselineBuffer = 64 * 1024;
constexpr double kTimeRatioAim = 6.0;
constexpr double kPeakAimMiB = 16.0;
constexpr double kPeakGrowthAim = 0.10;

struct BenchMap {
  std::string label;
  std::string selection;  // the picker's 12-character entry
  std::string baseName;   // what the tile files and the log are named after
  SyntheticMapShape shape;
};

enum class ConsoleKind { kScreenModel, kSilent };

const char* NameOf(ConsoleKind kind) { return kind == ConsoleKind::kScreenModel ? "screen model" : "silent console"; }

struct Options {
  int repeat = 3;
  bool keep = false;
  bool smallOnly = false;
};

struct ConversionResult {
  double bestSeconds = 0;
  std::int64_t peakKiB = 0;
  WorkReport report;
  std::uint64_t outputHash = 0;
  std::uint64_t outputBytes = 0;
};

struct MapResult {
  std::uint64_t fileBytes = 0;
  double baselineSeconds = 0;
  std::vector<std::pair<ConsoleKind, ConversionResult>> conversions;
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

// ------------------------------------------------------------ the work

class TileTally : public MapObserver {
 public:
  void tileFinished(const Tile&, std::int32_t pointsWritten, std::int32_t labelsWritten) override {
    ++tiles_;
    points_ += pointsWritten;
    labels_ += labelsWritten;
  }
  std::int64_t tiles() const { return tiles_; }
  std::int64_t points() const { return points_; }
  std::int64_t labels() const { return labels_; }

 private:
  std::int64_t tiles_ = 0;
  std::int64_t points_ = 0;
  std::int64_t labels_ = 0;
};

std::unique_ptr<ConsoleServices> MakeConsole(ConsoleKind kind) {
  if (kind == ConsoleKind::kSilent) return std::make_unique<NullConsole>();
  auto model = std::make_unique<ScreenModel>();
  // Every key wait is answered at once, as by an operator holding a key.
  model->setKeySource([screen = model.get()] { screen->pushKey("\r"); });
  return model;
}

WorkReport ConvertOnce(const std::string& directory, const BenchMap& map, ConsoleKind kind) {
  PosixFileSystem fileSystem;
  fileSystem.changeDirectory(directory);
  FixedClock clock({1, 1, 2000}, {12, 0, 0, 0});
  PenCarry pen;
  TileTally tally;
  const std::unique_ptr<ConsoleServices> console = MakeConsole(kind);
  const auto start = SteadyClock::now();
  ConvertMap(map.selection, *console, fileSystem, clock, pen, &tally);
  WorkReport report;
  report.seconds = Seconds(SteadyClock::now() - start).count();
  report.tiles = tally.tiles();
  report.points = tally.points();
  report.labels = tally.labels();
  return report;
}

// ------------------------------------------------------------ files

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

double TimeSequentialReads(const std::string& path) {
  Descriptor file(path);
  std::vector<std::uint8_t> buffer(kBaselineBuffer);
  const auto ignore = [](const std::uint8_t*, std::size_t) {};
  ReadThrough(file.get(), buffer, ignore);  // into the page cache first
  const auto start = SteadyClock::now();
  for (int pass = 0; pass < kBaselinePasses; ++pass) ReadThrough(file.get(), buffer, ignore);
  return Seconds(SteadyClock::now() - start).count();
}

// FNV-1a over the names and bytes of every file the conversion wrote, so
// that the two consoles can be seen to give the same output.
struct OutputDigest {
  std::uint64_t hash = 14695981039346656037ull;
  std::uint64_t bytes = 0;

  void add(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  }
};

OutputDigest DigestOutputs(const std::string& directory, const std::string& baseName) {
  std::vector<std::filesystem::path> outputs;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(baseName, 0) == 0) outputs.push_back(entry.path());
  }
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

std::string MakeWorkDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/map2dmf-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw Failure(pattern + ": " + std::strerror(errno));
  return pattern;
}

// ------------------------------------------------------------ measuring

ConversionResult MeasureConversion(const std::string& directory, const BenchMap& map, ConsoleKind kind, int repeat) {
  ConversionResult result;
  for (int run = 0; run < repeat; ++run) {
    const ChildMeasurement measured = MeasureInChild([&] { return ConvertOnce(directory, map, kind); });
    StopIfInterrupted();
    if (!measured.succeeded) throw Failure(map.label + " with the " + NameOf(kind) + ": " + measured.failure);
    if (run == 0 || measured.report.seconds < result.bestSeconds) result.bestSeconds = measured.report.seconds;
    result.peakKiB = std::max(result.peakKiB, measured.peakResidentKiB);
    result.report = measured.report;
  }
  const OutputDigest digest = DigestOutputs(directory, map.baseName);
  result.outputHash = digest.hash;
  result.outputBytes = digest.bytes;
  return result;
}

MapResult MeasureMap(const std::string& directory, const BenchMap& map, const Options& options) {
  MapResult result;
  const std::string path = directory + "/" + map.selection;
  std::printf("%s: writing %s ...\n", map.label.c_str(), map.selection.c_str());
  result.fileBytes = WriteSyntheticMap(path, map.shape);
  StopIfInterrupted();

  double baseline = 0;
  for (int run = 0; run < options.repeat; ++run) {
    const double seconds = TimeSequentialReads(path);
    StopIfInterrupted();
    if (run == 0 || seconds < baseline) baseline = seconds;
  }
  result.baselineSeconds = baseline;

  std::printf("%s: %.1f MB; parent's resident set at the fork %.1f MiB\n", map.label.c_str(),
              static_cast<double>(result.fileBytes) / 1e6, static_cast<double>(CurrentResidentKiB()) / 1024.0);
  for (const ConsoleKind kind : {ConsoleKind::kScreenModel, ConsoleKind::kSilent}) {
    std::printf("%s: converting with the %s ...\n", map.label.c_str(), NameOf(kind));
    result.conversions.emplace_back(kind, MeasureConversion(directory, map, kind, options.repeat));
  }
  return result;
}

// ------------------------------------------------------------ reporting

double MiB(std::int64_t kib) { return static_cast<double>(kib) / 1024.0; }

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

void PrintMap(const BenchMap& map, const MapResult& result) {
  std::printf("\n%s (%s): %d point records, %d counted labels, %d short labels, %.1f MB\n", map.label.c_str(),
              map.selection.c_str(), map.shape.pointRecords, map.shape.countedLabels, map.shape.shortLabels,
              static_cast<double>(result.fileBytes) / 1e6);
  std::printf("  %d sequential read(2) passes, 64 KiB buffer: %.3f s\n", kBaselinePasses, result.baselineSeconds);
  for (const auto& [kind, conversion] : result.conversions) {
    const double ratio = conversion.bestSeconds / result.baselineSeconds;
    std::printf("  conversion, %-14s: %.3f s, ratio %.2f (aim < %.0f: %s), peak %.2f MiB (aim < %.0f: %s)\n",
                NameOf(kind), conversion.bestSeconds, ratio, kTimeRatioAim, Verdict(ratio < kTimeRatioAim),
                MiB(conversion.peakKiB), kPeakAimMiB, Verdict(MiB(conversion.peakKiB) < kPeakAimMiB));
    std::printf("    %lld tiles, %lld points and %lld counted labels written; outputs %.1f MB, digest %016llx\n",
                static_cast<long long>(conversion.report.tiles), static_cast<long long>(conversion.report.points),
                static_cast<long long>(conversion.report.labels), static_cast<double>(conversion.outputBytes) / 1e6,
                static_cast<unsigned long long>(conversion.outputHash));
  }
  const auto& first = result.conversions.front().second;
  const bool sameOutput = std::all_of(result.conversions.begin(), result.conversions.end(),
                                      [&first](const auto& c) { return c.second.outputHash == first.outputHash; });
  if (!sameOutput) std::printf("  WARNING: the consoles gave different output files\n");
}

void PrintGrowth(const MapResult& small, const MapResult& large) {
  std::printf("\n");
  for (std::size_t i = 0; i < small.conversions.size(); ++i) {
    const ConsoleKind kind = small.conversions[i].first;
    const double ratio = static_cast<double>(large.conversions[i].second.peakKiB) /
                         static_cast<double>(small.conversions[i].second.peakKiB);
    std::printf("peak memory, large map / small map, %-14s: %.3f (aim within %.0f%%: %s)\n", NameOf(kind), ratio,
                kPeakGrowthAim * 100, Verdict(ratio <= 1 + kPeakGrowthAim));
  }
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--keep") {
      options.keep = true;
    } else if (argument == "--small-only") {
      options.smallOnly = true;
    } else if (argument == "--repeat" && i + 1 < argc) {
      options.repeat = std::max(1, std::atoi(argv[++i]));
    } else {
      throw Failure("usage: map2dmf_bench [--repeat N] [--keep] [--small-only]");
    }
  }
  return options;
}

std::vector<BenchMap> BenchMaps(const Options& options) {
  // The counted labels stay within the header's 16 signed bits, so the
  // larger map takes its tenfold share of labels as short labels.
  std::vector<BenchMap> maps = {
      {"small map", "MAPSMALL.MAP", "SMALL", {1'000'000, 20'000, 5'000, 1}},
      {"large map", "MAPLARGE.MAP", "LARGE", {10'000'000, 20'000, 230'000, 2}},
  };
  if (options.smallOnly) maps.pop_back();
  return maps;
}

int Run(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  CatchInterrupts();
  const std::string directory = MakeWorkDirectory();
  std::printf("work directory %s\n", directory.c_str());
  std::vector<MapResult> results;
  const std::vector<BenchMap> maps = BenchMaps(options);
  try {
    for (const BenchMap& map : maps) results.push_back(MeasureMap(directory, map, options));
  } catch (...) {
    if (!options.keep) std::filesystem::remove_all(directory);
    throw;
  }
  for (std::size_t i = 0; i < maps.size(); ++i) PrintMap(maps[i], results[i]);
  if (results.size() == 2) PrintGrowth(results[0], results[1]);
  if (!options.keep) std::filesystem::remove_all(directory);
  return 0;
}

}  // namespace
}  // namespace map2dmf

int main(int argc, char** argv) {
  try {
    return map2dmf::Run(argc, argv);
  } catch (const map2dmf::Failure& failure) {
    std::fprintf(stderr, "map2dmf_bench: %s\n", failure.message().c_str());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "map2dmf_bench: %s\n", error.what());
    return 1;
  }
}
