/*
 * Turns option texts into checked values, and degrees into map units. Each parser returns a
 * complete value or throws BadInput quoting the text it refused, so a caller never gets a partly
 * read option. The order of colour rules is kept from Parse through add, because ruleFor stops at
 * the first match.
 */
#include "gis/import_options.h"

#include <charconv>
#include <cmath>

#include "common/grid_units.h"

namespace map2dmf {
namespace {

// Empty parts are kept, so a stray separator shows up in the callers' checks: "1,,2" gives three
// parts and an empty text gives one. The parts are views into text and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// The whole text must be the number: "12x", a leading blank and a leading plus are refused.
// from_chars also reads "inf" and "nan", hence the test for a finite value. It ignores the locale,
// so the decimal sign is always a point.
std::optional<double> ParseNumber(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The exact units, rounded to a double once by the fused multiply-add, then
// to the integer: only a value within a billionth of a unit of a half could
// round the other way.
std::int32_t RoundedHalfAwayFromZero(double units) { return static_cast<std::int32_t>(std::round(units)); }

}  // namespace

GeoBox ParseGeoBox(std::string_view text) {
  const std::vector<std::string_view> parts = Split(text, ',');
  std::vector<double> values;
  for (const std::string_view part : parts) {
    if (const auto value = ParseNumber(part)) values.push_back(*value);
  }
  // Both counts are needed, since unreadable parts were dropped: "1,2,x,3,4" has four numbers but
  // five parts, and "1,2,x,4" has four parts but three numbers. Past this test values[i] belongs
  // to parts[i].
  if (parts.size() != 4 || values.size() != 4) {
    throw BadInput("--bbox takes WEST,SOUTH,EAST,NORTH in degrees, east positive, not \"" + std::string(text) + "\"");
  }
  const GeoBox box{values[0], values[1], values[2], values[3]};
  const char* names[] = {"WEST", "SOUTH", "EAST", "NORTH"};
  for (std::size_t i = 0; i < 4; ++i) {
    const double limit = i % 2 == 0 ? 180 : 90;
    if (std::fabs(values[i]) > limit) {
      throw BadInput("--bbox " + std::string(text) + ": " + names[i] + " " + std::string(parts[i]) +
                     " lies off the earth (" +
                     (i % 2 == 0 ? "longitudes run from -180 to 180" : "latitudes run from -90 to 90") + ")");
    }
  }
  // Strictly below, so a box without width or height is refused as well.
  if (!(box.west < box.east && box.south < box.north)) {
    throw BadInput("--bbox " + std::string(text) + ": WEST must lie below EAST and SOUTH below NORTH");
  }
  return box;
}

// Read as an int and narrowed only after the range check, so 256 is refused rather than wrapping
// to 0.
std::uint8_t ParseColour(std::string_view text, std::string_view what) {
  int value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 15) {
    throw BadInput(std::string(what) + ": a colour is a number from 0 to 15, not \"" + std::string(text) + "\"");
  }
  return static_cast<std::uint8_t>(value);
}

ColourRules ColourRules::Parse(std::string_view text) {
  ColourRules parsed;
  for (const std::string_view item : Split(text, ',')) {
    const std::size_t equals = item.find('=');
    // The first "=" and the last ":" are the cuts, so a value may hold either sign: "ref=A:1:4"
    // gives key "ref", value "A:1" and colour 4. A comma cannot be part of a value, because the
    // text is split at commas first.
    const std::size_t colon = item.rfind(':');
    if (equals == std::string_view::npos || colon == std::string_view::npos || colon < equals || equals == 0) {
      throw BadInput("--colour takes KEY=VALUE:N or KEY=*:N, separated by commas, not \"" + std::string(item) + "\"");
    }
    Rule rule;
    rule.key = item.substr(0, equals);
    const std::string_view value = item.substr(equals + 1, colon - equals - 1);
    // Only a lone "*" leaves the value unset, which ruleFor takes as any value; "A*" is compared
    // as it stands.
    if (value != "*") rule.value = std::string(value);
    rule.colour = ParseColour(item.substr(colon + 1), "--colour " + std::string(item));
    parsed.rules_.push_back(std::move(rule));
  }
  return parsed;
}

// Cut at the first "=", so "A=b=c" gives the value "b=c", and "A=" is accepted with an empty
// value.
GdalOption ParseOpenOption(std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    throw BadInput("--open-option takes KEY=VALUE, not \"" + std::string(text) + "\"");
  }
  return {std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
}

GdalOption CheckedConfigOption(std::string_view key, std::string_view value) {
  // A key with "=" in it, such as "A=b", is the joined form that ParseOpenOption takes, not this
  // option's. An empty value passes.
  if (key.empty() || key.find('=') != std::string_view::npos) {
    throw BadInput("--config takes KEY VALUE, not \"" + std::string(key) + "\"");
  }
  for (const std::string_view loading : {"GDAL_DRIVER_PATH", "GDAL_PYTHON_DRIVER_PATH", "PYTHONSO"}) {
    if (key == loading) {
      throw BadInput("--config " + std::string(key) +
                     " is refused: it makes GDAL load code, and mapgen sets only how GDAL reads");
    }
  }
  return {std::string(key), std::string(value)};
}

// Added rules go behind the present ones, which therefore win where both match. The default colour
// of more is not taken over.
void ColourRules::add(const ColourRules& more) { rules_.insert(rules_.end(), more.rules_.begin(), more.rules_.end()); }

// The argument must be finite and on the earth, as the cast to 32 bits is undefined for a value
// that does not fit. -180 gives 0.
std::int32_t MapUnitsOfLongitude(double eastLongitude) {
  return RoundedHalfAwayFromZero(std::fma(eastLongitude, kMapUnitsPerDegreeAsDouble, double{kMapUnitsAt180}));
}
// Latitude is negated because y grows southward: 90 gives 0, and the south pole the largest value.
std::int32_t MapUnitsOfLatitude(double latitude) {
  return RoundedHalfAwayFromZero(std::fma(-latitude, kMapUnitsPerDegreeAsDouble, double{kMapUnitsAt90}));
}

}  // namespace map2dmf
