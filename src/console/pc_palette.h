#pragma once
// The standard 16-colour PC palette, in text and graphics alike, as the
// red, green and blue levels that every picture of the screen uses.

#include <array>
#include <cstddef>
#include <cstdint>

namespace map2dmf {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// With brown, not dark yellow, at 6.
// clang-format off
inline constexpr std::array<Rgb, 16> kPcPalette{{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};
// clang-format on

// The colour of a PC colour number; only its low four bits count.
constexpr Rgb PcColourRgb(int colour) { return kPcPalette[static_cast<std::size_t>(colour & 15)]; }

}  // namespace map2dmf
