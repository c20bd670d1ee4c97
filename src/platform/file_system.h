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
#include <optional>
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

// A working file of a tool, read and written by offset: a map whose
// header is written last, the spools its labels wait in. Writes go straight
// to the host, so a caller gathers records into large writes.
//
// It is made under a fresh name of its own beside the name it is for,
// created exclusively so that no file that stood anywhere, and no link,
// is ever opened; destroyed unpublished, it removes that one file and
// nothing that has taken its name meanwhile. While it lives it holds the
// name it is for against other runs (see createScratchFile).
class ScratchFile {
 public:
  virtual ~ScratchFile() = default;
  // Writes all of bytes at the 0-based offset; past the end the file grows.
  virtual void writeAt(std::uint64_t offset, std::string_view bytes) = 0;
  // As RandomAccessFile::readAt.
  virtual std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
  // Where the file is while unpublished; "" for a spool, which has no name.
  virtual const std::string& path() const = 0;
  // Closes the file, which keeps its name until published or destroyed.
  virtual void close() = 0;
  // Closes the file if it is open, then gives it the name path in one
  // step: where nothing stands there, or a regular file that no other run
  // holds, which it replaces. A link, a directory, a device or a pipe under
  // the name is refused and left as it was; so is a name another run
  // holds, with "another run is writing it". From then on the file stays.
  virtual void publishAs(const std::string& path) = 0;
};

// What stands under a path, looked at without opening anything.
struct FileFacts {
  enum class Kind { kAbsent, kRegular, kDirectory, kLink, kOther };  // kOther: a device, a pipe, a socket
  Kind kind = Kind::kAbsent;
  std::uint64_t size = 0;  // of a regular file
};

// Which file a path leads to: equal for two paths of one file, through
// links, hard links and different spellings alike.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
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
  // A folder's full path as this host writes one, for the words that tell
  // someone what to type.
  virtual std::string folderExample() const { return "/home/NAME/maps"; }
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
  // Opens the existing regular file at path for reading; anything else (a
  // pipe, a device, a directory) is refused with "Not a regular file"
  // without waiting on it.
  virtual std::unique_ptr<RandomAccessFile> openFile(const std::string& path) {
    (void)path;
    throw std::logic_error("this file system cannot open files by their exact names");
  }
  // A scratch file for the file at path, made under a fresh name in path's
  // directory, so that publishing it is a rename. It holds path while it
  // lives: a scratch file for path that another run (or this one) holds,
  // or a file at path that a run still holds after publishing it, makes
  // this fail with "another run is writing it".
  virtual std::unique_ptr<ScratchFile> createScratchFile(const std::string& path) {
    (void)path;
    throw std::logic_error("this file system cannot create scratch files");
  }
  // A scratch file with no name at all, in path's directory, that nobody
  // else can reach and that goes with the run however the run ends; it
  // holds nothing and cannot be published.
  virtual std::unique_ptr<ScratchFile> createSpoolFile(const std::string& path) {
    (void)path;
    throw std::logic_error("this file system cannot create spool files");
  }
  // What stands at path; its last link is followed only where asked.
  virtual FileFacts examine(const std::string& path, bool followLink = false) {
    (void)path;
    (void)followLink;
    throw std::logic_error("this file system cannot examine files");
  }
  // The file path leads to, links followed; none where there is none.
  virtual std::optional<FileIdentity> identityOf(const std::string& path) {
    (void)path;
    throw std::logic_error("this file system cannot tell files apart");
  }
};

// The whole of a file, read in large pieces.
std::string ReadWholeFile(RandomAccessFile& file);

}  // namespace map2dmf
