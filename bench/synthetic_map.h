#pragma once
// A large winAPRS map for timing the converter, written to disk piece by
// piece so that the generator never holds more than a small chunk of it:
// polylines of varied length and colour wandering over the whole tile grid
// of a map at 49 N 125 W (five bands of three columns), counted labels and
// trailing short labels scattered over the same area, or over a smaller
// one from the same corner. The same shape always gives the same bytes.

#include <cstdint>
#include <string>

#include "common/grid_units.h"

namespace map2dmf {

// The map's north-west corner and extent in MapUnits: 49 N 125 W, five
// degrees tall and six wide, enough to cover every tile of the grid.
inline constexpr std::int32_t kSyntheticNorthY = (90 - 49) * kMapUnitsPerDegree;
inline constexpr std::int32_t kSyntheticWestX = (180 - 125) * kMapUnitsPerDegree;
inline constexpr std::int32_t kSyntheticHeight = 5 * kMapUnitsPerDegree;
inline constexpr std::int32_t kSyntheticWidth = 6 * kMapUnitsPerDegree;

struct SyntheticMapShape {
  std::int32_t pointRecords = 0;
  std::int32_t countedLabels = 0;  // at most 32767, the header's signed 16 bits
  std::int32_t shortLabels = 0;
  std::uint32_t seed = 1;
  // The area everything lies in, from the north-west corner; a tenth of a
  // degree square keeps a map inside its first tile.
  std::int32_t height = kSyntheticHeight;
  std::int32_t width = kSyntheticWidth;
};

// Writes the map to path, replacing any file there; returns its size in
// bytes. Fails with a Failure when the file cannot be written.
std::uint64_t WriteSyntheticMap(const std::string& path, const SyntheticMapShape& shape);

}  // namespace map2dmf
