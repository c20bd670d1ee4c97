#pragma once
// Whether this build imports GIS data: GDAL is optional (the Windows
// build has none), and without it the import fails with a message that
// says so. The GeoJSON export needs no GDAL.

namespace map2dmf {

bool GisAvailable();

}  // namespace map2dmf
