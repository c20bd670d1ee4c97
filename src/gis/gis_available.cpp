#include "gis/gis_available.h"

namespace map2dmf {

// Whether the build made the GDAL plugin; whether this machine can load it
// is known only when an import tries.
bool GisAvailable() {
#ifdef MAP2DMF_GIS_PLUGIN_FILE
  return true;
#else
  return false;
#endif
}

}  // namespace map2dmf
