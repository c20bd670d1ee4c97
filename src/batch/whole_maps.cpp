/*
 * Cuts the planned sources into maps on one writer thread while the conversion opens them by path,
 * handing over open scratch files instead of renaming them. The order is plan, start, then
 * openSource and release for each part: plan fills the lists that the writer reads without a lock,
 * and mutex_ guards what changes afterwards. A map's publishing ends in written, which marks the
 * part ready and may block there; openSource waits for that mark, and release makes room for the
 * next map. The waits share one condition variable and also end on a stop.
 */
#include "batch/whole_maps.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

#include "batch/batch_progress.h"
#include "common/failure.h"
#include "common/shown_name.h"

namespace map2dmf {
namespace {

// Waits wake now and then, so that the run's stop is seen at once.
constexpr std::chrono::milliseconds kWakeEvery{50};

// A map cut, read back through its scratch file, which stays while read.
class HeldMap final : public RandomAccessFile {
 public:
  explicit HeldMap(std::shared_ptr<ScratchFile> file) : file_(std::move(file)) {}
  std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (!file_) throw Failure("File not found");
    return file_->readAt(offset, into);
  }
  // Drops only this reader's share: the scratch file object lives on while held_ or another reader
  // has it.
  void close() override { file_.reset(); }

 private:
  std::shared_ptr<ScratchFile> file_;
};

}  // namespace

// A map being written whose publishing hands it to the conversion under
// its temporary name: it never takes its own.
class WholeMaps::Writing final : public ForwardingFileSystem {
 public:
  Writing(FileSystem& host, WholeMaps& maps) : ForwardingFileSystem(host), maps_(maps) {}

  std::unique_ptr<OutputFile> createFile(const std::string& name) override { return inner().createFile(name); }
  std::unique_ptr<ScratchFile> createScratchFile(const std::string& path) override {
    return std::make_unique<Handed>(inner().createScratchFile(path), maps_);
  }
  std::unique_ptr<ScratchFile> createSpoolFile(const std::string& path) override {
    return inner().createSpoolFile(path);
  }

 private:
  class Handed final : public ScratchFile {
   public:
    Handed(std::unique_ptr<ScratchFile> file, WholeMaps& maps) : file_(std::move(file)), maps_(maps) {}
    void writeAt(std::uint64_t offset, std::string_view bytes) override { file_->writeAt(offset, bytes); }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
      return file_->readAt(offset, into);
    }
    const std::string& path() const override { return file_->path(); }
    // Left open, to be read back through: a host may let no one else open
    // a file that is open for writing.
    void close() override {}
    // Runs on the writer thread, so a wait in written pauses the cutting right here. The file is
    // shared because it must outlive this wrapper.
    void publishAs(const std::string& path) override { maps_.written(path, file_); }

   private:
    std::shared_ptr<ScratchFile> file_;
    WholeMaps& maps_;
  };

  WholeMaps& maps_;
};

WholeMaps::WholeMaps(FileSystem& host, std::string directory, StopToken stop)
    : ForwardingFileSystem(host), directory_(std::move(directory)), stop_(stop) {}

WholeMaps::~WholeMaps() {
  stop_.requestStop();
  changed_.notify_all();
  // The thread uses this object's members and must end before they go. If start was never called,
  // there is nothing to join.
  if (writer_.joinable()) writer_.join();
}

void WholeMaps::plan(const std::vector<std::string>& sources) {
  sources_ = sources;
  std::set<std::string> used;
  for (std::size_t source = 0; source < sources.size(); ++source) {
    try {
      plans_.push_back(MapSplitter::Plan(inner(), sources[source], stop_.token()));
      for (const std::string& name : SplitMapNamesAvoiding(sources[source], plans_.back().grids.size(), used)) {
        // One source's parts stand together in grid order: sources of 3 and 2 grids get parts 0 to
        // 2 and 3 to 4. write finds a source's paths by counting on this.
        parts_.push_back({directory_ + "/" + name, name, source});
      }
    } catch (const Failure& failure) {
      throw Failure(Joined(ShownName(sources[source]), ": ", failure.message()));
    }
  }
  unplaced_.assign(sources.size(), 0);
  // Sized before the writer starts and not again: openSource keeps a reference to an element
  // across its waits, which a resize could invalidate.
  held_.resize(parts_.size());
}

void WholeMaps::start(std::size_t ahead) {
  // With 0, the writer would count as full even with no map waiting, and move on only when a
  // conversion asked.
  ahead_ = std::max<std::size_t>(ahead, 1);
  writer_ = std::thread([this] { write(); });
}

void WholeMaps::write() {
  Writing files(inner(), *this);
  std::size_t first = 0;
  try {
    for (std::size_t source = 0; source < sources_.size(); ++source) {
      std::vector<std::string> paths;
      for (std::size_t part = first; part < first + plans_[source].grids.size(); ++part) {
        paths.push_back(parts_[part].path);
      }
      first += paths.size();
      std::int64_t unplaced = 0;
      try {
        unplaced = MapSplitter::Write(files, sources_[source], plans_[source], paths, stop_.token()).unplaced();
      } catch (const Failure& failure) {
        throw Failure(Joined(ShownName(sources_[source]), ": ", failure.message()));
      }
      // Locked only after the cutting, since written takes the same mutex on this thread during
      // it.
      const std::lock_guard<std::mutex> lock(mutex_);
      unplaced_[source] = unplaced;
      sourcesWritten_ = source + 1;
      changed_.notify_all();
    }
  } catch (...) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // An exception leaving the thread function would terminate the program. Kept here, it is
    // raised again by openSource for a part that never became ready.
    failure_ = std::current_exception();
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  done_ = true;
  changed_.notify_all();
}

// Holds the writing back while enough maps wait and no conversion waits
// for one still to come.
void WholeMaps::written(const std::string& path, std::shared_ptr<ScratchFile> file) {
  const std::optional<std::size_t> part = partAt(path);
  if (!part) throw Failure("a map cut for no part: " + path);
  std::unique_lock<std::mutex> lock(mutex_);
  held_[*part].file = std::move(file);
  held_[*part].ready = true;
  changed_.notify_all();
  const auto waitingMaps = [&] {
    // With ahead_ 2, parts 0 and 1 ready and unreleased hold the writer here; release(0) leaves
    // one waiting and lets it go on. A conversion asking for part 2 frees it as well, through
    // waiting_.
    return static_cast<std::size_t>(
        std::count_if(held_.begin(), held_.end(), [](const Held& held) { return held.ready && !held.released; }));
  };
  while (waitingMaps() >= ahead_ && waiting_ == 0 && !stop_.stopRequested()) changed_.wait_for(lock, kWakeEvery);
}

void WholeMaps::release(std::size_t part) {
  // Declared outside the lock's scope, so that a last share is destroyed after the mutex is free.
  std::shared_ptr<ScratchFile> file;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    held_[part].released = true;
    file = std::move(held_[part].file);
    changed_.notify_all();
  }
}

std::int64_t WholeMaps::unplacedOf(std::size_t source) const {
  std::unique_lock<std::mutex> lock(mutex_);
  while (sourcesWritten_ <= source && !done_ && !stop_.stopRequested()) changed_.wait_for(lock, kWakeEvery);
  return unplaced_[source];
}

std::optional<std::size_t> WholeMaps::partAt(const std::string& path) const {
  for (std::size_t part = 0; part < parts_.size(); ++part) {
    if (parts_[part].path == path) return part;
  }
  return std::nullopt;
}

std::unique_ptr<RandomAccessFile> WholeMaps::openSource(const std::string& name) {
  const std::optional<std::size_t> part = partAt(name);
  if (!part) return inner().openSource(name);
  std::unique_lock<std::mutex> lock(mutex_);
  // Announced before waiting, so that a writer held at its limit resumes; otherwise each side
  // could wait for the other.
  ++waiting_;
  changed_.notify_all();
  const Held& held = held_[*part];
  while (!held.ready && !done_ && !stop_.stopRequested()) changed_.wait_for(lock, kWakeEvery);
  --waiting_;
  // Readiness is tested before failure_, so a map handed over before the cutting failed can still
  // be opened.
  if (!held.ready) {
    if (failure_) std::rethrow_exception(failure_);
    throw Interrupted();
  }
  // A released part has given up its file and cannot be opened again.
  if (!held.file) throw Failure("File not found");
  return std::make_unique<HeldMap>(held.file);
}

std::string WholeMaps::listingEntryFor(const std::string& path) {
  if (const std::optional<std::size_t> part = partAt(path)) return parts_[*part].entry;
  return inner().listingEntryFor(path);
}

}  // namespace map2dmf
