#pragma once
// The pen and the colour that pass from one vector pass to the next, and
// the two colours the passes treat apart.

#include <cstdint>

namespace map2dmf {

// The pen and the colour belong to the run, not to a tile: each pass starts
// with what the previous pass (of this map or an earlier one) left.
struct PenCarry {
  bool penDown = false;
  std::int16_t colour = 0;
};

inline constexpr std::int16_t kHiddenColour = 12;      // a polyline of this colour is never drawn or written
inline constexpr std::int16_t kBlackReplacement = 14;  // the colour 0 of a polyline started in the tile

}  // namespace map2dmf
