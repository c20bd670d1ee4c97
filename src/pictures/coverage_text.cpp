#include "pictures/coverage_text.h"

#include <cmath>
#include <cstdio>

#include "output/number_format.h"

namespace map2dmf {

namespace {

// The magnitude in the free form, without the sign position and the
// trailing blank; negating a float is exact. Where the free form would
// take an exponent (below 0.01), seven decimals, less trailing zeros:
// people read degrees as plain decimals, with a 0 before the point.
std::string DegreesText(float degrees, char positive, char negative) {
  const float magnitude = degrees < 0 ? -degrees : degrees;
  std::string text = FormatFree(magnitude);
  if (text.find_first_of("ED") != std::string::npos) {
    char fixed[64];
    std::snprintf(fixed, sizeof fixed, "%.7f", static_cast<double>(magnitude));
    text = fixed;
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  if (!text.empty() && text.back() == ' ') text.pop_back();
  if (!text.empty() && text.front() == '.') text.insert(0, "0");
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
