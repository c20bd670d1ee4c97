#include "pictures/coverage_text.h"

#include <algorithm>
#include <cstdio>

#include "output/number_format.h"

namespace map2dmf {

std::string PercentText(std::int64_t part, std::int64_t whole) {
  if (whole <= 0) return "-";
  if (part >= whole) return "100%";
  if (part <= 0) return "0%";
  // Tenths of a percent, kept off 0 and 100 so that neither is claimed
  // for a share that is not.
  const double tenths = std::clamp(static_cast<double>(part) * 1000.0 / static_cast<double>(whole), 1.0, 999.0);
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", static_cast<double>(static_cast<std::int64_t>(tenths)) / 10.0);
  return text;
}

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
