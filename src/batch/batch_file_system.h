#pragma once
// The file system as the batch front end's conversion of one map sees it:
// the host's, with the map named on the command line opened from its real
// path when the conversion asks for its entry's name, and every created
// file put into the output directory.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace map2dmf {

class BatchFileSystem : public FileSystem {
 public:
  BatchFileSystem(FileSystem& host, std::string outputDirectory)
      : host_(host), outputDirectory_(std::move(outputDirectory)) {}

  // The map the conversion opens under its entry's name.
  void useSource(std::string name, std::string path) {
    sourceName_ = std::move(name);
    sourcePath_ = std::move(path);
  }

  void changeDirectory(const std::string& path) override { host_.changeDirectory(path); }
  std::string currentDirectory() override { return host_.currentDirectory(); }
  std::vector<DirectoryEntry> listMaps() override { return host_.listMaps(); }
  std::uint64_t freeSpace() override { return host_.freeSpace(); }
  std::string listingEntryFor(const std::string& path) override { return host_.listingEntryFor(path); }
  // Nothing but the map named on the command line is ever opened, so that
  // no stray empty map is created.
  std::unique_ptr<RandomAccessFile> openSource(const std::string& name) override;
  std::unique_ptr<OutputFile> createFile(const std::string& name) override {
    return host_.createFile(outputDirectory_ + "/" + name);
  }
  bool canStageFiles() const override { return host_.canStageFiles(); }
  std::unique_ptr<StagedFile> createStagedFile(const std::string& name) override {
    return host_.createStagedFile(outputDirectory_ + "/" + name);
  }

 private:
  FileSystem& host_;
  std::string outputDirectory_;
  std::string sourceName_;
  std::string sourcePath_;
};

}  // namespace map2dmf
