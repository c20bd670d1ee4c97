#include "terminal/terminal_glyphs.h"

#include <algorithm>
#include <array>
#include <limits>

#include "common/pc_character_set.h"

namespace map2dmf {

namespace {

// The PC numbers its colours blue-green-red from the low bit, the terminal
// red-green-blue: swapping the outer bits turns one into the other, which
// also sends brown to the terminal's dark yellow, its nearest.
constexpr std::array<int, 16> kPcToAnsi{0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

constexpr std::array<int, 6> kXtermCubeLevels{0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};

int SquaredDistance(Rgb a, Rgb b) {
  const int red = a.red - b.red;
  const int green = a.green - b.green;
  const int blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

Rgb XtermColour(int index) {
  if (index >= 232) {
    const auto level = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {level, level, level};
  }
  const int cube = index - 16;
  return {static_cast<std::uint8_t>(kXtermCubeLevels[static_cast<std::size_t>(cube / 36)]),
          static_cast<std::uint8_t>(kXtermCubeLevels[static_cast<std::size_t>(cube / 6 % 6)]),
          static_cast<std::uint8_t>(kXtermCubeLevels[static_cast<std::size_t>(cube % 6)])};
}

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) { return PcGlyph(byte); }

std::optional<std::uint8_t> UnicodeToCp437(char32_t character) {
  if (character < 0x80) return static_cast<std::uint8_t>(character);
  for (int byte = 1; byte < 0xFF; ++byte) {
    if (PcGlyph(static_cast<std::uint8_t>(byte)) == character) return static_cast<std::uint8_t>(byte);
  }
  if (character == U'\u00A0') return std::uint8_t{0xFF};
  return std::nullopt;
}

int NearestXterm256(Rgb colour) {
  int best = 16;
  int bestDistance = std::numeric_limits<int>::max();
  for (int index = 16; index < 256; ++index) {
    const int distance = SquaredDistance(colour, XtermColour(index));
    if (distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  }
  return best;
}

int AnsiColourOf(int pcColour) { return kPcToAnsi[static_cast<std::size_t>(pcColour & 15)]; }

std::string PcKeyForCharacter(char32_t character) {
  if (character == U'\n' || character == U'\r') return "\r";
  if (character == 127 || character == 8) return "\b";
  // A lone zero byte would read as the start of an extended key.
  if (character == 0) return {};
  const std::optional<std::uint8_t> byte = UnicodeToCp437(character);
  if (!byte) return {};
  return std::string(1, static_cast<char>(*byte));
}

}  // namespace map2dmf
