#pragma once
// The file system's errors in the program's own words.

#include <source_location>
#include <string>

namespace map2dmf {

// The program's message for an errno value: "Path not found", "Disk full",
// ...; every value without a closer meaning is "Device I/O error".
std::string MessageForErrno(int error);

// Throws Failure with MessageForErrno(error), placed at the caller.
[[noreturn]] void FailWithErrno(int error,
                                std::source_location where = std::source_location::current());

}  // namespace map2dmf
