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
  };

  // entries: each map's picker entry. host must be safe to use from
  // several threads at once when jobs > 1. stop is the run's: once asked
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
  };

  void plan();
  void work();
  void convert(std::size_t index);
  // Waits for the pen the map of this index comes in with; nothing once
  // the run gives up.
  std::optional<PenCarry> penBefore(std::size_t index, std::unique_lock<std::mutex>& lock);
  std::optional<PenCarry> knownPenBefore(std::size_t index) const;
  int finish(std::size_t index, PenCarry& pen);
  bool publish(Job& job);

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
  std::size_t published_ = 0;  // maps finished in order, published or converted tile by tile
  StopToken runStop_;
  // Stops the sweeps and the waits when the run gives up, and below the
  // run's stop, when that is asked for.
  StopSource giveUp_;
  int threadCount_;
  std::vector<std::thread> threads_;
};

}  // namespace map2dmf
