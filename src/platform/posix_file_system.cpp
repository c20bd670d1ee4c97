#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <utility>

#include "common/failure.h"
#include "platform/buffered_output_file.h"
#include "platform/dos_names.h"
#include "platform/host.h"
#include "platform/posix_system_error.h"

namespace map2dmf {
namespace {

// ---------------------------------------------------------------- paths

struct PathParts {
  std::string directory;  // "" for the current directory, else ends in '/'
  std::string name;
};

PathParts SplitPath(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string DirectoryToOpen(const PathParts& parts) {
  return parts.directory.empty() ? std::string(".") : parts.directory;
}

// ------------------------------------------------------------ directories

struct DirectoryCloser {
  void operator()(DIR* directory) const { closedir(directory); }
};
using DirectoryHandle = std::unique_ptr<DIR, DirectoryCloser>;

DirectoryHandle OpenDirectory(const std::string& path) {
  DirectoryHandle directory(opendir(path.c_str()));
  if (!directory) FailWithErrno(errno);
  return directory;
}

// The names in a directory, "." and ".." left out.
std::vector<std::string> ReadNames(DIR* directory) {
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* item = readdir(directory);
    if (item == nullptr) break;
    const std::string_view name(item->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  if (errno != 0) FailWithErrno(errno);
  return names;
}

// The "*.map" matches among names, in name order, each with its entry.
std::vector<ListedName> ListMatches(DIR* directory, const std::vector<std::string>& names) {
  std::vector<ListedName> files;
  for (const std::string& name : names) {
    if (!MatchesMapPattern(name)) continue;
    struct stat status {};
    // A name that cannot be followed to a file or a directory (a dangling
    // link, a device, a pipe) is no map.
    if (fstatat(dirfd(directory), name.c_str(), &status, 0) != 0) continue;
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) continue;
    files.push_back({name, "", S_ISDIR(status.st_mode)});
  }
  AssignListingEntries(files);
  return files;
}

std::vector<ListedName> ListDirectory(const std::string& path) {
  const DirectoryHandle directory = OpenDirectory(path);
  return ListMatches(directory.get(), ReadNames(directory.get()));
}

// --------------------------------------------------------------- reading

// Source maps are only ever read. O_NONBLOCK keeps a pipe from holding the
// open; plain files ignore it.
constexpr int kSourceFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Reads at offset until into is full or the file ends; 0 on success, else
// the errno of the failing read.
int ReadAt(int fd, std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& delivered) {
  constexpr auto kLimit = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  delivered = 0;
  if (offset >= kLimit) return 0;
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), kLimit - offset));
  while (delivered < wanted) {
    const ssize_t n = pread(fd, into.data() + delivered, wanted - delivered, static_cast<off_t>(offset + delivered));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    delivered += static_cast<std::size_t>(n);
  }
  return 0;
}

// A file read by position. Fail says how its failures read: in the DOS
// words of the conversion (FailWithErrno) or, for the tools' own files,
// in the host's (FailInHostWords).
template <void (*Fail)(int, SourcePlace)>
class PosixReadFile : public RandomAccessFile {
 public:
  explicit PosixReadFile(int fd) : fd_(fd) {}
  ~PosixReadFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixReadFile(const PosixReadFile&) = delete;
  PosixReadFile& operator=(const PosixReadFile&) = delete;

  std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (fd_ < 0) Fail(EBADF, SourcePlace::current());
    std::size_t delivered = 0;
    if (const int error = ReadAt(fd_, offset, into, delivered); error != 0) Fail(error, SourcePlace::current());
    return delivered;
  }

  void close() override {
    if (fd_ < 0) return;
    const int result = ::close(fd_);
    fd_ = -1;
    if (result != 0 && errno != EINTR) Fail(errno, SourcePlace::current());
  }

 private:
  int fd_;
};
using PosixSourceFile = PosixReadFile<FailWithErrno>;

// Only a plain file can be read by position; a directory or a device is
// refused as the system refuses access to it.
void RequireRegularFile(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    const int error = errno;
    ::close(fd);
    FailWithErrno(error);
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    throw Failure("Path/File access error");
  }
}

// --------------------------------------------------------------- writing

// Writes all of data; 0 on success, else the errno of the failing write.
// A write that stores nothing counts as a full disk.
int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// An open file descriptor, as the buffer of an output file writes and
// closes it.
class PosixDescriptor {
 public:
  using Error = int;  // errno
  static constexpr Error kNotOpen = EBADF;

  explicit PosixDescriptor(int fd) : fd_(fd) {}
  PosixDescriptor(PosixDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  PosixDescriptor& operator=(PosixDescriptor&&) = delete;
  ~PosixDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool isOpen() const { return fd_ >= 0; }
  Error writeAll(std::string_view data) noexcept { return WriteAll(fd_, data); }
  // A close interrupted by a signal has closed the descriptor all the same.
  Error close() noexcept {
    const int result = ::close(fd_);
    fd_ = -1;
    return result != 0 && errno != EINTR ? errno : 0;
  }
  [[noreturn]] static void Fail(Error error, SourcePlace where) { FailWithErrno(error, where); }

 private:
  int fd_;
};

using PosixOutputFile = BufferedOutputFile<PosixDescriptor>;

// ------------------------------------------------------ replacing a name
//
// A file is created under a fresh name of its own and then renamed over the
// name it is to have, before anything is written to it. Whatever stood
// under that name before (a file, a link to a file elsewhere, one of the
// names of a file with several, a source map) keeps its bytes: only the
// name moves to the new file. Each run holds a write lock on every file it
// is writing until it closes it, and a name so held is not taken: the run
// that comes second to it fails with "Permission denied" before it writes
// anything under it.

// The directory a file is created in, held open so that every step works
// in this one directory, whatever happens to its path meanwhile.
class OutputDirectory {
 public:
  explicit OutputDirectory(const std::string& path) {
    fd_ = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that may be written but not read still takes files; it
    // cannot be locked then.
    if (fd_ < 0 && errno == EACCES) {
      fd_ = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      lockable_ = false;
    }
    if (fd_ < 0) FailWithErrno(errno);
  }
  ~OutputDirectory() { ::close(fd_); }
  OutputDirectory(const OutputDirectory&) = delete;
  OutputDirectory& operator=(const OutputDirectory&) = delete;

  int fd() const { return fd_; }
  bool lockable() const { return lockable_; }

 private:
  int fd_ = -1;
  bool lockable_ = true;
};

// The directory locked against the other runs while it lives, so that the
// test for a held name and the taking of it are one step. Where the file
// system keeps no locks, files are created all the same.
class DirectoryLock {
 public:
  explicit DirectoryLock(const OutputDirectory& directory) : fd_(directory.lockable() ? directory.fd() : -1) {
    while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) fd_ = -1;
    }
  }
  ~DirectoryLock() {
    if (fd_ >= 0) flock(fd_, LOCK_UN);
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_;
};

// A write lock over the whole file, held by the open file itself (not by
// the process), so that it lasts exactly as long as the file is open and
// other threads and processes alike see it.
struct flock WholeFileWriteLock() {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return lock;
}

// Whether the plain file under name is being written by a run now. Only
// plain files are looked at, so that no device or pipe is ever opened.
bool HeldByAnotherRun(const OutputDirectory& directory, const std::string& name) {
  struct stat status {};
  if (fstatat(directory.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) {
    return false;
  }
  const int fd = openat(directory.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock lock = WholeFileWriteLock();
  const bool held = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

void HoldForWriting(int fd) {
  struct flock lock = WholeFileWriteLock();
  while (fcntl(fd, F_OFD_SETLK, &lock) != 0 && errno == EINTR) {
  }
}

struct FreshFile {
  int fd;
  std::string name;
};

// A new, empty file that only this call made: no link is followed and no
// file that was there is opened.
FreshFile CreateFreshFile(const OutputDirectory& directory) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = FreshHiddenName(static_cast<std::uint64_t>(getpid()));
    const int fd = openat(directory.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return {fd, std::move(name)};
    if (errno != EEXIST) FailCreatingWithErrno(errno);
  }
  FailCreatingWithErrno(EEXIST);
}

// A source map that is not there is created empty under the upper-cased
// name, never through a link; one that turns up meanwhile is opened as it
// is.
int CreateMissingSource(const PathParts& parts) {
  RequireDosName(parts.name);
  const std::string path = parts.directory + UpperCase(parts.name);
  const int fd = open(path.c_str(), kSourceFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (fd >= 0) return fd;
  if (errno != EEXIST) FailCreatingWithErrno(errno);
  return open(path.c_str(), kSourceFlags);
}

// --------------------------------------------------------------- lookup

ListingMemory::DirectoryKey KeyOf(DIR* directory) {
  struct stat status {};
  if (fstat(dirfd(directory), &status) != 0) FailWithErrno(errno);
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Among names that differ from name only in case, the first in byte order,
// as the listing gives that one the plain entry.
std::optional<std::string> CaseInsensitiveMatch(const std::vector<std::string>& names, const std::string& name) {
  const std::string upper = UpperCase(name);
  std::optional<std::string> best;
  for (const std::string& candidate : names) {
    if (UpperCase(candidate) == upper && (!best || candidate < *best)) best = candidate;
  }
  return best;
}

std::optional<std::string> AliasMatch(DIR* directory, const std::vector<std::string>& names, const std::string& name) {
  const std::string upper = UpperCase(name);
  for (const ListedName& file : ListMatches(directory, names)) {
    if (TrimmedEntry(file.entry) == upper) return file.realName;
  }
  return std::nullopt;
}

}  // namespace

// ------------------------------------------------------------ the system

PosixFileSystem::PosixFileSystem() : stagingDirectories_(std::make_unique<StagingDirectories>()) {}
PosixFileSystem::~PosixFileSystem() = default;

void PosixFileSystem::changeDirectory(const std::string& path) {
  if (chdir(path.c_str()) != 0) FailWithErrno(errno);
}

std::string PosixFileSystem::currentDirectory() {
  std::string buffer(256, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) FailWithErrno(errno);
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  return buffer;
}

std::vector<DirectoryEntry> PosixFileSystem::listMaps() {
  const DirectoryHandle directory = OpenDirectory(".");
  return listings_.rememberPicked(KeyOf(directory.get()), ListMatches(directory.get(), ReadNames(directory.get())));
}

std::uint64_t PosixFileSystem::freeSpace() {
  struct statvfs status {};
  if (statvfs(".", &status) != 0) FailWithErrno(errno);
  return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
}

// The real name behind name in its directory: the name itself, the file
// the listing gave that entry, a name differing only in case, or the file
// a fresh listing gives that alias; nothing when none exists.
std::optional<std::string> PosixFileSystem::findExisting(const std::string& directoryPath, const std::string& name) {
  const DirectoryHandle directory = OpenDirectory(directoryPath);
  const std::vector<std::string> names = ReadNames(directory.get());
  if (Contains(names, name)) return name;
  if (auto picked = listings_.pickedName(KeyOf(directory.get()), name); picked && Contains(names, *picked)) {
    return picked;
  }
  if (auto match = CaseInsensitiveMatch(names, name)) return match;
  return AliasMatch(directory.get(), names, name);
}

std::unique_ptr<RandomAccessFile> PosixFileSystem::openSource(const std::string& name) {
  const PathParts parts = SplitPath(name);
  if (parts.name.empty()) throw Failure("Bad file name");
  // A name that is there as given (the batch front end names its maps by
  // their paths) opens without reading the directory.
  int fd = open(name.c_str(), kSourceFlags);
  if (fd < 0 && errno == ENOENT) {
    const auto existing = findExisting(DirectoryToOpen(parts), parts.name);
    fd = existing ? open((parts.directory + *existing).c_str(), kSourceFlags) : CreateMissingSource(parts);
  }
  if (fd < 0) FailWithErrno(errno);
  RequireRegularFile(fd);
  return std::make_unique<PosixSourceFile>(fd);
}

std::unique_ptr<OutputFile> PosixFileSystem::createFile(const std::string& name) {
  const PathParts parts = SplitPath(name);
  RequireDosName(parts.name);
  const std::string finalName = UpperCase(parts.name);
  const OutputDirectory directory(DirectoryToOpen(parts));
  const DirectoryLock lock(directory);
  if (HeldByAnotherRun(directory, finalName)) throw Failure("Permission denied");
  FreshFile fresh = CreateFreshFile(directory);
  HoldForWriting(fresh.fd);
  if (renameat(directory.fd(), fresh.name.c_str(), directory.fd(), finalName.c_str()) != 0) {
    const int error = errno;
    unlinkat(directory.fd(), fresh.name.c_str(), 0);
    ::close(fresh.fd);
    FailCreatingWithErrno(error);
  }
  return std::make_unique<PosixOutputFile>(PosixDescriptor(fresh.fd));
}

std::string PosixFileSystem::listingEntryFor(const std::string& path) {
  const PathParts parts = SplitPath(path);
  if (parts.name.empty()) throw Failure("Bad file name");
  const DirectoryHandle directory = OpenDirectory(DirectoryToOpen(parts));
  const KeptListing& kept =
      listings_.kept(KeyOf(directory.get()), [&] { return ListMatches(directory.get(), ReadNames(directory.get())); });
  // Not listed (missing, or no map): the entry it would get.
  return kept.entryFor(parts.name);
}

namespace {

// A file written under its fresh name until published, when the two names
// are exchanged at once and the old file, now under the fresh name,
// removed: as with createFile, the name never goes missing and whatever
// stood under it (a file, a link, one of the names of a file with several)
// keeps its bytes. Unlike renaming over the name, the exchange does not
// make ext4 write the new file out to the disk there and then, as it does
// for a file that replaces another by renaming. Once it is written, no
// file is held open meanwhile, only the directory it is in (shared with
// the other files staged there), so that it is removed from there when it
// is not published, even from a directory renamed since. Published, it
// takes its name where the directory's path leads then, as a file created
// then would; and it holds its name against other runs, as a file being
// written does, until it is destroyed.
class PosixStagedFile : public StagedFile {
 public:
  PosixStagedFile(std::unique_ptr<PosixOutputFile> file, std::shared_ptr<const OutputDirectory> stagedIn,
                  std::string directoryPath, std::string stagedName, std::string finalName)
      : file_(std::move(file)),
        stagedIn_(std::move(stagedIn)),
        directoryPath_(std::move(directoryPath)),
        stagedName_(std::move(stagedName)),
        finalName_(std::move(finalName)) {}
  ~PosixStagedFile() override {
    if (published_) {
      if (holding_ >= 0) ::close(holding_);
      return;
    }
    file_.reset();
    unlinkat(stagedIn_->fd(), stagedName_.c_str(), 0);
  }
  PosixStagedFile(const PosixStagedFile&) = delete;
  PosixStagedFile& operator=(const PosixStagedFile&) = delete;

  void write(std::string_view bytes) override { file_->write(bytes); }
  void flush() override { file_->flush(); }
  void close() override { file_->close(); }
  void publish() override {
    file_->close();
    const int from = stagedIn_->fd();
    const OutputDirectory directory(directoryPath_);
    const int at = directory.fd();
    const int holding = openat(from, stagedName_.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (holding < 0) FailCreatingWithErrno(errno);
    HoldForWriting(holding);
    const DirectoryLock lock(directory);
    try {
      RequireFreeName(directory, finalName_);
      if (renameat2(from, stagedName_.c_str(), at, finalName_.c_str(), RENAME_EXCHANGE) == 0) {
        unlinkat(from, stagedName_.c_str(), 0);
      } else if (errno == ENOENT || errno == EINVAL || errno == ENOSYS) {
        // Nothing under the name, or a file system that cannot exchange names.
        if (renameat(from, stagedName_.c_str(), at, finalName_.c_str()) != 0) FailCreatingWithErrno(errno);
      } else {
        FailCreatingWithErrno(errno);
      }
    } catch (...) {
      ::close(holding);
      throw;
    }
    holding_ = holding;
    published_ = true;
  }

  // The name can take a file: no other run is writing it, and no directory
  // stands there (which a rename would refuse, and an exchange not).
  static void RequireFreeName(const OutputDirectory& directory, const std::string& name) {
    if (HeldByAnotherRun(directory, name)) throw Failure("Permission denied");
    struct stat status {};
    if (fstatat(directory.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode)) {
      FailCreatingWithErrno(EISDIR);
    }
  }

 private:
  std::unique_ptr<PosixOutputFile> file_;
  std::shared_ptr<const OutputDirectory> stagedIn_;
  std::string directoryPath_;
  std::string stagedName_;
  std::string finalName_;
  bool published_ = false;
  int holding_ = -1;  // the published file, held open with its lock
};

// ------------------------------------------------- the tools' own files

// A file opened by its exact path, failing in the host's own words.
using PosixPlainFile = PosixReadFile<FailInHostWords>;

// The directory of a tool's file, held open so that every step works in
// this one directory whatever happens to its path meanwhile; failing in
// the host's own words.
class ToolDirectory {
 public:
  explicit ToolDirectory(const PathParts& parts) {
    fd_ = open(DirectoryToOpen(parts).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) FailInHostWords(errno);
  }
  ~ToolDirectory() { ::close(fd_); }
  ToolDirectory(const ToolDirectory&) = delete;
  ToolDirectory& operator=(const ToolDirectory&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Locked against the other runs' scratch files while it lives, so that the
// look for a holder and the taking of the name are one step.
class ToolDirectoryLock {
 public:
  explicit ToolDirectoryLock(const ToolDirectory& directory) : fd_(directory.fd()) {
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        fd_ = -1;  // a file system without locks: go on without
        break;
      }
    }
  }
  ~ToolDirectoryLock() {
    if (fd_ >= 0) flock(fd_, LOCK_UN);
  }
  ToolDirectoryLock(const ToolDirectoryLock&) = delete;
  ToolDirectoryLock& operator=(const ToolDirectoryLock&) = delete;

 private:
  int fd_;
};

constexpr char kScratchEnding[] = ".partial";
constexpr char kSpoolEnding[] = ".spool";
constexpr std::size_t kRandomDigits = 16;

// Scratch names start with a dot and the name they are for, cut so that
// the whole fits any file system's limit on a name.
std::string ScratchStem(const std::string& name) { return "." + name.substr(0, 200) + "."; }

std::string FreshToolName(const std::string& name, const char* ending) {
  thread_local std::mt19937_64 random(
      std::random_device{}() ^ static_cast<std::uint64_t>(getpid()) ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string fresh = ScratchStem(name);
  const std::uint64_t drawn = random();
  for (std::size_t i = 0; i < kRandomDigits; ++i) fresh += kDigits[(drawn >> (4 * i)) & 15u];
  return fresh + ending;
}

bool IsScratchNameFor(std::string_view entry, const std::string& name) {
  const std::string stem = ScratchStem(name);
  const std::string_view ending = kScratchEnding;
  if (entry.size() != stem.size() + kRandomDigits + ending.size()) return false;
  if (!entry.starts_with(stem) || !entry.ends_with(ending)) return false;
  const std::string_view digits = entry.substr(stem.size(), kRandomDigits);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Whether the plain file under name in the directory is held for writing
// by some open file other than the caller's.
bool IsHeld(int directory, const char* name) {
  struct stat status {};
  if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) return false;
  const int fd = openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock lock = WholeFileWriteLock();
  const bool held = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

// Whether a run holds name: a live scratch file for it, or the file under
// it, published by a run that has not ended.
bool HeldByARun(const ToolDirectory& directory, const std::string& name) {
  if (IsHeld(directory.fd(), name.c_str())) return true;
  const int listing = dup(directory.fd());
  if (listing < 0) FailInHostWords(errno);
  const DirectoryHandle entries(fdopendir(listing));
  if (!entries) {
    const int error = errno;
    ::close(listing);
    FailInHostWords(error);
  }
  rewinddir(entries.get());
  for (const std::string& entry : ReadNames(entries.get())) {
    if (IsScratchNameFor(entry, name) && IsHeld(directory.fd(), entry.c_str())) return true;
  }
  return false;
}

[[noreturn]] void FailHeld() { throw Failure("another run is writing it"); }

struct CreatedFile {
  int fd;
  std::string name;
};

// A new, empty file that only this call made: exclusive creation, no link
// followed, a name drawn afresh until one is free.
CreatedFile CreateToolFile(const ToolDirectory& directory, const std::string& name, const char* ending) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string fresh = FreshToolName(name, ending);
    const int fd =
        openat(directory.fd(), fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) return {fd, std::move(fresh)};
    if (errno != EEXIST) FailInHostWords(errno);
  }
  FailInHostWords(EEXIST);
}

FileIdentity IdentityOfStatus(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The scratch file as the file system has it. A named one keeps a second
// descriptor of the same open file, which carries the write lock that
// holds its name until it is destroyed, closed or not, published or not.
class PosixScratchFile : public ScratchFile {
 public:
  PosixScratchFile(int fd, std::string directory, std::string name)
      : fd_(fd), directory_(std::move(directory)), name_(std::move(name)) {
    struct stat status {};
    if (fstat(fd_, &status) != 0) {
      const int error = errno;
      ::close(fd_);
      FailInHostWords(error);
    }
    identity_ = IdentityOfStatus(status);
    if (!name_.empty()) {
      path_ = directory_ + name_;
      HoldForWriting(fd_);
      holding_ = dup(fd_);
    }
  }
  ~PosixScratchFile() override {
    if (fd_ >= 0) ::close(fd_);
    if (!name_.empty() && !published_) removeOwnName();
    if (holding_ >= 0) ::close(holding_);
  }
  PosixScratchFile(const PosixScratchFile&) = delete;
  PosixScratchFile& operator=(const PosixScratchFile&) = delete;

  void writeAt(std::uint64_t offset, std::string_view bytes) override {
    requireOpen();
    while (!bytes.empty()) {
      const ssize_t n = pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) FailInHostWords(errno);
      if (n == 0) FailInHostWords(ENOSPC);
      bytes.remove_prefix(static_cast<std::size_t>(n));
      offset += static_cast<std::uint64_t>(n);
    }
  }

  std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    requireOpen();
    std::size_t delivered = 0;
    if (const int error = ReadAt(fd_, offset, into, delivered); error != 0) FailInHostWords(error);
    return delivered;
  }

  const std::string& path() const override { return path_; }

  void close() override {
    if (fd_ < 0) return;
    const int result = ::close(fd_);
    fd_ = -1;
    if (result != 0 && errno != EINTR) FailInHostWords(errno);
  }

  void publishAs(const std::string& path) override {
    if (name_.empty()) throw std::logic_error("a spool file cannot be published");
    close();
    const PathParts target = SplitPath(path);
    if (target.name.empty()) FailInHostWords(EISDIR);
    const ToolDirectory directory(target);
    const ToolDirectoryLock lock(directory);
    if (IsHeld(directory.fd(), target.name.c_str())) FailHeld();
    moveInto(directory.fd(), target.name);
    published_ = true;
  }

 private:
  void requireOpen() const {
    if (fd_ < 0) FailInHostWords(EBADF);
  }

  // Only the file this made goes: never one that took its name since.
  void removeOwnName() const {
    const int directory = open(DirectoryToOpen({directory_, ""}).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return;
    struct stat status {};
    if (fstatat(directory, name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && IdentityOfStatus(status) == identity_) {
      unlinkat(directory, name_.c_str(), 0);
    }
    ::close(directory);
  }

  // Onto a free name at once; over a regular file by exchanging the two,
  // then looking at what came back, so that a device, a pipe, a link or a
  // directory put there meanwhile is given its name back untouched.
  void moveInto(int directory, const std::string& name) const {
    const std::string from = path_;
    if (renameat2(AT_FDCWD, from.c_str(), directory, name.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno != EEXIST && errno != EINVAL && errno != ENOSYS) FailInHostWords(errno);
    requireReplaceable(directory, name);
    if (renameat2(AT_FDCWD, from.c_str(), directory, name.c_str(), RENAME_EXCHANGE) != 0) {
      if (errno != EINVAL && errno != ENOSYS) FailInHostWords(errno);
      // A file system that cannot exchange names: the look above stands.
      if (renameat(AT_FDCWD, from.c_str(), directory, name.c_str()) != 0) FailInHostWords(errno);
      return;
    }
    struct stat displaced {};
    if (fstatat(AT_FDCWD, from.c_str(), &displaced, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(displaced.st_mode)) {
      renameat2(AT_FDCWD, from.c_str(), directory, name.c_str(), RENAME_EXCHANGE);
      throw Failure("not a regular file");
    }
    unlinkat(AT_FDCWD, from.c_str(), 0);
  }

  static void requireReplaceable(int directory, const std::string& name) {
    struct stat status {};
    if (fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return;
      FailInHostWords(errno);
    }
    if (!S_ISREG(status.st_mode)) throw Failure("not a regular file");
  }

  int fd_;
  int holding_ = -1;
  std::string directory_;  // "" or ending in '/'
  std::string name_;       // "" for a spool
  std::string path_;
  FileIdentity identity_;
  bool published_ = false;
};

}  // namespace

std::unique_ptr<RandomAccessFile> PosixFileSystem::openFile(const std::string& path) {
  // Never waits on a pipe nobody writes; only a regular file is read.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) FailInHostWords(errno);
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    throw Failure("Not a regular file");
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::make_unique<PosixPlainFile>(fd);
}

std::unique_ptr<ScratchFile> PosixFileSystem::createScratchFile(const std::string& path) {
  const PathParts parts = SplitPath(path);
  if (parts.name.empty()) FailInHostWords(EISDIR);
  const ToolDirectory directory(parts);
  const ToolDirectoryLock lock(directory);
  if (HeldByARun(directory, parts.name)) FailHeld();
  CreatedFile created = CreateToolFile(directory, parts.name, kScratchEnding);
  return std::make_unique<PosixScratchFile>(created.fd, parts.directory, std::move(created.name));
}

std::unique_ptr<ScratchFile> PosixFileSystem::createSpoolFile(const std::string& path) {
  const PathParts parts = SplitPath(path);
  const ToolDirectory directory(parts);
  const CreatedFile created = CreateToolFile(directory, parts.name, kSpoolEnding);
  // Nameless from the start: nothing to clean up, whatever ends the run.
  unlinkat(directory.fd(), created.name.c_str(), 0);
  return std::make_unique<PosixScratchFile>(created.fd, parts.directory, "");
}

FileFacts PosixFileSystem::examine(const std::string& path, bool followLink) {
  struct stat status {};
  if ((followLink ? stat(path.c_str(), &status) : lstat(path.c_str(), &status)) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    FailInHostWords(errno);
  }
  if (S_ISREG(status.st_mode)) return {FileFacts::Kind::kRegular, static_cast<std::uint64_t>(status.st_size)};
  if (S_ISDIR(status.st_mode)) return {FileFacts::Kind::kDirectory, 0};
  if (S_ISLNK(status.st_mode)) return {FileFacts::Kind::kLink, 0};
  return {FileFacts::Kind::kOther, 0};
}

std::optional<FileIdentity> PosixFileSystem::identityOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return IdentityOfStatus(status);
}

// The directories staged files are written in, each held open once for
// all the files staged in it while any is left: a run may keep many maps'
// files staged, and one descriptor a directory is all it costs.
class StagingDirectories {
 public:
  // The directory at path as it is now, held open.
  std::shared_ptr<const OutputDirectory> open(const std::string& path) {
    auto opened = std::make_shared<const OutputDirectory>(path);
    struct stat status {};
    if (fstat(opened->fd(), &status) != 0) FailWithErrno(errno);
    const Key key{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    const std::lock_guard<std::mutex> guard(mutex_);
    std::erase_if(held_, [](const auto& item) { return item.second.expired(); });
    if (auto known = held_[key].lock()) return known;
    held_[key] = opened;
    return opened;
  }

 private:
  using Key = std::pair<std::uint64_t, std::uint64_t>;  // device, inode
  std::mutex mutex_;
  std::map<Key, std::weak_ptr<const OutputDirectory>> held_;
};

std::unique_ptr<StagedFile> PosixFileSystem::createStagedFile(const std::string& name) {
  const PathParts parts = SplitPath(name);
  RequireDosName(parts.name);
  const std::string finalName = UpperCase(parts.name);
  const std::string directoryPath = DirectoryToOpen(parts);
  const std::shared_ptr<const OutputDirectory> directory = stagingDirectories_->open(directoryPath);
  {
    // Refused at once where creating the name would be refused.
    const DirectoryLock lock(*directory);
    PosixStagedFile::RequireFreeName(*directory, finalName);
  }
  FreshFile fresh = CreateFreshFile(*directory);
  // From here the fresh file is closed and removed again if its writer
  // cannot be made (short of memory).
  PosixDescriptor descriptor(fresh.fd);
  try {
    auto file = std::make_unique<PosixOutputFile>(std::move(descriptor));
    return std::make_unique<PosixStagedFile>(std::move(file), directory, directoryPath, fresh.name, finalName);
  } catch (...) {
    unlinkat(directory->fd(), fresh.name.c_str(), 0);
    throw;
  }
}

std::string ListingEntryFor(const std::string& path) {
  const PathParts parts = SplitPath(path);
  if (parts.name.empty()) throw Failure("Bad file name");
  const std::vector<ListedName> files = ListDirectory(DirectoryToOpen(parts));
  for (const ListedName& file : files) {
    if (file.realName == parts.name) return file.entry;
  }
  // Not listed (missing, or no map): the entry it would get.
  return EntryForUnlisted(parts.name, files);
}

}  // namespace map2dmf
