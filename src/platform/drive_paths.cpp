#include "platform/drive_paths.h"

namespace map2dmf {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether text begins with prefix, separators of either kind alike and
// letters in any case ("\\?\UNC\" and "//?/unc/" agree).
bool StartsWithPath(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t at = 0; at < prefix.size(); ++at) {
    const char a = text[at];
    const char b = prefix[at];
    if (IsSeparator(a) && IsSeparator(b)) continue;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a) != lower(b)) return false;
  }
  return true;
}

// The path with its long-path prefix taken off, the UNC form given back
// its two leading separators.
std::string WithoutLongPathPrefix(std::string_view path) {
  if (StartsWithPath(path, "\\\\?\\UNC\\")) return "\\\\" + std::string(path.substr(8));
  if (StartsWithPath(path, "\\\\?\\")) return std::string(path.substr(4));
  return std::string(path);
}

}  // namespace

std::string ShownDrivePath(std::string_view fullPath) {
  const std::string path = WithoutLongPathPrefix(fullPath);
  // A UNC name keeps its two leading separators; elsewhere a run of them
  // is one.
  const bool unc = path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
  std::string shown = unc ? "\\\\" : "";
  for (std::size_t at = unc ? 2 : 0; at < path.size(); ++at) {
    if (!IsSeparator(path[at])) {
      shown += path[at];
    } else if (shown.empty() || shown.back() != '\\') {
      shown += '\\';
    }
  }
  const bool driveRoot = shown.size() == 3 && IsDriveLetter(shown[0]) && shown[1] == ':';
  if (!driveRoot && shown.size() > (unc ? 2u : 1u) && shown.back() == '\\') shown.pop_back();
  return shown;
}

bool IsDevicePath(std::string_view fullPath) {
  if (!StartsWithPath(fullPath, "\\\\.\\")) return false;
  const std::string_view device = fullPath.substr(4);
  return !device.empty() && device.find_first_of("\\/") == std::string_view::npos;
}

}  // namespace map2dmf
