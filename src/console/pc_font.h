#pragma once
// The PC character set as 8x8 glyphs, for text shown on the graphics
// screen: one byte a row, top row first, the leftmost pixel in the most
// significant bit.

#include <array>
#include <cstdint>

namespace map2dmf {

using PcGlyph = std::array<std::uint8_t, 8>;

class PcFont {
 public:
  static constexpr int kGlyphSize = 8;

  static const PcGlyph& Glyph(std::uint8_t byte);
};

}  // namespace map2dmf
