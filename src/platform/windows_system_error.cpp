#include "platform/windows_system_error.h"

#include <windows.h>

#include <system_error>

namespace map2dmf {
namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which not every SDK's headers name.
constexpr std::uint32_t kDiskQuotaExceeded = 1295;

}  // namespace

std::string MessageForWindowsError(std::uint32_t error) {
  switch (error) {
    // Something on the way to the file is missing or is not a directory.
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_CANT_RESOLVE_FILENAME: return "Path not found";
    // The file exists but may not be used in that way.
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_ACCESS:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_NOT_SAME_DEVICE:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK_ON_DEVICE:
    case ERROR_DELETE_PENDING:
    case ERROR_CANT_ACCESS_FILE: return "Path/File access error";
    // Somebody else holds the file, or the disk refuses all writing.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_SHARING_BUFFER_EXCEEDED:
    case ERROR_LOCK_FAILED:
    case ERROR_DRIVE_LOCKED:
    case ERROR_BUSY:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_WRITE_PROTECT: return "Permission denied";
    // No handle left, or the directory cannot take another entry.
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NO_MORE_SEARCH_HANDLES:
    case ERROR_CANNOT_MAKE: return "Too many files";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded:
    case ERROR_FILE_TOO_LARGE: return "Disk full";
    // A drive without its medium, or a network drive that does not answer.
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_SEM_TIMEOUT:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_REM_NOT_LIST:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_HOST_UNREACHABLE: return "Disk not ready";
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_NOT_DOS_DISK:
    case ERROR_WRONG_DISK:
    case ERROR_UNRECOGNIZED_MEDIA:
    case ERROR_FILE_CORRUPT:
    case ERROR_DISK_CORRUPT: return "Disk-media error";
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_DEVICE:
    case ERROR_DEVICE_NOT_CONNECTED: return "Device unavailable";
    // Errors the host gives for a name it will not store.
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return "Bad file name";
    default: return "Device I/O error";
  }
}

void FailWithWindowsError(std::uint32_t error, SourcePlace where) {
  throw Failure(MessageForWindowsError(error), where);
}

std::string MessageForCreateWindowsError(std::uint32_t error) {
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == kDiskQuotaExceeded) {
    return "Too many files";
  }
  return MessageForWindowsError(error);
}

void FailCreatingWithWindowsError(std::uint32_t error, SourcePlace where) {
  throw Failure(MessageForCreateWindowsError(error), where);
}

void FailInHostWords(std::uint32_t error, SourcePlace where) {
  std::string words = std::system_category().message(static_cast<int>(error));
  // The system's texts end in a line break.
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ')) words.pop_back();
  throw Failure(words, where);
}

}  // namespace map2dmf
