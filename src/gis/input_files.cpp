#include "gis/input_files.h"

#include <array>
#include <string_view>

namespace map2dmf {
namespace {

constexpr std::array<std::string_view, 5> kArchives{"/vsizip/", "/vsitar/", "/vsigzip/", "/vsi7z/", "/vsirar/"};

// The path with one archive prefix taken off; none where it has none.
std::optional<std::string> WithoutArchivePrefix(const std::string& path) {
  for (const std::string_view prefix : kArchives) {
    if (path.starts_with(prefix)) return path.substr(prefix.size());
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> HostFileOf(FileSystem& files, const std::string& gdalPath) {
  if (!gdalPath.starts_with("/vsi")) return gdalPath;
  std::string inner = gdalPath;
  bool archived = false;
  while (const auto stripped = WithoutArchivePrefix(inner)) {
    inner = *stripped;
    archived = true;
  }
  if (!archived) return std::nullopt;
  if (inner.starts_with("{")) {
    const auto close = inner.find('}');
    return close == std::string::npos ? inner.substr(1) : inner.substr(1, close - 1);
  }
  // The archive is the first part of the path that is no directory.
  for (std::size_t slash = inner.find('/', 1); slash != std::string::npos; slash = inner.find('/', slash + 1)) {
    const std::string part = inner.substr(0, slash);
    if (files.identityOf(part) && files.examine(part).kind != FileFacts::Kind::kDirectory) return part;
  }
  return inner;
}

}  // namespace map2dmf
