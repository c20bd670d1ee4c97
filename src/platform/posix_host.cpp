// The host of a POSIX front end: argv as the shell gave it.

#include <unistd.h>

#include "platform/host.h"
#include "platform/posix_file_system.h"

namespace map2dmf {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::filesystem::path HostPath(const std::string& name) { return name; }

std::string HostText(const std::filesystem::path& path) { return path.string(); }

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::unique_ptr<FileSystem> MakeHostFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace map2dmf
