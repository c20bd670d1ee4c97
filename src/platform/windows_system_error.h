#pragma once
// The Windows file system's errors (GetLastError values) in the program's
// own words: the same messages the POSIX file system gives for errno.

#include <cstdint>
#include <string>

#include "common/failure.h"

namespace map2dmf {

// The program's message for a Win32 error code: "Path not found", "Disk
// full", ...; every code without a closer meaning is "Device I/O error".
std::string MessageForWindowsError(std::uint32_t error);

// Throws Failure with MessageForWindowsError(error), placed at the caller.
[[noreturn]] void FailWithWindowsError(std::uint32_t error, SourcePlace where = SourcePlace::current());

// The message for a failure to create a file: a disk without room at that
// point has no directory entry to give, "Too many files"; the rest as
// MessageForWindowsError says.
std::string MessageForCreateWindowsError(std::uint32_t error);
[[noreturn]] void FailCreatingWithWindowsError(std::uint32_t error, SourcePlace where = SourcePlace::current());

// Throws Failure with the host's own words for a Win32 error code, for the
// tools' files, which name the file and its fault as the host would.
[[noreturn]] void FailInHostWords(std::uint32_t error, SourcePlace where = SourcePlace::current());

}  // namespace map2dmf
