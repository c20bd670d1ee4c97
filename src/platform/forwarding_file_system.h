#pragma once
// A file system that hands the finding and reading of files to another
// one: the base of those that only change how files are created (staged
// for a later publish, logged, watched), so that each says only that.
// Staging is left as the interface has it, off, unless they say otherwise.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace map2dmf {

class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  void changeDirectory(const std::string& path) override { inner_.changeDirectory(path); }
  std::string currentDirectory() override { return inner_.currentDirectory(); }
  std::string folderExample() const override { return inner_.folderExample(); }
  std::vector<DirectoryEntry> listMaps() override { return inner_.listMaps(); }
  std::uint64_t freeSpace() override { return inner_.freeSpace(); }
  std::string listingEntryFor(const std::string& path) override { return inner_.listingEntryFor(path); }
  std::unique_ptr<RandomAccessFile> openSource(const std::string& name) override { return inner_.openSource(name); }
  std::unique_ptr<RandomAccessFile> openFile(const std::string& path) override { return inner_.openFile(path); }

 protected:
  FileSystem& inner() { return inner_; }
  const FileSystem& inner() const { return inner_; }

 private:
  FileSystem& inner_;
};

}  // namespace map2dmf
