#include "pictures/coverage_text.h"

#include "output/number_format.h"

namespace map2dmf {

namespace {

// The magnitude in the free form, without the sign position and the
// trailing blank; negating a float is exact.
std::string DegreesText(float degrees, char positive, char negative) {
  std::string text = FormatFree(degrees < 0 ? -degrees : degrees);
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text + " " + (degrees < 0 ? negative : positive);
}

}  // namespace

std::string LatitudeText(float latitude) { return DegreesText(latitude, 'N', 'S'); }

std::string LongitudeText(float westLongitude) { return DegreesText(westLongitude, 'W', 'E'); }

std::string GridExtentText(const GridExtent& grid) {
  return LatitudeText(grid.north) + " to " + LatitudeText(grid.south) + ", " + LongitudeText(grid.west) + " to " +
         LongitudeText(grid.east);
}

}  // namespace map2dmf
