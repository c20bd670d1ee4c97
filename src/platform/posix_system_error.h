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

}  // namespace map2dmf
