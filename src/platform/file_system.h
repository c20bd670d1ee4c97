#pragma once
// The file-system door of the program. The conversion core reaches files
// only through this interface; the POSIX implementation is in
// posix_file_system.h, tests and the fuzzers hand in the memory-backed one
// (memory_file_system.h), whose fault hooks inject failures. Every failure
// is raised as a Failure carrying one of the program's messages ("Path not
// found", "Disk full", ...).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace map2dmf {

// A file opened for reading by byte offset.
class RandomAccessFile {
 public:
  virtual ~RandomAccessFile() = default;
  // Reads up to into.size() bytes from the 0-based offset and returns how
  // many were delivered; fewer only where the file ends. Offsets at or past
  // the end deliver nothing.
  virtual std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
  virtual void close() = 0;
};

// A file created for writing. Writes may be buffered; close() writes out
// what is pending. A file destroyed without close() is closed too, keeping
// what was written (failures then go unreported).
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual void write(std::string_view bytes) = 0;
  // Writes out what is pending now, so that it is on the disk even if a
  // later write fails for want of space.
  virtual void flush() = 0;
  virtual void close() = 0;
};

// A file written under a fresh name of its own, in the directory of the
// name it is for and shown by no listing, that takes that name only when
// published: a run that writes several maps at once names their files in
// the order a run of one map after another would create them. A staged
// file destroyed unpublished is removed, and nothing under its name is
// touched.
class StagedFile : public OutputFile {
 public:
  // Closes the file if it is open, then puts it under its name at once,
  // replacing what stood there as createFile does; it fails, leaving the
  // name as it was, where createFile would fail for the name. From then
  // until it is destroyed, the file holds its name against other runs as
  // a file being written does.
  virtual void publish() = 0;
};

// A working file of a tool under the exact name it was created with, read
// and written by offset: a map whose header is written last, the spools
// its labels wait in. Writes go straight to the host, so a caller gathers
// records into large writes. Destroyed unpublished, it is removed.
class ScratchFile {
 public:
  virtual ~ScratchFile() = default;
  // Writes all of bytes at the 0-based offset; past the end the file grows.
  virtual void writeAt(std::uint64_t offset, std::string_view bytes) = 0;
  // As RandomAccessFile::readAt.
  virtual std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
  // Closes the file, which keeps its name until published or destroyed.
  virtual void close() = 0;
  // Closes the file if it is open, then gives it the name path in one
  // step, replacing a file there; from then on it stays.
  virtual void publishAs(const std::string& path) = 0;
};

// One match of the "*.map" listing.
struct DirectoryEntry {
  std::string entry;  // 12 characters: NAME padded to 8, ".", EXT padded to 3, upper case
  bool isDirectory = false;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual void changeDirectory(const std::string& path) = 0;
  // The current directory in full, as the picker's first line shows it.
  virtual std::string currentDirectory() = 0;
  // Files and subdirectories matching "*.map" (case ignored), in name order.
  virtual std::vector<DirectoryEntry> listMaps() = 0;
  virtual std::uint64_t freeSpace() = 0;
  // The 12-character entry that the "*.map" listing of the file's own
  // directory gives (or would give) the file at path, its short alias
  // included: what the picker of that directory would return for it. A
  // file system may list a directory once and answer from that listing
  // for the rest of its life, as the picker keeps its list.
  virtual std::string listingEntryFor(const std::string& path) = 0;
  // Opens a source map for reading; name is an entry without its padding
  // ("ABC.MAP", or a listed short alias). A file that does not exist is
  // created empty.
  virtual std::unique_ptr<RandomAccessFile> openSource(const std::string& name) = 0;
  // Creates a text file under the upper-cased name, replacing the name: a
  // file that stood under it before, and whatever a link there leads to,
  // is never opened or written. A name that another run is writing at the
  // time is refused with "Permission denied"; a file that cannot get an
  // inode or a directory entry fails with "Too many files".
  virtual std::unique_ptr<OutputFile> createFile(const std::string& name) = 0;
  // Whether createStagedFile works here; where it does not, files are
  // created under their names.
  virtual bool canStageFiles() const { return false; }
  // A file for the upper-cased name, written now and named when published
  // (StagedFile); it fails as createFile would for that name.
  virtual std::unique_ptr<StagedFile> createStagedFile(const std::string& name) {
    (void)name;
    throw std::logic_error("this file system cannot stage files");
  }

  // The tools' own files, named exactly as given: no DOS name rules, no
  // upper-casing, no alias, and a file system that has them says so in
  // the host's own words ("No such file or directory").
  //
  // Opens the existing file at path for reading.
  virtual std::unique_ptr<RandomAccessFile> openFile(const std::string& path) {
    (void)path;
    throw std::logic_error("this file system cannot open files by their exact names");
  }
  // Creates the file at path for reading and writing, emptying a file of
  // that name.
  virtual std::unique_ptr<ScratchFile> createScratchFile(const std::string& path) {
    (void)path;
    throw std::logic_error("this file system cannot create scratch files");
  }
};

// The whole of a file, read in large pieces.
std::string ReadWholeFile(RandomAccessFile& file);

}  // namespace map2dmf
