#include "convert/batch_pipeline.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "common/exit_status.h"
#include "common/failure.h"
#include "platform/dos_names.h"
#include "platform/ending_signals.h"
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

}  // namespace

BatchPipeline::BatchPipeline(const BatchOptions& options, const std::vector<std::string>& entries, FileSystem& host,
                             Clock& clock, int jobs, Steps steps)
    : options_(options),
      entries_(entries),
      host_(host),
      clock_(clock),
      directory_(options.outputDirectory.value_or(".")),
      steps_(std::move(steps)),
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
  const int threads = std::min(threadCount_, static_cast<int>(jobs_.size()));
  // With one job at a time the maps are converted here, each just before
  // its turn.
  if (threads > 1) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  }
  PenCarry pen = firstPen_;
  for (std::size_t index = 0; index < jobs_.size(); ++index) {
    if (threads <= 1) convert(index);
    const int status = finish(index, pen);
    if (status != kExitSuccess) {
      stop();
      return status;
    }
  }
  stop();
  return kExitSuccess;
}

void BatchPipeline::stop() {
  givenUp_ = true;
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void BatchPipeline::work() {
  for (;;) {
    std::size_t index = 0;
    {
      const std::lock_guard<std::mutex> guard(mutex_);
      if (givenUp_ || nextToConvert_ == jobs_.size()) return;
      index = nextToConvert_++;
    }
    convert(index);
  }
}

void BatchPipeline::convert(std::size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  Job& job = jobs_[index];
  // Earlier maps that write the same names, or this map's file, first.
  while (job.after && published_ <= *job.after && !givenUp_ && !InterruptRequested()) {
    changed_.wait_for(lock, kWakeEvery);
  }
  if (givenUp_ || InterruptRequested() || !job.entry) {
    job.state = givenUp_ || InterruptRequested() ? State::kSkipped : State::kFailed;
    changed_.notify_all();
    return;
  }
  job.state = State::kConverting;
  State ending = State::kFailed;
  try {
    lock.unlock();
    const Selection selection(*job.entry);
    job.files = std::make_unique<BatchFileSystem>(host_, directory_);
    job.files->useSource(selection.fileName(), job.map);
    auto sweep = std::make_unique<MapSweep>(*job.files, clock_, *job.entry);
    sweep->open();
    lock.lock();
    job.passesPenOn = sweep->passesPenOn();
    changed_.notify_all();
    std::optional<PenCarry> pen = PenCarry{};
    if (sweep->needsPen()) pen = penBefore(index, lock);
    lock.unlock();
    if (pen) {
      sweep->convert(*pen, StopToken{});
      ending = State::kConverted;
    } else {
      ending = State::kSkipped;
    }
    lock.lock();
    if (ending == State::kConverted && !*job.passesPenOn) job.endPen = sweep->endPen();
    job.sweep = std::move(sweep);
  } catch (const Failure&) {
    ending = State::kFailed;
  } catch (const Interrupted&) {
    ending = State::kInterrupted;
  }
  if (!lock.owns_lock()) lock.lock();
  job.state = ending;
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

std::optional<PenCarry> BatchPipeline::penBefore(std::size_t index, std::unique_lock<std::mutex>& lock) {
  for (;;) {
    if (const auto pen = knownPenBefore(index)) return pen;
    if (givenUp_ || InterruptRequested()) return std::nullopt;
    changed_.wait_for(lock, kWakeEvery);
  }
}

// The map's turn: its files published and its progress told, or, where
// its sweep failed, the map converted again tile by tile, here.
int BatchPipeline::finish(std::size_t index, PenCarry& pen) {
  Job& job = jobs_[index];
  {
    std::unique_lock<std::mutex> lock(mutex_);
    while ((job.state == State::kQueued || job.state == State::kConverting) && !InterruptRequested()) {
      changed_.wait_for(lock, kWakeEvery);
    }
  }
  if (InterruptRequested() || job.state == State::kInterrupted) return steps_.tellInterrupted(index);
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
