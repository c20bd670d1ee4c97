#pragma once
// What a front end takes from the machine it runs on, the same on every
// host: its arguments, whether its error stream is a terminal, and the
// host's file system. posix_host.cpp and windows_host.cpp give them.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace map2dmf {

// The arguments after the program's name. On Windows they are taken from
// the wide command line, in UTF-8 like every name in the program, and an
// argument with * or ? in its last component stands for the names that
// match it (sorted by name), as a POSIX shell would have given them; one
// that matches nothing stays as it is.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Whether standard error is a terminal that takes the progress bar (its
// carriage returns and ANSI erase sequence); on Windows a console, with
// the processing of those sequences turned on.
bool StandardErrorIsTerminal();

// A name as the program keeps it (UTF-8 on Windows, the bytes as given on
// POSIX hosts) as a path for std::filesystem, which on Windows would read
// a plain string in the ANSI code page.
std::filesystem::path HostPath(const std::string& name);
// And back: a path from std::filesystem as the program keeps names.
std::string HostText(const std::filesystem::path& path);

// PosixFileSystem or WindowsFileSystem.
std::unique_ptr<FileSystem> MakeHostFileSystem();

// Writes out and closes every output file of the host file system still
// open, keeping what was written; failures are swallowed. For the end of
// an interrupted or aborted run; not async-signal-safe.
void FlushAllOpenFiles();

}  // namespace map2dmf
