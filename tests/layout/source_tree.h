#pragma once
// The C++ files of the tree that the layout checks read: each file under
// the given top folders, by its path from the root, with its text.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace map2dmf {

inline std::map<std::string, std::string> SourceTreeFiles(const std::filesystem::path& root,
                                                          const std::vector<std::string>& tops) {
  static const std::set<std::string> kExtensions{".h", ".hpp", ".cpp", ".inc"};
  std::map<std::string, std::string> files;
  for (const std::string& top : tops) {
    if (!std::filesystem::exists(root / top)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / top)) {
      if (entry.is_regular_file() && kExtensions.count(entry.path().extension().string()) != 0) {
        files[std::filesystem::relative(entry.path(), root).generic_string()] = ReadFile(entry.path());
      }
    }
  }
  return files;
}

}  // namespace map2dmf
