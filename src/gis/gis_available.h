#pragma once
// Whether this build reads and writes GIS data: GDAL is optional (the
// Windows build has none), and without it the import and the GeoJSON
// export fail with a message that says so.

namespace map2dmf {

bool GisAvailable();

}  // namespace map2dmf
