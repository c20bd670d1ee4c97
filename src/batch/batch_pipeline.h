#pragma once
// The batch front end converting several maps at once, each in one sweep
// (MapSweep) into files under hidden names, while one thread takes the
// maps in the order given: it publishes each map's files, tells its
// progress and summary, and carries the pen on, exactly as converting the
// maps one after another would. So the files on the disk, and what the run
// prints, are at every moment those of a run of one map after another.
//
// A map begins only once every earlier map whose files it would replace,
// or whose files it reads as its own map, has been published. A map whose
// first point record is no polyline start waits for the pen the map before
// it leaves. A map whose sweep fails is converted again, tile by tile, when
// its turn comes, so that a failure leaves what it leaves in a run of one
// map after another: every earlier map complete, the failing map's tiles up
// to the failing one, and nothing of the later maps; the run stops there.
//
// The maps ahead are taken a few at a time (a small multiple of the jobs),
// so that what waits for its turn is names, not prepared work, however many
// maps are named. A map whose sweep runs short of memory, open files or
// disk space while others are converted beside it may be short only
// because of them: the maps from the one in hand on are then converted one
// after another, as with one job, their staged work thrown away, and the
// run says so. So does a run whose jobs cannot all be started.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_file_system.h"
#include "batch/batch_options.h"
#include "common/stop_token.h"
#include "convert/map_sweep.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "tiling/vector_pass.h"

namespace map2dmf {

class BatchPipeline {
 public:
  // What the front end does at a map's turn; each gives the exit status.
  struct Steps {
    // Converts the map tile by tile, with the pen it comes in with (left
    // as the map leaves it), and tells what it tells: its progress and
    // summary, or its failure.
    std::function<int(std::size_t map, PenCarry& pen)> tileByTile;
    // Tells the map's progress and summary, its files published.
    std::function<int(std::size_t map, const MapSweep& sweep)> tellSwept;
    // Tells that the run ends here on the break key.
    std::function<int(std::size_t map)> tellInterrupted;
    // Tells that the run goes on one map after another, where it had jobs
    // at once, for the reason given: from map on, or from the start.
    std::function<void(std::optional<std::size_t> map, const std::string& reason, int jobs)> tellOneAtATime;
  };

  // entries: each map's picker entry. host must be safe to use from
  // several threads at once: a large map converted alone is swept on two
  // threads, and with jobs > 1 several maps are converted at once. stop is
  // the run's: once asked
  // for, the run ends at the map in hand.
  BatchPipeline(const BatchOptions& options, const std::vector<std::string>& entries, FileSystem& host, Clock& clock,
                int jobs, Steps steps, StopToken stop);
  ~BatchPipeline();
  BatchPipeline(const BatchPipeline&) = delete;
  BatchPipeline& operator=(const BatchPipeline&) = delete;

  // The exit status: kExitSuccess, kExitFailure or kExitInterrupted.
  int run();

 private:
  enum class State { kQueued, kConverting, kConverted, kFailed, kInterrupted, kSkipped };

  struct Job {
    std::string map;                   // as named on the command line
    std::optional<std::string> entry;  // its listing entry, where that could be made
    std::optional<std::size_t> after;  // an earlier map that must be published first
    State state = State::kQueued;
    std::unique_ptr<BatchFileSystem> files;
    std::unique_ptr<MapSweep> sweep;
    std::optional<bool> passesPenOn;
    std::optional<PenCarry> endPen;  // what the map leaves for the next one
    // Why its sweep failed, where that may come of the maps converted
    // beside it: short of memory, open files or disk space.
    std::optional<std::string> shortOf;
  };

  void plan();
  // All of them, or none.
  void startThreads(int count);
  void work();
  // alone: no other map is converted meanwhile. Such a map, when large,
  // is swept on two threads; maps converted at once keep the cores busy
  // among themselves.
  void convert(std::size_t index, StopToken stop, bool alone);
  // Waits for the pen the map of this index comes in with; nothing once
  // stop is asked for.
  std::optional<PenCarry> penBefore(std::size_t index, std::unique_lock<std::mutex>& lock, StopToken stop);
  std::optional<PenCarry> knownPenBefore(std::size_t index) const;
  // Until the map of this index is converted, or has failed, or the run's
  // stop is asked for.
  void awaitConverted(std::size_t index);
  int finish(std::size_t index, PenCarry& pen);
  bool publish(Job& job);
  // The maps from index on, converted one after another from here, their
  // staged work thrown away, if another map's sweep ran short.
  void fallBackIfShort(std::size_t index);

  void stopThreads();
  void stop();

  const BatchOptions& options_;
  const std::vector<std::string>& entries_;
  FileSystem& host_;
  Clock& clock_;
  std::string directory_;
  Steps steps_;
  PenCarry firstPen_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Job> jobs_;
  std::size_t nextToConvert_ = 0;
  std::size_t published_ = 0;              // maps finished in order, published or converted tile by tile
  std::size_t lookAhead_ = 1;              // how far past the map in hand the jobs may go
  std::optional<std::size_t> firstShort_;  // the map whose sweep ran short first
  StopToken runStop_;
  // Stops the sweeps and the waits when the run gives up, and below the
  // run's stop, when that is asked for.
  StopSource giveUp_;
  // Stops the jobs beside the one thread that publishes: when the run
  // gives up, or goes on with one map after another.
  StopSource stopJobs_;
  int threadCount_;
  std::vector<std::thread> threads_;
};

}  // namespace map2dmf
