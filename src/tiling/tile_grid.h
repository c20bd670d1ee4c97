#pragma once
// The tile grid laid from a map's north-west corner: five one-degree bands
// southward, each cut into one to four columns by its south latitude.

#include <cstdint>
#include <functional>
#include <string>

#include "source/source_records.h"

namespace map2dmf {

struct Tile {
  std::int16_t band = 0;
  std::int32_t top = 0;
  std::int32_t bottom = 0;
  float southLat = 0;
  std::int16_t columnCount = 0;
  float cosSouth = 0;
  float columnWidth = 0;
  std::int16_t column = 0;
  std::int32_t left = 0;
  std::int32_t right = 0;
  float northLat = 0;
  float westLon = 0;
  float eastLon = 0;
  float centreLat = 0;
  float centreLon = 0;
  float cosCentre = 0;
  float plotScale = 0;
  float plotUnitsPerDegree = 0;
  float screenScaleX = 0;
  float screenScaleDeg = 0;
  float headerConstant = 0;
  std::string fileName;  // base name + band letter + column letter + ".dmf"
};

// 1 to 4 columns for a band whose south edge lies at latitude.
std::int16_t ColumnCountForLatitude(float latitude);

class TileGrid {
 public:
  // Hands each tile, complete, to visit in walk order: bands north to
  // south, columns west to east. Fails with "Overflow" where a tile's left
  // or right does not fit in 32 bits.
  static void Walk(const SourceHeader& header, const std::string& baseName,
                   const std::function<void(const Tile&)>& visit);
  // How many tiles the walk gives: 5 bands of 1 to 4 columns.
  static int TileCount(const SourceHeader& header);
};

}  // namespace map2dmf
