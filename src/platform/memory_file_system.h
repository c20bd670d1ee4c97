#pragma once
// A FileSystem held in memory, for the fuzzers, the benchmark and the tests. It behaves like a
// DOS drive: names are matched without regard to case and files are stored
// under upper-case names; directories are full paths such as "C:\MAPS".
// Fault hooks let a test make a chosen operation fail with a chosen
// message, the way the real platform reports its failures.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_names.h"
#include "platform/file_system.h"

namespace map2dmf {

class MemoryFileSystem : public FileSystem {
 public:
  // Starts with the one directory "C:\", which is current.
  MemoryFileSystem();
  ~MemoryFileSystem() override;

  // --- Setting up -------------------------------------------------------
  // Adds (or replaces) a file in the current directory, or in the directory
  // a name with a backslash names ("C:\MAPS\A.MAP", "MAPS\A.MAP").
  void addFile(const std::string& name, std::span<const std::uint8_t> bytes);
  void addFile(const std::string& name, std::string_view bytes);
  // Adds a directory (and every directory above it), relative to the
  // current one unless it starts with a drive or a backslash.
  void addDirectory(const std::string& path);
  void removeFile(const std::string& name);
  // Gives an existing file new bytes in place, as another program that cuts
  // it short or writes more to it would: files open on it see them.
  void rewriteFile(const std::string& name, std::span<const std::uint8_t> bytes);
  void setFreeSpace(std::uint64_t bytes) { freeSpace_ = bytes; }

  // --- Fault hooks --------------------------------------------------------
  // Once writes have stored this many bytes in total (counted from now,
  // over all files), a write stores what still fits and then fails with
  // message ("Disk full" by default).
  void failWritesAfter(std::uint64_t bytes, std::string message = "Disk full");
  // createFile, createStagedFile and createScratchFile for this name (case
  // ignored) fail with message, and so does publishing a scratch file
  // under it; createSpoolFile for NAME fails for the name NAME.SPOOL.
  void failCreate(const std::string& name, std::string message);
  // openSource and openFile of this name (case ignored) fail with message.
  void failOpen(const std::string& name, std::string message);
  // Every readAt of this file (case ignored) fails with message.
  void failReads(const std::string& name, std::string message);
  // changeDirectory to this path (case ignored, as typed) fails with message.
  void failChangeDirectory(const std::string& path, std::string message);
  // listMaps fails with message.
  void failListing(std::string message);
  void clearFaults();

  // --- Inspecting ---------------------------------------------------------
  bool exists(const std::string& name) const;
  // The bytes of a file, as text or as bytes; a missing file fails the
  // test through an exception.
  std::string contents(const std::string& name) const;
  std::vector<std::uint8_t> bytes(const std::string& name) const;
  // The stored (upper-case) names of the files of the current directory,
  // in name order.
  std::vector<std::string> fileNames() const;
  // How many files are open now, for reading and writing together.
  int openFileCount() const { return openFiles_; }
  bool isOpen(const std::string& name) const;
  // How many readAt calls reached the file system since the start.
  std::uint64_t readCallCount() const { return readCalls_; }

  // --- FileSystem ---------------------------------------------------------
  void changeDirectory(const std::string& path) override;
  std::string currentDirectory() override { return current_; }
  std::vector<DirectoryEntry> listMaps() override;
  std::uint64_t freeSpace() override { return freeSpace_; }
  std::string listingEntryFor(const std::string& path) override;
  std::unique_ptr<RandomAccessFile> openSource(const std::string& name) override;
  std::unique_ptr<OutputFile> createFile(const std::string& name) override;
  // Held apart from the drive's files until published; a create fault on
  // the name fails it here, as it would fail createFile.
  bool canStageFiles() const override { return true; }
  std::unique_ptr<StagedFile> createStagedFile(const std::string& name) override;
  // Names matched as the drive matches them; a missing file is "File not
  // found". Writes of a scratch file count against failWritesAfter. A
  // scratch file for NAME is stored as NAME.<n>.PARTIAL, n counting up.
  std::unique_ptr<RandomAccessFile> openFile(const std::string& path) override;
  std::unique_ptr<ScratchFile> createScratchFile(const std::string& path) override;
  std::unique_ptr<ScratchFile> createSpoolFile(const std::string& path) override;

 private:
  struct Node {
    std::vector<std::uint8_t> bytes;
    int openCount = 0;
    std::optional<std::string> readFault;
  };
  class Handle;
  class Reader;
  class Writer;
  class StagedWriter;
  class Scratch;

  std::string resolveDirectory(const std::string& path) const;
  std::vector<ListedName> listedIn(const std::string& directory) const;
  std::string resolveFile(const std::string& name) const;
  // The full path of a file to open or create, after the checks both make
  // in the order a DOS program meets them: the fault set for the path,
  // the name, a directory under it, a directory missing above it.
  std::string openablePath(const std::string& name, const std::map<std::string, std::string>& faults) const;
  std::shared_ptr<Node> findFile(const std::string& name) const;
  std::shared_ptr<Node> requireFile(const std::string& name) const;
  bool isDirectory(const std::string& path) const { return directories_.count(path) != 0; }
  // Stores as much of bytes as the write budget allows; false when cut.
  bool storeWrite(Node& node, std::string_view bytes);
  // The same at an offset, past the end growing the file with zero bytes.
  bool storeWriteAt(Node& node, std::uint64_t offset, std::string_view bytes);

  std::string current_;
  std::map<std::string, bool> directories_;             // full upper-case paths
  std::map<std::string, std::shared_ptr<Node>> files_;  // full upper-case paths
  std::uint64_t freeSpace_ = 1'000'000;
  std::optional<std::uint64_t> writeBudget_;
  std::string writeFaultMessage_;
  std::map<std::string, std::string> createFaults_;
  std::map<std::string, std::string> openFaults_;
  std::map<std::string, std::string> changeDirectoryFaults_;
  std::optional<std::string> listingFault_;
  int openFiles_ = 0;
  std::uint64_t readCalls_ = 0;
  int scratchFiles_ = 0;
};

}  // namespace map2dmf
