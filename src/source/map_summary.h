#pragma once
// The values the map summary screen shows for a map's header: its texts,
// its counts, and its corners and centre in degrees.

#include <array>
#include <cstdint>

#include "source/source_records.h"

namespace map2dmf {

struct MapSummary {
  std::array<std::uint8_t, 4> mapType{};
  std::array<std::uint8_t, 4> mapVersion{};
  std::array<std::uint8_t, 32> fileName{};
  std::array<std::uint8_t, 32> mapName{};
  std::array<std::uint8_t, 8> mapMaker{};
  std::int32_t pointCount = 0;
  std::int16_t labelCount = 0;
  float northWestLat = 0, northWestLon = 0;
  float southEastLat = 0, southEastLon = 0;
  float centreLat = 0, centreLon = 0;

  static MapSummary From(const SourceHeader& header);
};

}  // namespace map2dmf
