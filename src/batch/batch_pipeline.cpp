#include "batch/batch_pipeline.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <new>
#include <system_error>
#include <utility>

#include "common/exit_status.h"
#include "common/failure.h"
#include "platform/dos_names.h"
#include "source/selection.h"

namespace map2dmf {
namespace {

namespace fs = std::filesystem;

// Waits wake now and then, so that the break key is seen at once.
constexpr std::chrono::milliseconds kWakeEvery{50};

// The last part of a path, upper-cased as created files are named.
std::string FileNameOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return UpperCase(slash == std::string::npos ? path : path.substr(slash + 1));
}

// The names under which the map may be read: as named, and as the link it
// is named by leads. Its directory is left aside: a map of such a name
// anywhere waits, which only costs time.
std::vector<std::string> NamesReadAs(const std::string& map) {
  std::vector<std::string> names{FileNameOf(map)};
  std::error_code error;
  const fs::path target = fs::weakly_canonical(map, error);
  if (!error && FileNameOf(target.string()) != names.front()) names.push_back(FileNameOf(target.string()));
  return names;
}

// The base name whose files include this file name: NAME.LOG, or the tile
// files NAMEba.DMF with a band letter from a to e and a column letter from
// a to d, all upper case as they are created.
std::optional<std::string> BaseNameWritingFile(const std::string& file) {
  if (file.size() >= 4 && file.ends_with(".LOG")) return file.substr(0, file.size() - 4);
  if (file.size() >= 6 && file.ends_with(".DMF")) {
    const char band = file[file.size() - 6];
    const char column = file[file.size() - 5];
    if (band >= 'A' && band <= 'E' && column >= 'A' && column <= 'D') return file.substr(0, file.size() - 6);
  }
  return std::nullopt;
}

// Failures that a map's sweep may meet only because other maps are
// converted beside it, holding memory, open files or disk space.
bool IsShortage(const std::string& message) {
  return message == "Too many files" || message == "Disk full" || message == "Out of memory";
}

}  // namespace

BatchPipeline::BatchPipeline(const BatchOptions& options, const std::vector<std::string>& entries, FileSystem& host,
                             Clock& clock, int jobs, Steps steps, StopToken stop)
    : options_(options),
      entries_(entries),
      host_(host),
      clock_(clock),
      directory_(options.outputDirectory.value_or(".")),
      steps_(std::move(steps)),
      runStop_(stop),
      giveUp_(stop),
      stopJobs_(giveUp_.token()),
      threadCount_(std::clamp(jobs, 1, kMostJobs)) {}

BatchPipeline::~BatchPipeline() { stop(); }

// Which earlier map each one must wait for: the latest one that writes the
// same names, or that writes a file of the name this map is read from.
// Maps whose entry names no map are converted tile by tile at their turn,
// which tells the same failure.
void BatchPipeline::plan() {
  std::map<std::string, std::size_t> latestWriting;  // upper-case base name -> map
  for (std::size_t index = 0; index < options_.maps.size(); ++index) {
    const std::string& map = options_.maps[index];
    Job job;
    job.map = map;
    std::optional<std::string> key;
    try {
      key = UpperCase(Selection(entries_[index]).baseName());
      job.entry = entries_[index];
    } catch (const Failure&) {
      job.entry.reset();
    }
    const auto latest = [&](const std::string& base) -> std::optional<std::size_t> {
      const auto found = latestWriting.find(base);
      if (found == latestWriting.end()) return std::nullopt;
      return found->second;
    };
    if (key) job.after = latest(*key);
    for (const std::string& name : NamesReadAs(map)) {
      if (const auto base = BaseNameWritingFile(name)) {
        const std::optional<std::size_t> writer = latest(*base);
        if (writer && (!job.after || *writer > *job.after)) job.after = writer;
      }
    }
    if (key) latestWriting[*key] = jobs_.size();
    jobs_.push_back(std::move(job));
  }
}

int BatchPipeline::run() {
  plan();
  // With one job at a time the maps are converted here, each just before
  // its turn.
  const int threads = std::min(threadCount_, static_cast<int>(jobs_.size()));
  if (threads > 1) startThreads(threads);
  PenCarry pen = firstPen_;
  for (std::size_t index = 0; index < jobs_.size(); ++index) {
    // The jobs' work on this map and the maps after it is used only where
    // no sweep ran short.
    if (!threads_.empty()) {
      awaitConverted(index);
      fallBackIfShort(index);
    }
    if (threads_.empty()) convert(index, giveUp_.token(), true);
    const int status = finish(index, pen);
    if (status != kExitSuccess) {
      stop();
      return status;
    }
  }
  stop();
  return kExitSuccess;
}

// Two maps ahead for each job: enough to keep every job busy while the
// maps are published in order, and no more prepared work than that. Where
// not every job can be started, none is: the maps go one after another.
void BatchPipeline::startThreads(int count) {
  lookAhead_ = 2 * static_cast<std::size_t>(count);
  for (int i = 0; i < count; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error& error) {
      stopThreads();
      if (steps_.tellOneAtATime) steps_.tellOneAtATime(std::nullopt, error.code().message(), count);
      return;
    }
  }
}

void BatchPipeline::stopThreads() {
  stopJobs_.requestStop();
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void BatchPipeline::stop() {
  giveUp_.requestStop();
  stopThreads();
}

void BatchPipeline::work() {
  for (;;) {
    std::size_t index = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      while (!stopJobs_.stopRequested() && nextToConvert_ < jobs_.size() && nextToConvert_ >= published_ + lookAhead_) {
        changed_.wait_for(lock, kWakeEvery);
      }
      if (stopJobs_.stopRequested() || nextToConvert_ == jobs_.size()) return;
      index = nextToConvert_++;
    }
    convert(index, stopJobs_.token(), false);
  }
}

void BatchPipeline::convert(std::size_t index, StopToken stop, bool alone) {
  std::unique_lock<std::mutex> lock(mutex_);
  Job& job = jobs_[index];
  // Earlier maps that write the same names, or this map's file, first.
  while (job.after && published_ <= *job.after && !stop.stopRequested()) {
    changed_.wait_for(lock, kWakeEvery);
  }
  if (stop.stopRequested() || !job.entry) {
    job.state = stop.stopRequested() ? State::kSkipped : State::kFailed;
    changed_.notify_all();
    return;
  }
  job.state = State::kConverting;
  State ending = State::kFailed;
  std::optional<std::string> shortOf;
  try {
    lock.unlock();
    const Selection selection(*job.entry);
    auto files = std::make_unique<BatchFileSystem>(host_, directory_);
    files->useSource(selection.fileName(), job.map);
    auto sweep =
        std::make_unique<MapSweep>(*files, clock_, *job.entry, std::numeric_limits<std::int64_t>::max(),
                                   alone ? MapSweep::kSweepsInTwoFrom : std::numeric_limits<std::int64_t>::max());
    sweep->open();
    lock.lock();
    job.files = std::move(files);
    job.passesPenOn = sweep->passesPenOn();
    changed_.notify_all();
    std::optional<PenCarry> pen = PenCarry{};
    if (sweep->needsPen()) pen = penBefore(index, lock, stop);
    lock.unlock();
    if (pen) {
      sweep->convert(*pen, stop);
      ending = State::kConverted;
    } else {
      ending = State::kSkipped;
    }
    lock.lock();
    if (ending == State::kConverted && !*job.passesPenOn) job.endPen = sweep->endPen();
    job.sweep = std::move(sweep);
  } catch (const Failure& failure) {
    ending = State::kFailed;
    if (IsShortage(failure.message())) shortOf = failure.message();
  } catch (const std::bad_alloc&) {
    ending = State::kFailed;
    shortOf = "Out of memory";
  } catch (const Interrupted&) {
    ending = stop.stopRequested() && !giveUp_.stopRequested() ? State::kSkipped : State::kInterrupted;
  } catch (const std::exception& error) {
    // Whatever else a job meets, the map is converted again as one job
    // converts it, and meets there what one job meets.
    ending = State::kFailed;
    shortOf = error.what();
  }
  if (!lock.owns_lock()) lock.lock();
  job.state = ending;
  job.shortOf = shortOf;
  if (shortOf && !firstShort_) firstShort_ = index;
  changed_.notify_all();
}

// The pen that the maps before leave: the last one's, or, where a map has
// no point records, the one before it.
std::optional<PenCarry> BatchPipeline::knownPenBefore(std::size_t index) const {
  for (std::size_t before = index; before-- > 0;) {
    const Job& job = jobs_[before];
    if (job.endPen) return job.endPen;
    if (!job.passesPenOn || !*job.passesPenOn) return std::nullopt;
  }
  return firstPen_;
}

std::optional<PenCarry> BatchPipeline::penBefore(std::size_t index, std::unique_lock<std::mutex>& lock,
                                                 StopToken stop) {
  for (;;) {
    if (const auto pen = knownPenBefore(index)) return pen;
    if (stop.stopRequested()) return std::nullopt;
    changed_.wait_for(lock, kWakeEvery);
  }
}

// The map's turn: its files published and its progress told, or, where
// its sweep failed, the map converted again tile by tile, here.
void BatchPipeline::awaitConverted(std::size_t index) {
  const Job& job = jobs_[index];
  std::unique_lock<std::mutex> lock(mutex_);
  while ((job.state == State::kQueued || job.state == State::kConverting) && !runStop_.stopRequested()) {
    changed_.wait_for(lock, kWakeEvery);
  }
}

int BatchPipeline::finish(std::size_t index, PenCarry& pen) {
  Job& job = jobs_[index];
  awaitConverted(index);
  if (runStop_.stopRequested() || job.state == State::kInterrupted) return steps_.tellInterrupted(index);
  if (job.state == State::kConverted && publish(job)) {
    if (!*job.passesPenOn) pen = *job.endPen;
    const int status = steps_.tellSwept(index, *job.sweep);
    if (status != kExitSuccess) return status;
  } else {
    if (job.sweep) job.sweep->discard();
    const int status = steps_.tileByTile(index, pen);
    if (status != kExitSuccess) return status;
  }
  const std::lock_guard<std::mutex> guard(mutex_);
  job.endPen = pen;
  job.sweep.reset();
  job.files.reset();
  published_ = index + 1;
  changed_.notify_all();
  return kExitSuccess;
}

// Only the maps before index are published: the rest, staged, converted
// or in hand, start again, and the jobs beside this thread end.
void BatchPipeline::fallBackIfShort(std::size_t index) {
  std::optional<std::size_t> shortMap;
  {
    const std::lock_guard<std::mutex> guard(mutex_);
    shortMap = firstShort_;
  }
  if (!shortMap || threads_.empty() || runStop_.stopRequested()) return;
  const int jobs = static_cast<int>(threads_.size());
  stopThreads();
  const std::string reason = jobs_[*shortMap].shortOf.value_or("Out of memory");
  for (std::size_t later = index; later < jobs_.size(); ++later) {
    Job& job = jobs_[later];
    if (job.sweep) job.sweep->discard();
    job.sweep.reset();
    job.files.reset();
    job.state = State::kQueued;
    job.passesPenOn.reset();
    job.endPen.reset();
    job.shortOf.reset();
  }
  if (steps_.tellOneAtATime) steps_.tellOneAtATime(index, reason, jobs);
}

// False when a file could not take its name: the map is then converted
// again tile by tile, which replaces what was published and fails where a
// run of one map after another fails.
bool BatchPipeline::publish(Job& job) {
  try {
    job.sweep->publish();
  } catch (const Failure&) {
    return false;
  }
  return true;
}

}  // namespace map2dmf
