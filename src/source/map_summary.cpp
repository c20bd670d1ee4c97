#include "source/map_summary.h"

#include <bit>
#include <cmath>

#include "common/grid_units.h"

namespace map2dmf {
namespace {

// A degree value v kept exactly as the integer v x 2^41. Every 32-bit float
// that a 32-bit MapUnits value divided by kMapUnitsPerDegree rounds to is a
// multiple of 2^-39 below 2^16, so these sums and halves stay exact within
// 64 bits.
constexpr int kScaleBits = 41;

std::int64_t Scaled(float degrees) {
  return RoundToInteger<std::int64_t>(std::ldexp(static_cast<double>(degrees), kScaleBits));
}

// The nearest float to scaled x 2^-41, ties to even, from the exact value.
float FloatFromScaled(std::int64_t scaled) {
  if (scaled == 0) return 0.0f;
  const bool negative = scaled < 0;
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
  int exponent = -kScaleBits;
  const int width = static_cast<int>(std::bit_width(magnitude));
  if (width > 24) {
    const int shift = width - 24;
    const std::uint64_t unit = std::uint64_t{1} << shift;
    const std::uint64_t remainder = magnitude & (unit - 1);
    magnitude >>= shift;
    const std::uint64_t half = unit >> 1;
    if (remainder > half || (remainder == half && (magnitude & 1) != 0)) ++magnitude;
    exponent += shift;
  }
  // At most 2^24 now: exact in a double and in a float.
  const double value = std::ldexp(static_cast<double>(magnitude), exponent);
  return ToFloat(negative ? -value : value);
}

float UnitsToDegrees(std::int32_t units) { return ToFloat(units / kMapUnitsPerDegreeAsDouble); }

}  // namespace

MapSummary MapSummary::From(const SourceHeader& header) {
  MapSummary summary;
  summary.mapType = header.mapType;
  summary.mapVersion = header.mapVersion;
  summary.fileName = header.fileName;
  summary.mapName = header.mapName;
  summary.mapMaker = header.mapMaker;
  summary.pointCount = header.pointCount;
  summary.labelCount = header.labelCount;
  // Each edge becomes a float of degrees first, and each shown value is
  // rounded again from those floats; so a corner can differ in its last bit
  // from the once-rounded conversions of the same edge.
  const std::int64_t north = Scaled(UnitsToDegrees(header.northY));
  const std::int64_t south = Scaled(UnitsToDegrees(header.southY));
  const std::int64_t west = Scaled(UnitsToDegrees(header.westX));
  const std::int64_t east = Scaled(UnitsToDegrees(header.eastX));
  const std::int64_t ninety = std::int64_t{90} << kScaleBits;
  const std::int64_t oneEighty = std::int64_t{180} << kScaleBits;
  summary.northWestLat = FloatFromScaled(ninety - north);
  summary.northWestLon = FloatFromScaled(oneEighty - west);
  summary.southEastLat = FloatFromScaled(ninety - south);
  summary.southEastLon = FloatFromScaled(oneEighty - east);
  // The sums are even multiples of 2^-41, so halving them is exact.
  summary.centreLat = FloatFromScaled(ninety - (north + south) / 2);
  summary.centreLon = FloatFromScaled(oneEighty - (east + west) / 2);
  return summary;
}

}  // namespace map2dmf
