#pragma once
// The words and numbers that tell how much of a map its tiles take, the
// same in the overview picture's legend and in the batch summary; the
// shares and counts by the rule of common/share_text.h.

#include <string>

#include "common/share_text.h"
#include "tiling/map_coverage.h"

namespace map2dmf {

// Degrees in the free form without its blanks, and the hemisphere's
// letter: "40 N", "33.5 S"; longitudes west positive: "119.0221 W",
// "4.5 E" for -4.5.
std::string LatitudeText(float latitude);
std::string LongitudeText(float westLongitude);

// "49 N to 44 N, 125 W to 119.0221 W".
std::string GridExtentText(const GridExtent& grid);

}  // namespace map2dmf
