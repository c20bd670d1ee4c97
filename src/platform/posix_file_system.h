#pragma once
// The file system of a POSIX host, presented the way a DOS drive would
// present it: the "*.map" listing gives 12-character upper-case entries,
// names that do not fit the 8-plus-3 form get short aliases ("WASHIN~1.MAP"),
// names are matched without regard to case, and created files carry
// upper-case names. Directories on a path are used as given.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/listing_memory.h"

namespace map2dmf {

// The 12-character entry that the "*.map" listing of the file's own
// directory gives for the file at path, its short alias included.
std::string ListingEntryFor(const std::string& path);

class StagingDirectories;

class PosixFileSystem : public FileSystem {
 public:
  PosixFileSystem();
  ~PosixFileSystem() override;

  void changeDirectory(const std::string& path) override;
  std::string currentDirectory() override;
  // Sorted by name; remembers the entries so that an alias opens the file
  // behind it for the rest of the run.
  std::vector<DirectoryEntry> listMaps() override;
  std::uint64_t freeSpace() override;
  // Lists each directory once and keeps the listing (ListingMemory).
  std::string listingEntryFor(const std::string& path) override;
  // name may carry a directory prefix; only its last component is matched
  // (alias, then case-insensitive name). A missing file is created empty
  // under the upper-cased name.
  std::unique_ptr<RandomAccessFile> openSource(const std::string& name) override;
  // name may carry a directory prefix; its last component is upper-cased.
  // Fails with "Bad file name" for an empty name part or a character DOS
  // refuses; long names are kept. The new file takes the name: what stood
  // under it before, and wherever a link there led, is left as it was. A
  // name that another run (or another file of this one) is writing now is
  // refused with "Permission denied".
  std::unique_ptr<OutputFile> createFile(const std::string& name) override;
  // Written under a hidden name beginning ".map2dmf-" beside the upper-cased
  // name, which it takes when published, as a created file takes it: a name
  // another run is writing is refused with "Permission denied", when the
  // file is staged and again when it is published. Unpublished, it is
  // removed from the directory it was written in, even one renamed since.
  bool canStageFiles() const override { return true; }
  std::unique_ptr<StagedFile> createStagedFile(const std::string& name) override;
  // The tools' files, on the path as given. A scratch file holds its name
  // by a write lock (F_OFD_SETLK) on its open file, which ends with it.
  std::unique_ptr<RandomAccessFile> openFile(const std::string& path) override;
  std::unique_ptr<ScratchFile> createScratchFile(const std::string& path) override;
  std::unique_ptr<ScratchFile> createSpoolFile(const std::string& path) override;
  FileFacts examine(const std::string& path, bool followLink) override;
  std::optional<FileIdentity> identityOf(const std::string& path) override;

 private:
  std::optional<std::string> findExisting(const std::string& directoryPath, const std::string& name);

  // Directories by device and inode.
  ListingMemory listings_;
  // Held open by the files staged in them.
  std::unique_ptr<StagingDirectories> stagingDirectories_;
};

}  // namespace map2dmf
