#pragma once
// The files of one map written under fresh names of their own, and put
// under their real names together when the map is done, in the order in
// which they were created: the batch front end converts several maps at
// once, yet leaves on the disk only what converting one map after another
// would. Everything else goes to the host file system as it is.

#include <memory>
#include <string>
#include <vector>

#include "platform/forwarding_file_system.h"

namespace map2dmf {

class StagingFileSystem final : public ForwardingFileSystem {
 public:
  explicit StagingFileSystem(FileSystem& host) : ForwardingFileSystem(host) {}
  // Staged files not published are removed.
  ~StagingFileSystem() override;
  StagingFileSystem(const StagingFileSystem&) = delete;
  StagingFileSystem& operator=(const StagingFileSystem&) = delete;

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
  // Removes every staged file not published, and gives up the names of
  // those published.
  void discard();

 private:
  std::vector<std::unique_ptr<StagedFile>> staged_;
  std::vector<bool> published_;
};

}  // namespace map2dmf
