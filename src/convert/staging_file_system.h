#pragma once
// The files of one map written under fresh names of their own, and put
// under their real names together when the map is done, in the order in
// which they were created: the batch front end converts several maps at
// once, yet leaves on the disk only what converting one map after another
// would. Everything else goes to the host file system as it is.

#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace map2dmf {

class StagingFileSystem final : public FileSystem {
 public:
  explicit StagingFileSystem(FileSystem& host) : host_(host) {}
  // Staged files not published are removed.
  ~StagingFileSystem() override;
  StagingFileSystem(const StagingFileSystem&) = delete;
  StagingFileSystem& operator=(const StagingFileSystem&) = delete;

  void changeDirectory(const std::string& path) override { host_.changeDirectory(path); }
  std::string currentDirectory() override { return host_.currentDirectory(); }
  std::vector<DirectoryEntry> listMaps() override { return host_.listMaps(); }
  std::uint64_t freeSpace() override { return host_.freeSpace(); }
  std::string listingEntryFor(const std::string& path) override { return host_.listingEntryFor(path); }
  std::unique_ptr<RandomAccessFile> openSource(const std::string& name) override { return host_.openSource(name); }
  // Staged; the file handed back writes to it and may go before it is
  // published.
  std::unique_ptr<OutputFile> createFile(const std::string& name) override;
  bool canStageFiles() const override { return false; }

  // Every file created, closed if open, put under its name in the order
  // of creation, but the first last: the first is the map's log, which
  // names the others, and so never lists a tile whose file is not yet
  // there. A failure leaves the files before it published and the rest
  // staged.
  void publish();
  // Removes every staged file not published.
  void discard();

 private:
  FileSystem& host_;
  std::vector<std::unique_ptr<StagedFile>> staged_;
  std::vector<bool> published_;
};

}  // namespace map2dmf
