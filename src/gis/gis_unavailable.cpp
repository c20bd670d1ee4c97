// A build without GDAL: the rest of the program is whole, and the import
// says that this build cannot do it.
#ifndef MAP2DMF_HAVE_GDAL

#include <string>

#include "gis/gis_available.h"
#include "gis/gis_import.h"
#include "gis/pc_characters.h"

namespace map2dmf {
namespace {

[[noreturn]] void FailUnavailable(const char* what) {
  throw Failure(std::string(what) + " is not available: this build of map2dmf has no GDAL");
}

}  // namespace

bool GisAvailable() { return false; }
ImportReport ImportGisMap(const ImportOptions&, StopToken, ShownText, const FinishedMap&) {
  FailUnavailable("importing GIS data");
}
std::string ToPcCharacters(std::string_view utf8) { return std::string(utf8); }
std::string FromPcCharacters(std::string_view bytes) { return std::string(bytes.substr(0, bytes.find('\0'))); }

}  // namespace map2dmf

#endif
