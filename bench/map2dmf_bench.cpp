// map2dmf_bench: times the map2dmf-batch program it is given against the
// I/O floor, the least any converter must do for the same job (io_floor:
// read each map once, write the same files of the same sizes, rename them
// into place), in one run.
//
// For each map the batch first converts it once into a scratch folder (the
// map is in the page cache from then on): the names and sizes of what it
// wrote are the floor's job. Then the two run in pairs, one right after the
// other, the order swapped from pair to pair, so that each pair meets about
// the same load on the machine; a verdict is on the median of the pairs'
// ratios (--pairs, 7 by default). Every run is a child process of its own
// whose wall time, from its fork to its end, and peak resident set (wait4)
// are taken; each writes into a fresh, empty folder.
//
// What is measured: the start-up of map2dmf-batch and mapgen (--version:
// time, peak memory, shared libraries loaded); a small map whose records
// lie in one tile; maps of 1,000,000 and 10,000,000 point records; a map
// of labels; 32 maps of 1,000,000 points with -j 1, 2, 4 and 8 against the
// as many floor processes at once, each with its share of the maps;
// and, through map2dmf_interactive_bench, a tile on the terminal against
// the same tile in the batch. Each aim is printed with PASS or MISS, and
// the figures once more as markdown tables for doc/PERFORMANCE.md.
//
// Usage: map2dmf_bench [--quick] [--pairs N] [--keep] [--only PART,...]
//                      [--batch PATH] [--mapgen PATH] [--floor PATH]
//                      [--interactive PATH|none]
// PART is startup, tile, points, labels, jobs or interactive. --quick
// takes small maps and few pairs, to show in seconds that the benchmark
// works. Work files (some 1.5 GB) go to a new folder under $TMPDIR (else
// /tmp), removed at the end, after Ctrl-C too, unless --keep is given.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/median.h"
#include "bench/synthetic_map.h"
#include "bench/timing_main.h"
#include "bench/work_directory.h"
#include "common/failure.h"
#include "platform/file_system.h"
#include "platform/host.h"

// The process's own environment, a null-ended array of strings. spawn copies its pointers into a
// fresh list, so a variable can be added for one child without changing what the benchmark and its
// other children see.
extern char** environ;

namespace map2dmf {
namespace {

using Seconds = std::chrono::duration<double>;
using SteadyClock = std::chrono::steady_clock;

// The aims are upper bounds: start times in seconds, peaks in MiB, the others as ratios of wall
// times. The speed-up share is the exception, being a lower bound.
constexpr double kStartSecondsAim = 0.005;
constexpr double kStartPeakMiBAim = 12;
constexpr double kOneTileAim = 3.0;
constexpr double kPointsAim = 1.3;
constexpr double kLabelsAim = 2.0;
constexpr double kBatchPeakMiBAim = 16;
constexpr double kSpeedUpShareAim = 0.85;
// The job count whose speed-up is judged. It has to be among the counts Run hands to MeasureJobs,
// or no verdict on the speed-up appears; with --quick (1 and 2 jobs) that is the case.
constexpr int kSpeedUpJobs = 8;
constexpr double kWholeAim = 1.5;  // --whole against the one sweep of the same map
constexpr double kInteractiveAim = 2.0;

// The tests of the aims that take more than a ratio and its bound, for
// the verdicts and the tables alike.
bool StartTimeMet(double seconds) { return seconds <= kStartSecondsAim; }
bool StartPeakMet(double mib) { return mib <= kStartPeakMiBAim; }
bool BatchPeakMet(double mib) { return mib <= kBatchPeakMiBAim; }
// The batch is held to the floor's own speed-up, not to the job count, since disk and memory limit
// both: if eight floor processes are 6.0 times as fast as one, the batch needs 0.85 * 6.0 = 5.1.
bool SpeedUpMet(double batch, double floor) { return batch >= kSpeedUpShareAim * floor; }

// The settings of one run. The program paths default to those fixed by the build's macros; they
// have to be paths, as spawn does not search PATH.
struct Options {
  int pairs = 7;
  bool quick = false;
  bool keep = false;
  std::vector<std::string> only;
  std::string batch = MAP2DMF_BENCH_BATCH;
  std::string mapgen = MAP2DMF_BENCH_MAPGEN;
  std::string floor = MAP2DMF_BENCH_FLOOR;
  std::string interactive = MAP2DMF_BENCH_INTERACTIVE;

  // An empty list stands for all parts. Names are compared whole and with case, so a name that is
  // no part matches nothing and adds nothing to the run.
  bool runs(const std::string& part) const {
    return only.empty() || std::find(only.begin(), only.end(), part) != only.end();
  }
};

double MiB(std::int64_t kib) { return static_cast<double>(kib) / 1024.0; }

// The format must take exactly one double. The result is cut at 63 characters.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

const char* Mark(bool met) { return met ? "PASS" : "MISS"; }

// 1234567 as "1,234,567".
std::string Thousands(std::int64_t value) {
  std::string digits = std::to_string(value);
  // Works from the right, so that the places still to come are not shifted by the commas already
  // set: 1234567 has 7 digits, at = 4 gives "1234,567" and at = 1 gives "1,234,567". The bound at
  // > 0 keeps 123456 from getting a leading comma.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), ",");
  }
  return digits;
}

// ------------------------------------------------------------ Ctrl-C

// Ctrl-C ends the running children at once (they take the default action);
// the parent notes it and stops at its next step, so that the work files go.
volatile sig_atomic_t interrupted = 0;

// Does no more than set the flag, as little else is allowed in a signal handler; the work of
// stopping is left to StopIfInterrupted.
extern "C" void NoteInterrupt(int) { interrupted = 1; }

// The zeroed action leaves SA_RESTART off, so a signal makes a blocking read or wait4 return with
// EINTR. The loops in capture and await take the call up again, so that a child is still reaped
// before the run stops.
void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = NoteInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// Throws from ordinary code, not from the handler, so that the stack unwinds and the work folder's
// owner in Run is destroyed. It is called once children have been reaped and between the steps
// that write maps.
void StopIfInterrupted() {
  if (interrupted) throw Failure("interrupted");
}

// ------------------------------------------------------------ children

using Arguments = std::vector<std::string>;

// One measurement: the wall time from before the first fork until the last child is reaped, and a
// peak that is a maximum over the processes, not their sum.
struct Timed {
  double seconds = 0;
  std::int64_t peakKiB = 0;  // the highest of the processes run together
};

// Runs programs as child processes. Their standard output goes nowhere (or
// into a pipe when captured), their standard error into a file of the work
// folder, shown when one fails. A child inherits no other descriptor of
// the benchmark's.
class Children {
 public:
  // The directory must exist for as long as children are started, since each of them opens its
  // error file there.
  explicit Children(const std::string& directory)
      : files_(MakeHostFileSystem()), errorPath_(directory + "/stderr.txt") {}

  // Starts every command at once; the time until the last has ended.
  Timed runTogether(const std::vector<Arguments>& commands) {
    // Children append to this file, so text left from an earlier run would otherwise turn up in
    // the message of a later failure.
    std::filesystem::remove(errorPath_);
    std::vector<pid_t> pids;
    // The room is made before the clock starts, so that growing the list is not timed.
    pids.reserve(commands.size());
    const auto start = SteadyClock::now();
    for (const Arguments& command : commands) pids.push_back(spawn(command, -1, false));
    Timed timed;
    bool failed = false;
    // Waits in the order of starting, whatever the order of ending: one that ended early simply
    // waits to be reaped, and the loop is through when the slowest is. A failure is noted and not
    // thrown here, so that the remaining children are reaped as well.
    for (const pid_t pid : pids) {
      const Ended ended = await(pid);
      timed.peakKiB = std::max(timed.peakKiB, ended.peakKiB);
      failed = failed || ended.status != 0;
    }
    timed.seconds = Seconds(SteadyClock::now() - start).count();
    // Asked before the failure: Ctrl-C also kills the children, which then count as failed, and
    // the run would be reported as a program's error instead of an interruption.
    StopIfInterrupted();
    if (failed) throw Failure(commands.front().front() + " failed: " + errorText());
    return timed;
  }

  Timed run(const Arguments& command) { return runTogether({command}); }

  // What the command writes to its standard output.
  std::string capture(const Arguments& command, bool traceLibraries) {
    std::filesystem::remove(errorPath_);
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the started program. The copy that dup2 makes as
    // its standard output does not carry the flag and stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw Failure(std::string("pipe: ") + std::strerror(errno));
    const pid_t pid = spawn(command, fds[1], traceLibraries);
    ::close(fds[1]);
    std::string output;
    char buffer[4096];
    // Reads up to the end of the pipe, which comes when the last write end is closed; that is why
    // the parent has closed its own first. The reading has to come before await, since a child
    // that fills the pipe blocks until someone reads and would never end.
    for (;;) {
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    const Ended ended = await(pid);
    StopIfInterrupted();
    if (ended.status != 0) throw Failure(command.front() + " failed: " + errorText());
    return output;
  }

 private:
  // How a child ended, as await puts it together from wait4.
  struct Ended {
    int status = 0;  // 0, or anything else for a failure
    std::int64_t peakKiB = 0;
  };

  // Everything the child needs is made before the fork.
  pid_t spawn(const Arguments& command, int output, bool traceLibraries) {
    // The pointers lead into the command's strings, which therefore must stay unchanged until the
    // fork. The const_cast is there for execve's signature; execve does not write to the strings.
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) environment.push_back(*variable);
    // With this variable set, the dynamic loader of glibc lists the shared libraries and ends
    // without running the program. It is an array and not a literal because the list holds
    // pointers to non-const char.
    static char trace[] = "LD_TRACE_LOADED_OBJECTS=1";
    if (traceLibraries) environment.push_back(trace);
    environment.push_back(nullptr);
    // The fork copies unwritten stdio buffers too, and the child's freopen would flush its copy:
    // text waiting in the parent would then be printed twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw Failure(std::string("fork: ") + std::strerror(errno));
    // Until execve the child still has the parent's handler, which would merely set a flag in the
    // child's own memory. The default actions let Ctrl-C end it in that short stretch as well.
    if (pid == 0) {
      ::signal(SIGINT, SIG_DFL);
      ::signal(SIGTERM, SIG_DFL);
      if (output >= 0) ::dup2(output, 1);
      // The child leaves with 126 when a redirection fails and 127 when the program cannot be
      // started; to the parent both are failures. _exit is used so that the parent's exit handlers
      // do not run a second time in the child.
      if (output < 0 && std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(126);
      // Append mode lets children that run at the same time share the file without writing over
      // one another's messages.
      if (std::freopen(errorPath_.c_str(), "a", stderr) == nullptr) ::_exit(126);
      ::execve(argv[0], argv.data(), environment.data());
      // Reached only when execve has failed, as it does not return otherwise. The message goes
      // into the error file, from where errorText picks it up.
      std::fprintf(stderr, "%s: %s\n", argv[0], std::strerror(errno));
      std::fflush(stderr);
      ::_exit(127);
    }
    return pid;
  }

  static Ended await(pid_t pid) {
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, with any descendants it has waited for. getrusage
    // for all children would keep the highest peak of the whole benchmark, and a small run after a
    // big one would show the big one's memory.
    while (::wait4(pid, &status, 0, &usage) < 0) {
      if (errno != EINTR) throw Failure(std::string("wait4: ") + std::strerror(errno));
    }
    // Exit code 3 stays 3, while an end by SIGINT (2) becomes 130, so a killed child never looks
    // like a success.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), usage.ru_maxrss};  // KiB on Linux
  }

  std::string errorText() {
    // Takes the first 4096 bytes at most and trims the text to what was read. A file that cannot
    // be opened, for example because no child got as far as making it, gives the same wording as
    // an empty one.
    std::string text(4096, '\0');
    try {
      const std::unique_ptr<RandomAccessFile> errors = files_->openFile(errorPath_);
      text.resize(errors->readAt(0, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size())));
    } catch (const Failure&) {
      text.clear();
    }
    return text.empty() ? "nothing on standard error" : text;
  }

  std::unique_ptr<FileSystem> files_;
  std::string errorPath_;
};

// ------------------------------------------------------------ outputs

struct WrittenFile {
  std::string name;
  std::uint64_t size = 0;
};

// Lists the folder's entries, taken to be plain files, with the sizes they have now; the programs
// writing there must have ended.
std::vector<WrittenFile> ListWritten(const std::string& directory) {
  std::vector<WrittenFile> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    files.push_back({entry.path().filename().string(), entry.file_size()});
  }
  // The order of a directory listing is not defined. Sorting gives the floor the same arguments,
  // and the digest the same order of bytes, from run to run.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return files;
}

// FNV-1a over the names and bytes of the DOS map files (the logs carry the
// time of the run), so that the bytes of two builds can be compared.
std::uint64_t DigestMaps(const std::string& directory, const std::vector<WrittenFile>& files,
                         std::uint64_t hash = 14695981039346656037ull) {
  // One FNV-1a step a byte: xor first, then multiply, wrapping at 64 bits. The state is the hash
  // parameter itself, so passing in an earlier result carries the digest on over a further folder,
  // as MeasureJobs does.
  const auto add = [&hash](const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  };
  std::unique_ptr<FileSystem> files_ = MakeHostFileSystem();
  std::vector<std::uint8_t> buffer(64 * 1024);
  for (const WrittenFile& file : files) {
    if (!file.name.ends_with(".DMF")) continue;
    add(reinterpret_cast<const std::uint8_t*>(file.name.data()), file.name.size());
    std::unique_ptr<RandomAccessFile> opened = files_->openFile(directory + "/" + file.name);
    // Moves on by what was really read, so a short read loses nothing; zero bytes mean the end of
    // the file.
    for (std::uint64_t at = 0;;) {
      const std::size_t got = opened->readAt(at, buffer);
      if (got == 0) break;
      add(buffer.data(), got);
      at += got;
    }
  }
  return hash;
}

// Gives an empty folder whether or not one was there, as remove_all accepts a missing path. The
// parent folder must exist. The callers do this before the clock of runTogether starts, so
// emptying the folder is not part of a time.
void Refresh(const std::string& directory) {
  std::filesystem::remove_all(directory);
  std::filesystem::create_directory(directory);
}

// ------------------------------------------------------------ pairs

struct Side {
  // One entry a run in both lists, added together, so that the same index means the same run.
  std::vector<double> seconds;
  std::vector<std::int64_t> peaks;

  void add(const Timed& timed) {
    seconds.push_back(timed.seconds);
    peaks.push_back(timed.peakKiB);
  }
  double median() const { return Median(seconds); }
  // The highest peak, not the median: the memory aims are limits that every run has to keep, and
  // one run above the limit is a miss. Without runs it is 0.
  std::int64_t peak() const { return peaks.empty() ? 0 : *std::max_element(peaks.begin(), peaks.end()); }
};

struct Paired {
  Side floor;
  Side batch;
  std::vector<double> ratios;  // each pair's batch over its floor
};

// One pair; the floor first in even pairs, the batch first in odd ones.
template <typename RunFloor, typename RunBatch>
void RunPair(int index, Paired& paired, RunFloor runFloor, RunBatch runBatch) {
  Timed floor;
  Timed batch;
  if (index % 2 == 0) {
    floor = runFloor();
    batch = runBatch();
  } else {
    batch = runBatch();
    floor = runFloor();
  }
  // Recorded once both have run, so an exception from either leaves the three lists equally long.
  paired.floor.add(floor);
  paired.batch.add(batch);
  // A load that slows both sides of a pair alike cancels out: 0.26 s over 0.20 s and 0.52 s over
  // 0.40 s are both 1.3.
  paired.ratios.push_back(batch.seconds / floor.seconds);
}

// The format is used once for every value and brings its own leading space as the separator.
void PrintList(const char* label, const std::vector<double>& values, const char* format) {
  std::printf("    %s:", label);
  for (const double value : values) std::printf(format, value);
  std::printf("\n");
}

void PrintPeaks(const char* label, const std::vector<std::int64_t>& peaks) {
  std::printf("    %s:", label);
  for (const std::int64_t peak : peaks) std::printf(" %.1f", MiB(peak));
  std::printf(" MiB\n");
}

void PrintPaired(const Paired& paired) {
  // The median of the ratios need not be the ratio of the two medians: floors of 1, 2 and 3 s with
  // batches of 3, 2 and 3 s have medians 2 and 3, which is 1.5, but pair ratios 3, 1 and 1 with
  // the median 1. The aims go by the latter.
  std::printf("    median: floor %.4f s, batch %.4f s; median of the pairs' ratios %.2f\n", paired.floor.median(),
              paired.batch.median(), Median(paired.ratios));
  PrintList("ratios", paired.ratios, " %.2f");
  PrintPeaks("batch peaks", paired.batch.peaks);
  std::printf("    floor peak %.1f MiB\n", MiB(paired.floor.peak()));
}

// ------------------------------------------------------------ aims

struct Aim {
  std::string text;
  bool met = false;
};

// Gathers the outcomes in the order they are added, so that they stand together after all the
// detailed figures.
class Verdicts {
 public:
  void add(std::string text, bool met) { aims_.push_back({std::move(text), met}); }

  void print() const {
    std::printf("\naims:\n");
    for (const Aim& aim : aims_) std::printf("  %s  %s\n", aim.met ? "PASS" : "MISS", aim.text.c_str());
  }

 private:
  std::vector<Aim> aims_;
};

// ------------------------------------------------------------ start-up

struct StartUp {
  // A label for the output, not a path. Labels that start with "io_floor" mark the floor, which is
  // shown for comparison and not held to the aims.
  std::string program;
  Side runs;
  int libraries = 0;
};

// Files the dynamic loader maps at start (the vDSO is not one).
int CountLibraries(const std::string& trace) {
  // A library found on disk is listed with its path, so a slash in the line counts it; the
  // loader's own line has one too. The vDSO is listed by name and address alone.
  int count = 0;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) count += line.find('/') != std::string::npos ? 1 : 0;
  return count;
}

StartUp MeasureStartUp(Children& children, const std::string& program, const Arguments& command, int runs) {
  StartUp result{program, {}, 0};
  children.run(command);  // the program's pages into the cache
  for (int run = 0; run < runs; ++run) result.runs.add(children.run(command));
  // The arguments are left out because under the trace the loader stops before the program would
  // see them.
  result.libraries = CountLibraries(children.capture({command.front()}, true));
  return result;
}

// ------------------------------------------------------------ single maps

struct MapCase {
  // The name that --only is compared with; several cases may share it, as the two maps of points
  // do.
  std::string part;
  std::string label;
  std::string fileName;
  SyntheticMapShape shape;
  double aim = 0;
  bool whole = false;  // --whole paired with the sweep too
};

// All that is kept of a measured map. The map and its outputs are deleted after measuring, so
// sizes, counts and digest are taken down here for the printing at the end.
struct MapResult {
  MapCase map;
  std::uint64_t mapBytes = 0;
  std::uint64_t outputBytes = 0;
  std::size_t outputFiles = 0;
  std::uint64_t digest = 0;
  Paired paired;
  Side whole;
  std::vector<double> wholeRatios;  // each --whole run over the sweep just before it
};

Arguments BatchCommand(const Options& options, int jobs, const std::string& outputs,
                       const std::vector<std::string>& maps, bool whole = false) {
  Arguments command{options.batch, "-j", std::to_string(jobs), "-o", outputs};
  if (whole) command.push_back("--whole");
  command.insert(command.end(), maps.begin(), maps.end());
  return command;
}

// The floor's arguments for the maps, each followed by the files it makes.
Arguments FloorCommand(const Options& options, const std::string& outputs, const std::vector<std::string>& maps,
                       const std::vector<std::vector<WrittenFile>>& written) {
  // A map that gave two files of 10 and 20 bytes becomes: -m, the map's path, first name, 10,
  // second name, 20. written[i] belongs to maps[i], so the two lists must be equally long and in
  // the same order.
  Arguments command{options.floor, outputs};
  for (std::size_t i = 0; i < maps.size(); ++i) {
    command.push_back("-m");
    command.push_back(maps[i]);
    for (const WrittenFile& file : written[i]) {
      command.push_back(file.name);
      command.push_back(std::to_string(file.size));
    }
  }
  return command;
}

// The batch's files for the map, from one run of it into a scratch folder.
std::vector<WrittenFile> Reference(Children& children, const Options& options, const std::string& map,
                                   const std::string& outputs) {
  // The outputs are left in the folder for the caller to digest; the next call, or the caller,
  // clears them away.
  Refresh(outputs);
  children.run(BatchCommand(options, 1, outputs, {map}));
  return ListWritten(outputs);
}

MapResult MeasureMap(Children& children, const Options& options, const std::string& directory, const MapCase& map) {
  MapResult result;
  result.map = map;
  const std::string path = directory + "/" + map.fileName;
  std::printf("%s: writing %s ...\n", map.label.c_str(), map.fileName.c_str());
  std::fflush(stdout);
  result.mapBytes = WriteSyntheticMap(path, map.shape);
  StopIfInterrupted();
  const std::string reference = directory + "/reference";
  const std::vector<WrittenFile> written = Reference(children, options, path, reference);
  result.outputFiles = written.size();
  for (const WrittenFile& file : written) result.outputBytes += file.size;
  result.digest = DigestMaps(reference, written);
  // From here on the list of names and sizes is enough, so the space is freed before the pairs are
  // run.
  std::filesystem::remove_all(reference);
  const std::string floorOut = directory + "/floor";
  const std::string batchOut = directory + "/batch";
  const std::string wholeOut = directory + "/whole";
  const Arguments floor = FloorCommand(options, floorOut, {path}, {written});
  const Arguments batch = BatchCommand(options, 1, batchOut, {path});
  std::printf("%s: %d pairs%s ...\n", map.label.c_str(), options.pairs, map.whole ? " and --whole" : "");
  std::fflush(stdout);
  for (int pair = 0; pair < options.pairs; ++pair) {
    RunPair(
        pair, result.paired,
        [&] {
          Refresh(floorOut);
          return children.run(floor);
        },
        [&] {
          Refresh(batchOut);
          return children.run(batch);
        });
    // An extra run after the pair. It is set against the batch time that RunPair has just added,
    // hence back(), so that both come from the same round.
    if (map.whole) {
      Refresh(wholeOut);
      const Timed whole = children.run(BatchCommand(options, 1, wholeOut, {path}, true));
      result.whole.add(whole);
      result.wholeRatios.push_back(whole.seconds / result.paired.batch.seconds.back());
    }
  }
  // remove_all deletes the map file as well as the folders, and does not mind that the --whole
  // folder is missing when that run was not asked for.
  for (const std::string& folder : {floorOut, batchOut, wholeOut, path}) std::filesystem::remove_all(folder);
  return result;
}

std::string MapDescription(const MapResult& result) {
  const SyntheticMapShape& shape = result.map.shape;
  char text[256];
  // File sizes are in MB of 1,000,000 bytes here, while the peaks elsewhere are in MiB of
  // 1,048,576.
  std::snprintf(text, sizeof text, "%s: %d points, %d counted and %d short labels, %.1f MB; %zu files, %.1f MB",
                result.map.label.c_str(), shape.pointRecords, shape.countedLabels, shape.shortLabels,
                static_cast<double>(result.mapBytes) / 1e6, result.outputFiles,
                static_cast<double>(result.outputBytes) / 1e6);
  return text;
}

void PrintMap(const MapResult& result, Verdicts& verdicts) {
  std::printf("\n%s\n    digest of the .DMF files %016llx\n", MapDescription(result).c_str(),
              static_cast<unsigned long long>(result.digest));
  PrintPaired(result.paired);
  // The verdict uses the unrounded ratio, the text two decimals: with an aim of 1.3, a ratio of
  // 1.304 reads as 1.30 and is still a MISS.
  const double ratio = Median(result.paired.ratios);
  verdicts.add(result.map.label + ": batch -j 1 at most " + Format("%.1f", result.map.aim) + "x the floor (" +
                   Format("%.2f", ratio) + ")",
               ratio <= result.map.aim);
  const double peak = MiB(result.paired.batch.peak());
  verdicts.add(result.map.label + ": batch peak at most " + Format("%.0f", kBatchPeakMiBAim) + " MiB (" +
                   Format("%.1f", peak) + ")",
               BatchPeakMet(peak));
  // Filled just for the cases that ask for --whole; otherwise there is neither a median to take
  // nor an aim to judge.
  if (!result.wholeRatios.empty()) {
    const double whole = Median(result.wholeRatios);
    std::printf("    --whole: median %.4f s, median of its ratios to the sweep before it %.2f\n", result.whole.median(),
                whole);
    PrintList("ratios", result.wholeRatios, " %.2f");
    PrintPeaks("--whole peaks", result.whole.peaks);
    verdicts.add(result.map.label + ": --whole at most " + Format("%.1f", kWholeAim) + "x the sweep (" +
                     Format("%.2f", whole) + ")",
                 whole <= kWholeAim);
  }
}

// ------------------------------------------------------------ many maps

struct JobsResult {
  int jobs = 0;
  Paired paired;
  std::vector<double> floorSpeedUps;  // each run's 1-process time over this one's
  std::vector<double> batchSpeedUps;
};

// The runs over one set of maps. The results keep the order of the job counts, and the first of
// them is the base of the speed-ups.
struct JobsRun {
  int maps = 0;
  SyntheticMapShape shape;
  std::uint64_t digest = 0;
  std::vector<JobsResult> results;
};

// The maps dealt out to `processes` floor processes, one after another.
std::vector<Arguments> FloorProcesses(const Options& options, const std::string& outputs,
                                      const std::vector<std::string>& maps,
                                      const std::vector<std::vector<WrittenFile>>& written, int processes) {
  std::vector<Arguments> commands;
  for (int process = 0; process < processes; ++process) {
    std::vector<std::string> share;
    std::vector<std::vector<WrittenFile>> shareWritten;
    // Deals the maps like cards: with 5 maps and 2 processes, the first gets maps 0, 2 and 4, the
    // second 1 and 3. All processes write into the same folder, so the output names must differ
    // between maps.
    for (std::size_t i = static_cast<std::size_t>(process); i < maps.size(); i += static_cast<std::size_t>(processes)) {
      share.push_back(maps[i]);
      shareWritten.push_back(written[i]);
    }
    commands.push_back(FloorCommand(options, outputs, share, shareWritten));
  }
  return commands;
}

// jobCounts must not be empty and must begin with 1, since its first entry serves as the
// single-process time for all the others.
JobsRun MeasureJobs(Children& children, const Options& options, const std::string& directory, int mapCount,
                    const SyntheticMapShape& shape, const std::vector<int>& jobCounts) {
  // The digest starts from the same value as DigestMaps does by default, and is then carried from
  // map to map.
  JobsRun run{mapCount, shape, 14695981039346656037ull, {}};
  std::printf("%d maps of %d points: writing them ...\n", mapCount, shape.pointRecords);
  std::fflush(stdout);
  std::vector<std::string> maps;
  std::vector<std::vector<WrittenFile>> written;
  const std::string reference = directory + "/reference";
  for (int i = 0; i < mapCount; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "MAPM%02d.MAP", i);
    maps.push_back(directory + "/" + name);
    SyntheticMapShape each = shape;
    // A seed of its own for each map, replacing whatever seed the shape came with. It depends on
    // the index alone, so a later run writes the same maps and the digests can be compared.
    each.seed = static_cast<std::uint32_t>(100 + i);
    WriteSyntheticMap(maps.back(), each);
    written.push_back(Reference(children, options, maps.back(), reference));
    // Folded in while the outputs are still there, as the reference folder is emptied for the next
    // map.
    run.digest = DigestMaps(reference, written.back(), run.digest);
    StopIfInterrupted();
  }
  std::filesystem::remove_all(reference);
  const std::string floorOut = directory + "/floor";
  const std::string batchOut = directory + "/batch";
  for (const int jobs : jobCounts) run.results.push_back({jobs, {}, {}, {}});
  for (int pair = 0; pair < options.pairs; ++pair) {
    std::printf("%d maps: pair %d of %d ...\n", mapCount, pair + 1, options.pairs);
    std::fflush(stdout);
    // Every round goes through all the job counts, instead of finishing one count first, so that
    // the times a speed-up is made of lie close together.
    for (std::size_t i = 0; i < run.results.size(); ++i) {
      JobsResult& result = run.results[i];
      const std::vector<Arguments> floor = FloorProcesses(options, floorOut, maps, written, result.jobs);
      // Adding the position to the pair number swaps the order between neighbouring counts too: in
      // round 0 the floor goes first for -j 1 and the batch for -j 2, in round 1 the other way
      // round.
      RunPair(
          pair + static_cast<int>(i), result.paired,
          [&] {
            Refresh(floorOut);
            return children.runTogether(floor);
          },
          [&] {
            Refresh(batchOut);
            return children.run(BatchCommand(options, result.jobs, batchOut, maps));
          });
      // The first count has already run in this round, so back() is its time from the same round:
      // 8.0 s alone and 2.0 s with more jobs give 4. For the first count itself the result is
      // exactly 1.
      const JobsResult& single = run.results.front();
      result.floorSpeedUps.push_back(single.paired.floor.seconds.back() / result.paired.floor.seconds.back());
      result.batchSpeedUps.push_back(single.paired.batch.seconds.back() / result.paired.batch.seconds.back());
    }
  }
  std::filesystem::remove_all(floorOut);
  std::filesystem::remove_all(batchOut);
  for (const std::string& map : maps) std::filesystem::remove(map);
  return run;
}

void PrintJobs(const JobsRun& run, Verdicts& verdicts) {
  std::printf("\n%d maps of %s points (%u processors), digest of the .DMF files %016llx\n", run.maps,
              Thousands(run.shape.pointRecords).c_str(), std::thread::hardware_concurrency(),
              static_cast<unsigned long long>(run.digest));
  for (const JobsResult& result : run.results) {
    std::printf("  -j %d against %d floor process%s\n", result.jobs, result.jobs, result.jobs == 1 ? "" : "es");
    PrintPaired(result.paired);
    // The speed-ups of -j 1 are 1 by construction and say nothing.
    if (result.jobs == 1) continue;
    std::printf("    own speed-ups (-j 1 time over this one, median): floor %.2f, batch %.2f\n",
                Median(result.floorSpeedUps), Median(result.batchSpeedUps));
    PrintList("floor speed-ups", result.floorSpeedUps, " %.2f");
    PrintList("batch speed-ups", result.batchSpeedUps, " %.2f");
  }
  // The first entry is -j 1, the setting that the memory aim is about; the peaks of the other
  // counts are printed without a verdict.
  const double peak = MiB(run.results.front().paired.batch.peak());
  verdicts.add(std::to_string(run.maps) + " maps: batch -j 1 peak at most " + Format("%.0f", kBatchPeakMiBAim) +
                   " MiB (" + Format("%.1f", peak) + ")",
               BatchPeakMet(peak));
  for (const JobsResult& result : run.results) {
    if (result.jobs != kSpeedUpJobs) continue;
    const double floor = Median(result.floorSpeedUps);
    const double batch = Median(result.batchSpeedUps);
    verdicts.add("-j " + std::to_string(kSpeedUpJobs) + ": batch speed-up at least " +
                     Format("%.2f", kSpeedUpShareAim) + "x the floor's (" + Format("%.2f", batch) + " against " +
                     Format("%.2f", floor) + ")",
                 SpeedUpMet(batch, floor));
  }
}

// ------------------------------------------------------------ interactive

struct InteractiveResult {
  // Stays false when the part was not run, and the markdown then leaves its table out.
  bool measured = false;
  double ratio = 0;
};

InteractiveResult MeasureInteractive(Children& children, const Options& options) {
  std::printf("a tile on the terminal: %s ...\n", options.interactive.c_str());
  std::fflush(stdout);
  const std::string output = children.capture({options.interactive, "--repeat", std::to_string(options.pairs)}, false);
  std::printf("%s", output.c_str());
  InteractiveResult result;
  // This text has to match what the interactive benchmark prints, down to the space at the end, as
  // the number is read from right behind it.
  const std::string key = "median of the runs' ratios ";
  const std::size_t at = output.find(key);
  if (at != std::string::npos)
    result.measured = std::sscanf(output.c_str() + at + key.size(), "%lf", &result.ratio) == 1;
  // Stops the run rather than going on with a ratio of 0, which would pass as meeting the aim.
  if (!result.measured) throw Failure(options.interactive + " printed no median ratio");
  return result;
}

// ------------------------------------------------------------ the machine

std::string FirstLineWith(const std::string& path, const std::string& key) {
  std::unique_ptr<FileSystem> files = MakeHostFileSystem();
  // Files under /proc report a size of 0, so the size cannot tell how much to read. A fixed buffer
  // is filled in one read and trimmed to what came; a line beyond it is not found.
  std::string text(256 * 1024, '\0');
  try {
    std::unique_ptr<RandomAccessFile> file = files->openFile(path);
    text.resize(file->readAt(0, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size())));
  } catch (const Failure&) {
    return "";
  }
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(key) != std::string::npos) return line;
  }
  return "";
}

std::string CpuModel() {
  const std::string line = FirstLineWith("/proc/cpuinfo", "model name");
  const std::size_t colon = line.find(':');
  // The line reads like "model name : text", so the value starts two characters after the colon,
  // past the space.
  return colon == std::string::npos ? "unknown" : line.substr(colon + 2);
}

std::string Kernel() {
  utsname names{};
  return ::uname(&names) == 0 ? std::string(names.sysname) + " " + names.release : "unknown";
}

// The type and device of the mount the folder is on (the longest mount
// point that is a prefix of it), its size and its free space.
std::string FileSystemOf(const std::string& directory) {
  std::unique_ptr<FileSystem> files = MakeHostFileSystem();
  std::string text(1024 * 1024, '\0');
  std::unique_ptr<RandomAccessFile> file = files->openFile("/proc/self/mounts");
  text.resize(file->readAt(0, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size())));
  // Mount points are absolute and free of links, so the folder's path is resolved to the same form
  // before they are compared.
  const std::string path = std::filesystem::canonical(directory).string();
  std::string best;
  std::string found = "unknown";
  std::istringstream lines(text);
  for (std::string device, point, type, rest; lines >> device >> point >> type && std::getline(lines, rest);) {
    // The slash at the end keeps /data from matching /database. The root already ends in one and
    // is taken as it is, as "//" would match nothing.
    const bool contains = path == point || path.starts_with(point == "/" ? point : point + "/");
    // Of two mounts on the same point the later one covers the earlier, so a tie goes to the later
    // line.
    if (contains && point.size() >= best.size()) {
      best = point;
      found = type;
      found.append(" (").append(device).append(" on ").append(point);
    }
  }
  const std::filesystem::space_info space = std::filesystem::space(directory);
  // The last piece closes the bracket opened in the loop, as in "ext4 (/dev/sda1 on /, 500 GB, 200
  // GB free)". available is what an ordinary user may still fill, which can be less than all free
  // blocks.
  return found + Format(", %.0f GB", static_cast<double>(space.capacity) / 1e9) +
         Format(", %.0f GB free)", static_cast<double>(space.available) / 1e9);
}

std::string LoadText() {
  double load[3] = {0, 0, 0};
  // getloadavg returns how many of the averages it could get; fewer than three are not shown.
  if (::getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
  return text;
}

// ------------------------------------------------------------ markdown

struct Report {
  std::vector<StartUp> startUps;
  std::vector<MapResult> maps;
  std::vector<JobsRun> jobs;
  InteractiveResult interactive;
  std::string machine;
};

// Below a tenth of a second in milliseconds: 0.0042 gives "4.2 ms" and 0.25 gives "0.250 s".
std::string Seconds3(double seconds) {
  return seconds < 0.1 ? Format("%.1f ms", seconds * 1000) : Format("%.3f s", seconds);
}

void PrintStartUpTable(const std::vector<StartUp>& startUps) {
  std::printf(
      "\n| start-up | median wall time | peak memory | shared libraries | aim: %.0f ms, %.0f MiB |\n"
      "|---|---|---|---|---|\n",
      kStartSecondsAim * 1000, kStartPeakMiBAim);
  for (const StartUp& start : startUps) {
    const bool floor = start.program.starts_with("io_floor");
    // The table has one mark for both aims, so time and memory must both be met, whereas
    // CheckStartUp gives a verdict on each.
    const bool met = StartTimeMet(start.runs.median()) && StartPeakMet(MiB(start.runs.peak()));
    std::printf("| %s | %s | %.1f MiB | %d | %s |\n", start.program.c_str(), Seconds3(start.runs.median()).c_str(),
                MiB(start.runs.peak()), start.libraries, floor ? "(the floor)" : Mark(met));
  }
}

void PrintMapTable(const std::vector<MapResult>& maps) {
  std::printf(
      "\n| map | floor | map2dmf-batch -j 1 | median of the pairs' ratios | aim | batch peak memory (floor's) |\n"
      "|---|---|---|---|---|---|\n");
  for (const MapResult& map : maps) {
    const SyntheticMapShape& shape = map.map.shape;
    const double ratio = Median(map.paired.ratios);
    const double peak = MiB(map.paired.batch.peak());
    std::printf("| %s: %s points, %s + %s labels, %.1f MB | %s | %s | %.2f | %.1f %s | %.1f MiB %s (%.1f) |\n",
                map.map.label.c_str(), Thousands(shape.pointRecords).c_str(), Thousands(shape.countedLabels).c_str(),
                Thousands(shape.shortLabels).c_str(), static_cast<double>(map.mapBytes) / 1e6,
                Seconds3(map.paired.floor.median()).c_str(), Seconds3(map.paired.batch.median()).c_str(), ratio,
                map.map.aim, Mark(ratio <= map.map.aim), peak, Mark(BatchPeakMet(peak)), MiB(map.paired.floor.peak()));
    if (!map.wholeRatios.empty()) {
      const double whole = Median(map.wholeRatios);
      // The columns of the table above are put to another use here: the sweep's time stands in the
      // floor's place, the --whole time in the batch's, and the peak has no second figure beside
      // it.
      std::printf("| the same, --whole against the sweep | %s (sweep) | %s | %.2f | %.1f %s | %.1f MiB |\n",
                  Seconds3(map.paired.batch.median()).c_str(), Seconds3(map.whole.median()).c_str(), whole, kWholeAim,
                  Mark(whole <= kWholeAim), MiB(map.whole.peak()));
    }
  }
}

void PrintJobsTable(const JobsRun& run) {
  std::printf("\n| %d maps of %s points |", run.maps, Thousands(run.shape.pointRecords).c_str());
  for (const JobsResult& result : run.results) std::printf(" -j %d |", result.jobs);
  std::printf("\n|---|");
  for (std::size_t i = 0; i < run.results.size(); ++i) std::printf("---|");
  // Begins with a line break and leaves its own line open, so the next row or the final line break
  // ends it. cell has to return a std::string, whose text lives until printf is done.
  const auto row = [&](const char* label, auto cell) {
    std::printf("\n| %s |", label);
    for (const JobsResult& result : run.results) std::printf(" %s |", cell(result).c_str());
  };
  row("floor, N processes at once", [](const JobsResult& r) { return Seconds3(r.paired.floor.median()); });
  row("map2dmf-batch -j N", [](const JobsResult& r) { return Seconds3(r.paired.batch.median()); });
  row("median of the pairs' ratios", [](const JobsResult& r) { return Format("%.2f", Median(r.paired.ratios)); });
  row("floor's own speed-up", [](const JobsResult& r) { return Format("%.2f", Median(r.floorSpeedUps)); });
  row("batch's own speed-up", [](const JobsResult& r) {
    const double floor = Median(r.floorSpeedUps);
    const double batch = Median(r.batchSpeedUps);
    // The aim depends on the measured floor, so its figure is worked out here: a floor speed-up of
    // 6.00 is shown as an aim of 5.10.
    if (r.jobs != kSpeedUpJobs) return Format("%.2f", batch);
    return Format("%.2f", batch) + Format(" (aim %.2f ", kSpeedUpShareAim * floor) + Mark(SpeedUpMet(batch, floor)) +
           ")";
  });
  row("batch peak memory", [](const JobsResult& r) { return Format("%.1f MiB", MiB(r.paired.batch.peak())); });
  std::printf("\n");
}

void PrintMarkdown(const Report& report) {
  std::printf("\n---- markdown ----\n\n%s\n", report.machine.c_str());
  if (!report.startUps.empty()) PrintStartUpTable(report.startUps);
  if (!report.maps.empty()) PrintMapTable(report.maps);
  for (const JobsRun& run : report.jobs) PrintJobsTable(run);
  if (report.interactive.measured) {
    std::printf(
        "\n| a tile on the terminal against the batch's tile | median of the runs' ratios | aim |\n|---|---|---|\n"
        "| 1,000,000-point map, 100x50 cells | %.2f | %.1f %s |\n",
        report.interactive.ratio, kInteractiveAim, Mark(report.interactive.ratio <= kInteractiveAim));
  }
}

// ------------------------------------------------------------ the run

Options ParseOptions(int argc, char** argv) {
  Options options;
  bool pairsGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // Whether another argument follows. An option that needs a value but comes last matches none
    // of the branches and ends in the usage message.
    const bool valued = i + 1 < argc;
    if (argument == "--keep") {
      options.keep = true;
    } else if (argument == "--quick") {
      options.quick = true;
    } else if (argument == "--pairs" && valued) {
      // atoi gives 0 for text that is no number, and max lifts this and negative numbers to 1: the
      // medians and back() need at least one pair.
      options.pairs = std::max(1, std::atoi(argv[++i]));
      pairsGiven = true;
    } else if (argument == "--only" && valued) {
      std::stringstream list(argv[++i]);
      for (std::string part; std::getline(list, part, ',');) options.only.push_back(part);
    } else if (argument == "--batch" && valued) {
      options.batch = argv[++i];
    } else if (argument == "--mapgen" && valued) {
      options.mapgen = argv[++i];
    } else if (argument == "--floor" && valued) {
      options.floor = argv[++i];
    } else if (argument == "--interactive" && valued) {
      options.interactive = argv[++i];
    } else {
      throw Failure(
          "usage: map2dmf_bench [--quick] [--pairs N] [--keep] [--only PART,...] [--batch PATH] [--mapgen PATH] "
          "[--floor PATH] [--interactive PATH|none]");
    }
  }
  // Settled after the loop, so that the order of the arguments does not matter and a --pairs given
  // by the user wins over the 3 of --quick.
  if (options.quick && !pairsGiven) options.pairs = 3;
  // --quick turns the terminal part off even if --interactive named a program.
  if (options.quick) options.interactive = "none";
  return options;
}

std::vector<MapCase> MapCases(const Options& options) {
  SyntheticMapShape oneTile{2'000, 20, 20, 4};
  // An area of a tenth of a degree each way, which keeps the records within one tile.
  oneTile.height = oneTile.width = kMapUnitsPerDegree / 10;
  if (options.quick) {
    return {{"tile", "one-tile map", "MAPTILE.MAP", oneTile, kOneTileAim},
            {"points", "small map", "MAPSMALL.MAP", {20'000, 400, 100, 1}, kPointsAim},
            {"points", "large map", "MAPLARGE.MAP", {100'000, 400, 2'300, 2}, kPointsAim, true},
            {"labels", "label map", "MAPLABEL.MAP", {1'000, 3'000, 20'000, 3}, kLabelsAim}};
  }
  return {{"tile", "one-tile map", "MAPTILE.MAP", oneTile, kOneTileAim},
          {"points", "1 M map", "MAPSMALL.MAP", {1'000'000, 20'000, 5'000, 1}, kPointsAim},
          {"points", "10 M map", "MAPLARGE.MAP", {10'000'000, 20'000, 230'000, 2}, kPointsAim, true},
          {"labels", "label map", "MAPLABEL.MAP", {10'000, 30'000, 1'000'000, 3}, kLabelsAim}};
}

void CheckStartUp(const StartUp& start, Verdicts& verdicts) {
  const double ms = start.runs.median() * 1000;
  const double peak = MiB(start.runs.peak());
  std::printf("%s: median %.2f ms, peak %.1f MiB, %d shared libraries\n", start.program.c_str(), ms, peak,
              start.libraries);
  std::vector<double> runs;
  for (const double seconds : start.runs.seconds) runs.push_back(seconds * 1000);
  PrintList("runs (ms)", runs, " %.2f");
  // The floor's figures are printed above as a measure for the others; there is nothing to pass or
  // miss.
  if (start.program.starts_with("io_floor")) return;
  verdicts.add(
      start.program + ": at most " + Format("%.0f", kStartSecondsAim * 1000) + " ms (" + Format("%.2f", ms) + ")",
      StartTimeMet(start.runs.median()));
  verdicts.add(
      start.program + ": peak at most " + Format("%.0f", kStartPeakMiBAim) + " MiB (" + Format("%.1f", peak) + ")",
      StartPeakMet(peak));
}

int Run(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  // Set before the work folder is made: with the default action still in force, a Ctrl-C just
  // after would end the process and leave the folder behind.
  CatchInterrupts();
  // Declared before the objects that use the folder, so it is destroyed after them, also when an
  // exception ends the run.
  const WorkDirectory work("map2dmf-bench", options.keep);
  const std::string directory = work.path().string();
  Children children(directory);
  Report report;
  // Put together before any measuring, so that the load average shows what else the machine was
  // doing and not the benchmark's own work.
  report.machine = "Machine: " + CpuModel() + ", " + std::to_string(std::thread::hardware_concurrency()) +
                   " processors, " + Kernel() + "; work files on " + FileSystemOf(directory) + "; " + Today() +
                   "; load average at the start " + LoadText() + ".";
  std::printf("%s\nbatch %s\nfloor %s\nwork directory %s\n\n", report.machine.c_str(), options.batch.c_str(),
              options.floor.c_str(), directory.c_str());
  Verdicts verdicts;
  if (options.runs("startup")) {
    // The start-up part has its own number of runs; --pairs does not change it.
    const int runs = options.quick ? 3 : 21;
    report.startUps.push_back(MeasureStartUp(children, "map2dmf-batch --version", {options.batch, "--version"}, runs));
    report.startUps.push_back(MeasureStartUp(children, "mapgen --version", {options.mapgen, "--version"}, runs));
    // With an output folder and no map the floor just starts and ends, which is the least a
    // process costs here.
    report.startUps.push_back(
        MeasureStartUp(children, "io_floor with nothing to do", {options.floor, directory}, runs));
    for (const StartUp& start : report.startUps) CheckStartUp(start, verdicts);
  }
  for (const MapCase& map : MapCases(options)) {
    if (options.runs(map.part)) report.maps.push_back(MeasureMap(children, options, directory, map));
  }
  if (options.runs("jobs")) {
    const std::vector<int> jobs = options.quick ? std::vector<int>{1, 2} : std::vector<int>{1, 2, 4, kSpeedUpJobs};
    const SyntheticMapShape shape =
        options.quick ? SyntheticMapShape{20'000, 400, 100, 0} : SyntheticMapShape{1'000'000, 20'000, 5'000, 0};
    report.jobs.push_back(MeasureJobs(children, options, directory, options.quick ? 4 : 32, shape, jobs));
  }
  if (options.runs("interactive") && options.interactive != "none") {
    report.interactive = MeasureInteractive(children, options);
    verdicts.add("a tile on the terminal at most " + Format("%.1f", kInteractiveAim) + "x the batch's tile (" +
                     Format("%.2f", report.interactive.ratio) + ")",
                 report.interactive.ratio <= kInteractiveAim);
  }
  // The maps and jobs are reported after all measuring is done, so a Failure on the way ends the
  // run without their figures or the list of aims.
  for (const MapResult& map : report.maps) PrintMap(map, verdicts);
  for (const JobsRun& run : report.jobs) PrintJobs(run, verdicts);
  verdicts.print();
  // Added after the last measurement, so that the reader of the tables can see whether the load
  // changed during the run.
  report.machine += " Load average at the end " + LoadText() + ".";
  PrintMarkdown(report);
  // A missed aim does not change the result: the run counts as successful once all was measured
  // and printed.
  return 0;
}

}  // namespace
}  // namespace map2dmf

int main(int argc, char** argv) {
  return map2dmf::TimingMain("map2dmf_bench", [&] { return map2dmf::Run(argc, argv); });
}
