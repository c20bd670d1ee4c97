// The Windows file system: Win32 wide-character calls on UTF-8 names.

#include "platform/windows_file_system.h"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

#include "common/failure.h"
#include "platform/buffered_output_file.h"
#include "platform/dos_names.h"
#include "platform/drive_paths.h"
#include "platform/windows_system_error.h"
#include "platform/windows_text.h"

namespace map2dmf {
namespace {

[[noreturn]] void FailWithLastError(SourcePlace where = SourcePlace::current()) {
  FailWithWindowsError(GetLastError(), where);
}

// ---------------------------------------------------------------- paths

struct PathParts {
  std::string directory;  // "" for the current directory, else ends in '\\', '/' or ':'
  std::string name;
};

PathParts SplitPath(const std::string& path) {
  const auto cut = path.find_last_of("\\/:");
  if (cut == std::string::npos) return {"", path};
  return {path.substr(0, cut + 1), path.substr(cut + 1)};
}

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// ------------------------------------------------------------- handles

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : handle_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = other.release();
    }
    return *this;
  }

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  HANDLE release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  // Closes now; the error code of a failed close, or 0.
  DWORD close() noexcept {
    if (!valid()) return 0;
    const DWORD error = CloseHandle(handle_) ? 0 : GetLastError();
    handle_ = INVALID_HANDLE_VALUE;
    return error;
  }

 private:
  HANDLE handle_;
};

class SearchHandle {
 public:
  explicit SearchHandle(HANDLE handle) : handle_(handle) {}
  ~SearchHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  SearchHandle(const SearchHandle&) = delete;
  SearchHandle& operator=(const SearchHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// ------------------------------------------------------------ directories

// One name of a directory as Win32 lists it.
struct FoundName {
  std::string longName;
  std::string shortName;  // empty where the volume keeps none
  DWORD attributes = 0;
};

FoundName FromFindData(const WIN32_FIND_DATAW& data) {
  return {Narrow(data.cFileName), Narrow(data.cAlternateFileName), data.dwFileAttributes};
}

// The names in a directory ("" for the current one), "." and ".." left out.
std::vector<FoundName> ReadNames(const std::string& directory) {
  const std::wstring pattern = Widen(directory + "*");
  WIN32_FIND_DATAW data{};
  const SearchHandle search(FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH));
  std::vector<FoundName> names;
  if (search.get() == INVALID_HANDLE_VALUE) {
    // A drive's root has no "." entry, so an empty one finds nothing.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return names;
    FailWithLastError();
  }
  do {
    const std::wstring_view name(data.cFileName);
    if (name != L"." && name != L"..") names.push_back(FromFindData(data));
  } while (FindNextFileW(search.get(), &data));
  if (GetLastError() != ERROR_NO_MORE_FILES) FailWithLastError();
  return names;
}

// The attributes of what a link points at; nothing for a dangling link.
std::optional<DWORD> FollowedAttributes(const std::string& path) {
  const Handle target(CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!target.valid() || !GetFileInformationByHandle(target.get(), &information)) return std::nullopt;
  return information.dwFileAttributes;
}

// The entry the volume gives a name: its short name, for a name that does
// not fit 8-plus-3 as it stands.
std::string VolumeEntry(const FoundName& found) {
  if (found.shortName.empty() || PlainEntry(found.longName)) return "";
  return PlainEntry(found.shortName).value_or("");
}

// The "*.map" matches among names, in name order, each with its entry.
std::vector<ListedName> ListMatches(const std::string& directory, const std::vector<FoundName>& names) {
  std::vector<ListedName> files;
  for (const FoundName& found : names) {
    if (!MatchesMapPattern(found.longName)) continue;
    DWORD attributes = found.attributes;
    // A link that leads nowhere is no map.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      const auto followed = FollowedAttributes(directory + found.longName);
      if (!followed) continue;
      attributes = *followed;
    }
    files.push_back({found.longName, VolumeEntry(found), (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  }
  AssignListingEntries(files);
  return files;
}

// The directory's volume and file index.
ListingMemory::DirectoryKey DirectoryIdentity(const std::string& directory) {
  const std::string path = directory.empty() ? "." : directory;
  const Handle handle(CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!handle.valid() || !GetFileInformationByHandle(handle.get(), &information)) FailWithLastError();
  return {std::uint64_t{information.dwVolumeSerialNumber},
          (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

// The directory entry of path itself, found by its long or its short name.
std::optional<FoundName> FindEntry(const std::string& path) {
  if (HasWildcard(SplitPath(path).name)) return std::nullopt;
  WIN32_FIND_DATAW data{};
  const SearchHandle search(
      FindFirstFileExW(Widen(path).c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr, 0));
  if (search.get() == INVALID_HANDLE_VALUE) return std::nullopt;
  return FromFindData(data);
}

// --------------------------------------------------------------- reading

// The offset of a positioned read or write: it travels in the OVERLAPPED
// of a handle opened for plain (synchronous) use.
OVERLAPPED PositionAt(std::uint64_t at) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
  position.OffsetHigh = static_cast<DWORD>(at >> 32);
  return position;
}

// Reads at offset until into is full or the file ends; 0 on success, else
// the error of the failing read.
DWORD ReadAt(HANDLE handle, std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& delivered) {
  constexpr auto kLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  delivered = 0;
  if (offset >= kLimit) return 0;
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), kLimit - offset));
  while (delivered < wanted) {
    OVERLAPPED position = PositionAt(offset + delivered);
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(wanted - delivered, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(handle, into.data() + delivered, chunk, &got, &position)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      return error;
    }
    if (got == 0) break;
    delivered += got;
  }
  return 0;
}

// A file read by position. Fail says how its failures read: in the DOS
// words of the conversion (FailWithWindowsError) or, for the tools' own
// files, in the host's (FailInHostWords).
template <void (*Fail)(std::uint32_t, SourcePlace)>
class WindowsReadFile : public RandomAccessFile {
 public:
  explicit WindowsReadFile(Handle handle) : handle_(std::move(handle)) {}

  std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (!handle_.valid()) Fail(ERROR_INVALID_HANDLE, SourcePlace::current());
    std::size_t delivered = 0;
    if (const DWORD error = ReadAt(handle_.get(), offset, into, delivered); error != 0) {
      Fail(error, SourcePlace::current());
    }
    return delivered;
  }

  void close() override {
    if (const DWORD error = handle_.close(); error != 0) Fail(error, SourcePlace::current());
  }

 private:
  Handle handle_;
};
using WindowsSourceFile = WindowsReadFile<FailWithWindowsError>;

// Only a file on a disk can be read by position; a device such as NUL or
// CON named as a map is refused as the system refuses access to it.
void RequireDiskFile(const Handle& handle) {
  if (GetFileType(handle.get()) != FILE_TYPE_DISK) throw Failure("Path/File access error");
}

// --------------------------------------------------------------- writing

// Writes all of data; 0 on success, else the error of the failing write.
// A write that stores fewer bytes than it was handed means a full disk.
DWORD WriteAll(HANDLE handle, std::string_view data) {
  while (!data.empty()) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, data.data(), chunk, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_DISK_FULL;
    data.remove_prefix(written);
  }
  return 0;
}

// An open file handle, as the buffer of an output file writes and closes
// it.
class WindowsDescriptor {
 public:
  using Error = DWORD;
  static constexpr Error kNotOpen = ERROR_INVALID_HANDLE;

  explicit WindowsDescriptor(Handle handle) : handle_(std::move(handle)) {}

  bool isOpen() const { return handle_.valid(); }
  Error writeAll(std::string_view data) noexcept { return WriteAll(handle_.get(), data); }
  Error close() noexcept { return handle_.close(); }
  [[noreturn]] static void Fail(Error error, SourcePlace where) { FailWithWindowsError(error, where); }

 private:
  Handle handle_;
};

using WindowsOutputFile = BufferedOutputFile<WindowsDescriptor>;

// ------------------------------------------------------ replacing a name
//
// A file is created under a fresh name of its own and then renamed, through
// its own handle, over the name it is to have, before anything is written
// to it. Whatever stood under that name before (a file, a link, one of the
// names of a file with several) keeps its bytes: only the name moves to the
// new file. The file is held open without delete sharing until it is
// closed, so that nobody can rename another file over it meanwhile: the
// run that comes second to a name being written fails at the rename with
// "Permission denied" before it writes anything, and so does an output
// name that is a map being read. The kernel makes the test and the taking
// of the name one step.

struct FreshFile {
  Handle handle;
  std::wstring path;
};

// A new, empty file that only this call made, open for writing and for
// being renamed; nobody else may write, rename or delete it.
FreshFile CreateFreshFile(const std::wstring& directory) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring path = directory + Widen(FreshHiddenName(GetCurrentProcessId()));
    Handle handle(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.valid()) return {std::move(handle), std::move(path)};
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) FailCreatingWithWindowsError(error);
  }
  FailCreatingWithWindowsError(ERROR_FILE_EXISTS);
}

// The full path Windows makes of path: "D:" and "D:maps" from that
// drive's current folder, "\maps" on the current drive, every separator
// a backslash. 0 on success, else the error.
DWORD ResolveFullPath(const std::string& path, std::wstring& full) {
  full.assign(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(Widen(path).c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return GetLastError();
    if (length < full.size()) {
      full.resize(length);
      return 0;
    }
    full.resize(length);
  }
}

// The full path of a file to create, as a rename through a handle takes
// it. A device name ("NUL.LOG" is the null device in every folder) is
// refused as a name DOS will not store: what was written to it would go
// to the device, and no file would hold it.
std::wstring FullPath(const std::string& path) {
  std::wstring full;
  if (const DWORD error = ResolveFullPath(path, full); error != 0) FailCreatingWithWindowsError(error);
  if (IsDevicePath(Narrow(full))) throw Failure("Bad file name");
  return full;
}

// The directory part of a full path, its last backslash included.
std::wstring DirectoryOf(const std::wstring& fullPath) { return fullPath.substr(0, fullPath.find_last_of(L'\\') + 1); }

// Renames the open file to the full path, replacing what is there; the
// error, or 0.
DWORD RenameOpenFile(const Handle& file, const std::wstring& full) {
  const std::size_t nameBytes = full.size() * sizeof(wchar_t);
  std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(nameBytes);
  std::copy(full.begin(), full.end(), rename->FileName);
  if (!SetFileInformationByHandle(file.get(), FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
    return GetLastError();
  }
  return 0;
}

// Why the file at path could not be replaced: a directory or a read-only
// file may not be, the system says; any other file that may not is held
// open by another run, or is a map being read: a sharing conflict.
[[noreturn]] void FailReplacing(const std::wstring& path, DWORD error) {
  if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) FailCreatingWithWindowsError(error);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    throw Failure("Path/File access error");
  }
  throw Failure("Permission denied");
}

// Deletes the open file, which this program made and nobody else holds.
void DeleteOpenFile(const Handle& file) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition);
}

// A source map that is not there is created empty under the upper-cased
// name, never through a link; one that turns up meanwhile is opened as it
// is.
Handle OpenOrCreateSource(const std::string& path) {
  Handle created(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (created.valid()) return created;
  const DWORD error = GetLastError();
  if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) FailCreatingWithWindowsError(error);
  return Handle(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

// ------------------------------------------------------------ the system

WindowsFileSystem::WindowsFileSystem() = default;
WindowsFileSystem::~WindowsFileSystem() = default;

void WindowsFileSystem::changeDirectory(const std::string& path) {
  std::wstring full;
  if (const DWORD error = ResolveFullPath(path, full); error != 0) FailWithWindowsError(error);
  if (IsDevicePath(Narrow(full))) throw Failure("Path not found");
  if (!SetCurrentDirectoryW(full.c_str())) FailWithLastError();
}

std::string WindowsFileSystem::currentDirectory() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) FailWithLastError();
    if (length < buffer.size()) {
      buffer.resize(length);
      return ShownDrivePath(Narrow(buffer));
    }
    buffer.resize(length);
  }
}

std::vector<DirectoryEntry> WindowsFileSystem::listMaps() {
  return listings_.rememberPicked(DirectoryIdentity(""), ListMatches("", ReadNames("")));
}

std::uint64_t WindowsFileSystem::freeSpace() {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(L".", &available, nullptr, nullptr)) FailWithLastError();
  return available.QuadPart;
}

std::string WindowsFileSystem::listingEntryFor(const std::string& path) {
  const PathParts parts = SplitPath(path);
  if (parts.name.empty()) throw Failure("Bad file name");
  const KeptListing& kept = listings_.kept(DirectoryIdentity(parts.directory),
                                           [&] { return ListMatches(parts.directory, ReadNames(parts.directory)); });
  // Named by its short name or in another case, a file is still itself.
  const std::optional<FoundName> found = FindEntry(path);
  if (!found) return kept.entryFor(parts.name);
  if (auto entry = kept.listedEntry(found->longName)) return *entry;
  // Not a "*.map" name: the entry it would be listed under.
  std::string volumeEntry = VolumeEntry(*found);
  if (!volumeEntry.empty()) return volumeEntry;
  return kept.entryFor(found->longName);
}

// The real name behind an alias of this program's own in directory: the
// one the listing gave it, or the one a fresh listing gives it.
std::optional<std::string> WindowsFileSystem::findAlias(const std::string& directory, const std::string& name) {
  if (auto picked = listings_.pickedName(DirectoryIdentity(directory), name);
      picked && FindEntry(directory + *picked)) {
    return picked;
  }
  const std::string upper = UpperCase(name);
  for (const ListedName& file : ListMatches(directory, ReadNames(directory))) {
    if (TrimmedEntry(file.entry) == upper) return file.realName;
  }
  return std::nullopt;
}

std::unique_ptr<RandomAccessFile> WindowsFileSystem::openSource(const std::string& name) {
  const PathParts parts = SplitPath(name);
  if (parts.name.empty()) throw Failure("Bad file name");
  // A name that is there as given, by its long or its short name, opens
  // without reading the directory.
  Handle handle(INVALID_HANDLE_VALUE);
  if (FindEntry(name)) {
    handle = Handle(CreateFileW(Widen(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  } else if (const auto real = findAlias(parts.directory, parts.name)) {
    handle = Handle(CreateFileW(Widen(parts.directory + *real).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  } else {
    RequireDosName(parts.name);
    handle = OpenOrCreateSource(parts.directory + UpperCase(parts.name));
  }
  if (!handle.valid()) FailWithLastError();
  RequireDiskFile(handle);
  return std::make_unique<WindowsSourceFile>(std::move(handle));
}

std::unique_ptr<OutputFile> WindowsFileSystem::createFile(const std::string& name) {
  const PathParts parts = SplitPath(name);
  RequireDosName(parts.name);
  const std::wstring finalPath = FullPath(parts.directory + UpperCase(parts.name));
  FreshFile fresh = CreateFreshFile(DirectoryOf(finalPath));
  if (const DWORD error = RenameOpenFile(fresh.handle, finalPath); error != 0) {
    DeleteOpenFile(fresh.handle);
    FailReplacing(finalPath, error);
  }
  return std::make_unique<WindowsOutputFile>(WindowsDescriptor(std::move(fresh.handle)));
}

namespace {

// A file written under its fresh name until published, when it is renamed
// over its name through a handle of its own, as createFile renames: the
// name never goes missing, and whatever stood under it keeps its bytes.
// Written, the file is closed, so that a run may keep many maps' files
// staged. Published, it holds its name against other runs, as a file
// being written does, until it is destroyed: the handle that renamed it
// stays open without write or delete sharing, so that another run's
// rename over the name is a sharing conflict. Its folder is held open
// meanwhile without delete sharing, so that the folder cannot be renamed
// or removed under it: the file is named, or removed, by the path it was
// made under.
class WindowsStagedFile : public StagedFile {
 public:
  WindowsStagedFile(Handle folder, Handle file, std::wstring stagedPath, std::wstring finalPath)
      : folder_(std::move(folder)),
        file_(std::make_unique<WindowsOutputFile>(WindowsDescriptor(std::move(file)))),
        stagedPath_(std::move(stagedPath)),
        finalPath_(std::move(finalPath)) {}
  ~WindowsStagedFile() override {
    if (holding_.valid()) return;
    file_.reset();
    DeleteFileW(stagedPath_.c_str());
  }
  WindowsStagedFile(const WindowsStagedFile&) = delete;
  WindowsStagedFile& operator=(const WindowsStagedFile&) = delete;

  void write(std::string_view bytes) override { file_->write(bytes); }
  void flush() override { file_->flush(); }
  void close() override { file_->close(); }
  void publish() override {
    file_->close();
    Handle holding(CreateFileW(stagedPath_.c_str(), DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!holding.valid()) FailCreatingWithWindowsError(GetLastError());
    if (const DWORD error = RenameOpenFile(holding, finalPath_); error != 0) FailReplacing(finalPath_, error);
    holding_ = std::move(holding);
  }

  // The name can take a file now, as createFile's rename would find it:
  // nobody holds what stands there without delete sharing (another run
  // writing it, a map being read), and it is no directory or read-only
  // file. Nothing there is read or written, and a link is not followed.
  static void RequireReplaceable(const std::wstring& path) {
    const Handle existing(CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                      nullptr));
    if (!existing.valid()) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND) return;
      FailReplacing(path, error);
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(existing.get(), &information) &&
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
      throw Failure("Path/File access error");
    }
  }

 private:
  Handle folder_;
  std::unique_ptr<WindowsOutputFile> file_;
  std::wstring stagedPath_;
  std::wstring finalPath_;
  Handle holding_{INVALID_HANDLE_VALUE};  // the published file, holding its name
};

// ------------------------------------------------- the tools' own files

// A file opened by its exact path, failing in the host's own words.
using WindowsPlainFile = WindowsReadFile<FailInHostWords>;

// What stands under a path, its last link (a reparse point) not followed;
// a device or a pipe is what the handle says is no disk file.
FileFacts ExamineWithoutFollowing(const std::wstring& path, bool followLink = false) {
  const Handle handle(CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr));
  if (!handle.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    FailInHostWords(error);
  }
  if (GetFileType(handle.get()) != FILE_TYPE_DISK) return {FileFacts::Kind::kOther, 0};
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle.get(), &information)) FailInHostWords(GetLastError());
  if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return {FileFacts::Kind::kLink, 0};
  if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return {FileFacts::Kind::kDirectory, 0};
  return {FileFacts::Kind::kRegular,
          (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow};
}

// Whether a run holds the regular file at path: it is open for writing
// without write sharing, as a scratch file holds its names.
bool IsHeldByARun(const std::wstring& path) {
  if (ExamineWithoutFollowing(path).kind != FileFacts::Kind::kRegular) return false;
  const Handle probe(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return !probe.valid() && GetLastError() == ERROR_SHARING_VIOLATION;
}

constexpr char kScratchEnding[] = ".partial";
constexpr std::size_t kRandomDigits = 16;

std::string ScratchStem(const std::string& name) { return "." + name.substr(0, 200) + "."; }

bool IsScratchNameFor(const std::string& entry, const std::string& name) {
  const std::string stem = ScratchStem(name);
  const std::string_view ending = kScratchEnding;
  return entry.size() == stem.size() + kRandomDigits + ending.size() && entry.starts_with(stem) &&
         entry.ends_with(ending);
}

bool HeldByARun(const PathParts& parts) {
  if (IsHeldByARun(Widen(parts.directory + parts.name))) return true;
  for (const FoundName& found : ReadNames(parts.directory)) {
    if (IsScratchNameFor(found.longName, parts.name) && IsHeldByARun(Widen(parts.directory + found.longName))) {
      return true;
    }
  }
  return false;
}

// A new, empty file that only this call made (CREATE_NEW follows no link
// and opens no file that was there), readable by others but not writable,
// so that its name is held while it is open; renamed only while open.
Handle CreateToolFile(const std::wstring& path, DWORD flags) {
  return Handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | flags, nullptr));
}

struct CreatedToolFile {
  Handle handle;
  std::wstring path;
};

CreatedToolFile CreateFreshToolFile(const PathParts& parts, const char* ending, DWORD flags) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The drawn part of the batch's hidden names, cut to its digits' length.
    const std::string drawn = FreshHiddenName(GetCurrentProcessId()).substr(9);
    std::string fresh = ScratchStem(parts.name) + drawn + std::string(kRandomDigits - drawn.size(), '0') + ending;
    std::wstring path = Widen(parts.directory + fresh);
    Handle handle = CreateToolFile(path, flags);
    if (handle.valid()) return {std::move(handle), std::move(path)};
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) FailInHostWords(error);
  }
  FailInHostWords(ERROR_FILE_EXISTS);
}

// The handle stays open until the file is destroyed, holding its names;
// close() only ends the reading and writing.
class WindowsScratchFile : public ScratchFile {
 public:
  WindowsScratchFile(Handle handle, std::wstring path)
      : handle_(std::move(handle)), path_(std::move(path)), shownPath_(Narrow(path_)) {}
  ~WindowsScratchFile() override {
    // Marked for deletion through its own handle: only this file goes.
    if (!published_ && !path_.empty()) {
      FILE_DISPOSITION_INFO disposition{};
      disposition.DeleteFile = TRUE;
      SetFileInformationByHandle(handle_.get(), FileDispositionInfo, &disposition, sizeof disposition);
    }
    handle_.close();
  }
  WindowsScratchFile(const WindowsScratchFile&) = delete;
  WindowsScratchFile& operator=(const WindowsScratchFile&) = delete;

  void writeAt(std::uint64_t offset, std::string_view bytes) override {
    requireOpen();
    while (!bytes.empty()) {
      OVERLAPPED position = PositionAt(offset);
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD written = 0;
      if (!WriteFile(handle_.get(), bytes.data(), chunk, &written, &position)) FailInHostWords(GetLastError());
      if (written == 0) FailInHostWords(ERROR_DISK_FULL);
      bytes.remove_prefix(written);
      offset += written;
    }
  }

  std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    requireOpen();
    std::size_t delivered = 0;
    if (const DWORD error = ReadAt(handle_.get(), offset, into, delivered); error != 0) FailInHostWords(error);
    return delivered;
  }

  const std::string& path() const override { return shownPath_; }

  void close() override {
    if (closed_) return;
    closed_ = true;
    if (!FlushFileBuffers(handle_.get())) FailInHostWords(GetLastError());
  }

  // Windows has no exchange of names: the name is looked at, then taken.
  void publishAs(const std::string& path) override {
    if (path_.empty()) throw std::logic_error("a spool file cannot be published");
    close();
    const std::wstring target = Widen(path);
    const FileFacts there = ExamineWithoutFollowing(target);
    if (there.kind != FileFacts::Kind::kAbsent && there.kind != FileFacts::Kind::kRegular) {
      throw Failure("not a regular file");
    }
    if (IsHeldByARun(target)) throw Failure("another run is writing it");
    if (!MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) FailInHostWords(GetLastError());
    published_ = true;
  }

 private:
  void requireOpen() const {
    if (closed_ || !handle_.valid()) FailInHostWords(ERROR_INVALID_HANDLE);
  }

  Handle handle_;
  std::wstring path_;  // empty for a spool
  std::string shownPath_;
  bool closed_ = false;
  bool published_ = false;
};

}  // namespace

std::unique_ptr<RandomAccessFile> WindowsFileSystem::openFile(const std::string& path) {
  Handle handle(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) FailInHostWords(GetLastError());
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(handle.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle.get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw Failure("Not a regular file");
  }
  return std::make_unique<WindowsPlainFile>(std::move(handle));
}

std::unique_ptr<ScratchFile> WindowsFileSystem::createScratchFile(const std::string& path) {
  const PathParts parts = SplitPath(path);
  if (parts.name.empty()) FailInHostWords(ERROR_DIRECTORY);
  if (HeldByARun(parts)) throw Failure("another run is writing it");
  CreatedToolFile created = CreateFreshToolFile(parts, kScratchEnding, 0);
  return std::make_unique<WindowsScratchFile>(std::move(created.handle), std::move(created.path));
}

std::unique_ptr<ScratchFile> WindowsFileSystem::createSpoolFile(const std::string& path) {
  const PathParts parts = SplitPath(path);
  CreatedToolFile created = CreateFreshToolFile(parts, ".spool", FILE_FLAG_DELETE_ON_CLOSE);
  return std::make_unique<WindowsScratchFile>(std::move(created.handle), std::wstring());
}

FileFacts WindowsFileSystem::examine(const std::string& path, bool followLink) {
  return ExamineWithoutFollowing(Widen(path), followLink);
}

std::optional<FileIdentity> WindowsFileSystem::identityOf(const std::string& path) {
  const Handle handle(CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!handle.valid() || !GetFileInformationByHandle(handle.get(), &information)) return std::nullopt;
  return FileIdentity{information.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

std::unique_ptr<StagedFile> WindowsFileSystem::createStagedFile(const std::string& name) {
  const PathParts parts = SplitPath(name);
  RequireDosName(parts.name);
  // Refused at once where creating the name would be refused.
  const std::wstring finalPath = FullPath(parts.directory + UpperCase(parts.name));
  WindowsStagedFile::RequireReplaceable(finalPath);
  const std::wstring folderPath = DirectoryOf(finalPath);
  Handle folder(CreateFileW(folderPath.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder.valid()) FailCreatingWithWindowsError(GetLastError());
  FreshFile fresh = CreateFreshFile(folderPath);
  return std::make_unique<WindowsStagedFile>(std::move(folder), std::move(fresh.handle), std::move(fresh.path),
                                             finalPath);
}

}  // namespace map2dmf
