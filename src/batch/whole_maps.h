#pragma once
// The maps that cutting whole maps would write (MapSplitter), handed to
// the batch's conversion without ever taking their names: each is made as
// a hidden scratch file in the output directory, read from there as the
// map the batch converts, and removed once its turn is over.
//
// The maps are named and ordered as cutting the maps one after another
// names them, each source's maps in the order of their grids. One thread
// writes them while the conversion reads the ones before: it keeps no
// more than a few maps ahead of the conversion (a row of grids is written
// in one pass, so a row's maps come together), and never holds back a map
// the conversion waits for. So the disk holds a few maps at a time, not
// every map of a source.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/stop_token.h"
#include "convert/map_splitter.h"
#include "platform/forwarding_file_system.h"

namespace map2dmf {

class WholeMaps final : public ForwardingFileSystem {
 public:
  // One map to convert: where it would stand, its picker entry, and the
  // source it is cut from.
  struct Part {
    std::string path;
    std::string entry;
    std::size_t source = 0;
  };

  // host: where the sources are read and the maps are made; directory:
  // the output directory, where the maps would have been written.
  WholeMaps(FileSystem& host, std::string directory, StopToken stop);
  ~WholeMaps() override;
  WholeMaps(const WholeMaps&) = delete;
  WholeMaps& operator=(const WholeMaps&) = delete;

  // Reads each source and lays its grids; Failure naming the source as
  // the cutting fails. The parts then stand in order.
  void plan(const std::vector<std::string>& sources);
  const std::vector<Part>& parts() const { return parts_; }
  // The grids laid for a source, one for each of its parts in turn.
  const SplitPlan& planOf(std::size_t source) const { return plans_[source]; }
  // Begins writing the maps, keeping at most ahead of them waiting.
  void start(std::size_t ahead);
  // The map of this index may go: its turn is over.
  void release(std::size_t part);
  // What the cutting of each source left in no map; waits until the
  // cutting of that source has ended (its last map is handed over before
  // the cutting counts what it left).
  std::int64_t unplacedOf(std::size_t source) const;

  // A part's path opens its map, once it is written (blocking until
  // then); anything else is the host's.
  std::unique_ptr<RandomAccessFile> openSource(const std::string& name) override;
  std::string listingEntryFor(const std::string& path) override;
  std::unique_ptr<OutputFile> createFile(const std::string& name) override { return inner().createFile(name); }
  bool canStageFiles() const override { return inner().canStageFiles(); }
  std::unique_ptr<StagedFile> createStagedFile(const std::string& name) override {
    return inner().createStagedFile(name);
  }
  FileFacts examine(const std::string& path, bool followLink) override { return inner().examine(path, followLink); }
  std::optional<FileIdentity> identityOf(const std::string& path) override { return inner().identityOf(path); }

 private:
  class Writing;
  struct Held {
    std::shared_ptr<ScratchFile> file;
    bool ready = false;
    bool released = false;
  };

  void write();
  // A map written under its temporary name, for the path it was cut for.
  void written(const std::string& path, std::shared_ptr<ScratchFile> file);
  std::optional<std::size_t> partAt(const std::string& path) const;

  std::string directory_;
  StopSource stop_;
  std::vector<std::string> sources_;
  std::vector<SplitPlan> plans_;
  std::vector<Part> parts_;
  std::vector<std::int64_t> unplaced_;
  std::size_t sourcesWritten_ = 0;  // those whose cutting has ended

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Held> held_;
  std::size_t ahead_ = 1;
  int waiting_ = 0;  // conversions waiting for a map not yet written
  std::exception_ptr failure_;
  bool done_ = false;
  std::thread writer_;
};

}  // namespace map2dmf
