#pragma once
// The POSIX file system's errors (errno values) in the program's own words.

#include <string>

#include "common/failure.h"

namespace map2dmf {

// The program's message for an errno value: "Path not found", "Disk full",
// ...; every value without a closer meaning is "Device I/O error".
std::string MessageForErrno(int error);

// Throws Failure with MessageForErrno(error), placed at the caller.
[[noreturn]] void FailWithErrno(int error, SourcePlace where = SourcePlace::current());

// The message for a file that could not be created: a disk that has no
// room left when a file is created has run out of inodes or directory
// entries, not of space for bytes, so that is "Too many files"; anything
// else as MessageForErrno says.
std::string MessageForCreateErrno(int error);
[[noreturn]] void FailCreatingWithErrno(int error, SourcePlace where = SourcePlace::current());

// Throws Failure with the host's own words for error ("No such file or
// directory"), for the tools' files, which name the file and its fault as
// the host would.
[[noreturn]] void FailInHostWords(int error, SourcePlace where = SourcePlace::current());

}  // namespace map2dmf
