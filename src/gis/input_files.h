#pragma once
// The host files behind the paths GDAL is given: a plain path is its own
// file; a path into an archive (/vsizip/, /vsitar/, /vsigzip/, /vsi7z/,
// /vsirar/, nested or not, with or without braces) reads the archive
// file. Used to tell whether an import's output is one of its inputs.

#include <optional>
#include <string>

#include "platform/file_system.h"

namespace map2dmf {

// The host file that gdalPath reads; none for a path GDAL reads from
// elsewhere (memory, the network).
std::optional<std::string> HostFileOf(FileSystem& files, const std::string& gdalPath);

}  // namespace map2dmf
