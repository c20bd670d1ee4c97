#pragma once
// A timing program's own directory for its work files (maps, tiles, data
// sets): new under $TMPDIR (else /tmp), and removed with everything in it
// when the program is done with it, after a failure too, unless it is to
// be kept for a look.

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace map2dmf {

class WorkDirectory {
 public:
  // Named "<prefix>-" and six characters that no other directory there has.
  WorkDirectory(const std::string& prefix, bool keep) : keep_(keep) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (std::filesystem::path(base && *base ? base : "/tmp") / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error(pattern + ": " + std::strerror(errno));
    path_ = pattern;
  }
  ~WorkDirectory() {
    if (keep_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool keep_;
};

}  // namespace map2dmf
