#pragma once
// The file system of a Windows host, presented the way a DOS drive would
// present it, as the POSIX one is: the "*.map" listing gives 12-character
// upper-case entries, names are matched without regard to case, and
// created files carry upper-case names. A name that does not fit the
// 8-plus-3 form is listed under the short name the volume keeps for it;
// where the volume keeps none (8.3 names switched off), under the alias
// every file system gives ("WASHIN~1.MAP"). Files are always opened as
// binary files: no byte is translated and none ends a file early.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/listing_memory.h"

namespace map2dmf {

class WindowsFileSystem : public FileSystem {
 public:
  WindowsFileSystem();
  ~WindowsFileSystem() override;

  // path as Windows users type it ("D:\maps", "d:/maps/", "D:" alone or
  // "D:maps" from that drive's current folder, "\\server\share\maps"),
  // made full as Windows makes it; a device name ("NUL", "con") is no
  // folder: "Path not found".
  void changeDirectory(const std::string& path) override;
  // The system's full name of the folder, as ShownDrivePath shows it.
  std::string currentDirectory() override;
  std::string folderExample() const override { return "C:\\Users\\NAME\\maps"; }
  // Sorted by name; remembers the aliases it gave, so that each opens the
  // file behind it for the rest of the run.
  std::vector<DirectoryEntry> listMaps() override;
  // The bytes free to this user on the current directory's drive.
  std::uint64_t freeSpace() override;
  // Lists each directory once and keeps the listing (ListingMemory).
  std::string listingEntryFor(const std::string& path) override;
  // name may carry a directory ("maps\\ABC.MAP", "C:ABC.MAP"); its last
  // component is matched as it stands (long or short name, any case), then
  // as an alias. A missing file is created empty under the upper-cased
  // name. Others may read the map meanwhile, but not write it.
  std::unique_ptr<RandomAccessFile> openSource(const std::string& name) override;
  // Fails with "Bad file name" for an empty name part or a character DOS
  // refuses. The new file takes the name: what stood under it before, and
  // wherever a link there led, is left as it was. A name that another run
  // (or another file of this one) is writing now, or a map being read, is
  // refused with "Permission denied". While it is written, nobody else may
  // write, rename or delete the file, and only a reader that shares
  // deleting may read it.
  std::unique_ptr<OutputFile> createFile(const std::string& name) override;
  // Written under a hidden name beginning ".map2dmf-" beside the upper-cased
  // name, which it takes when published, as a created file takes it: a name
  // another run is writing, or a map being read, is refused with
  // "Permission denied", when the file is staged and again when it is
  // published. Published, the file is held as one being written is, until
  // the staged file goes.
  bool canStageFiles() const override { return true; }
  std::unique_ptr<StagedFile> createStagedFile(const std::string& name) override;
  // Plain Win32 calls on the path as given, always binary. A scratch file
  // holds its names by staying open without write sharing; a published one
  // replaces a regular file of its new name as MoveFileEx does, after a
  // look at what stands there (Windows cannot exchange two names). A spool
  // is deleted on close.
  std::unique_ptr<RandomAccessFile> openFile(const std::string& path) override;
  std::unique_ptr<ScratchFile> createScratchFile(const std::string& path) override;
  std::unique_ptr<ScratchFile> createSpoolFile(const std::string& path) override;
  FileFacts examine(const std::string& path, bool followLink) override;
  std::optional<FileIdentity> identityOf(const std::string& path) override;

 private:
  std::optional<std::string> findAlias(const std::string& directory, const std::string& name);

  // Directories by volume and file index.
  ListingMemory listings_;
};

}  // namespace map2dmf
