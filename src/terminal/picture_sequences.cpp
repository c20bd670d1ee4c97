/*
 * Turns a buffer of colour indices into sixel text appended to the caller's string. The header and
 * sixteen palette entries go first, then the rows in bands of at most six. Each band is written
 * colour by colour, with equal neighbouring sixels gathered into runs. Nothing is kept between
 * calls.
 */
#include "terminal/picture_sequences.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "console/pc_palette.h"

namespace map2dmf {
namespace {

constexpr int kColours = 16;
constexpr int kSixelRows = 6;
constexpr char kSixelZero = '?';
// A run this long goes as "!count" and the sixel, shorter ones as they are.
constexpr int kShortestRepeat = 4;

// Sixel palettes count in percent; adding 127 rounds to the nearest, so 170 gives 17127 / 255 =
// 67.
int Percent(std::uint8_t value) { return (value * 100 + 127) / 255; }

void AppendRun(char sixel, int count, std::string& out) {
  if (count >= kShortestRepeat) {
    out += '!' + std::to_string(count) + sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

// One band of six pixel rows, one pass per colour the band holds, each
// pass's sixels of none of its colour left out at its end.
void AppendBand(std::span<const std::uint8_t> colours, int width, int top, int rows, std::string& out) {
  const auto pixel = [&](int x, int y) {
    return colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] & 15;
  };
  std::array<bool, kColours> present{};
  for (int y = top; y < top + rows; ++y) {
    for (int x = 0; x < width; ++x) present[static_cast<std::size_t>(pixel(x, y))] = true;
  }
  bool first = true;
  for (int colour = 0; colour < kColours; ++colour) {
    if (!present[static_cast<std::size_t>(colour)]) continue;
    // Back to the band's left edge, so that this colour fills gaps the earlier ones left.
    if (!first) out += '$';
    first = false;
    out += "#" + std::to_string(colour);
    // No sixel is 0, so the first column starts a run, and the count of 0 writes nothing before
    // it.
    char run = 0;
    int count = 0;
    for (int x = 0; x < width; ++x) {
      int bits = 0;
      // The top row is bit 0: a colour in rows 0 and 2 gives 5, sent as 'D'.
      for (int row = 0; row < rows; ++row) bits |= pixel(x, top + row) == colour ? 1 << row : 0;
      const char sixel = static_cast<char>(kSixelZero + bits);
      if (sixel == run) {
        ++count;
        continue;
      }
      if (count > 0) AppendRun(run, count, out);
      run = sixel;
      count = 1;
    }
    if (run != kSixelZero) AppendRun(run, count, out);
  }
}

}  // namespace

void AppendSixelImage(std::span<const std::uint8_t> colours, int width, int height, std::string& out) {
  out += "\x1bPq\"1;1;" + std::to_string(width) + ";" + std::to_string(height);
  for (int colour = 0; colour < kColours; ++colour) {
    const Rgb rgb = PcColourRgb(colour);
    out += "#" + std::to_string(colour) + ";2;" + std::to_string(Percent(rgb.red)) + ";" +
           std::to_string(Percent(rgb.green)) + ";" + std::to_string(Percent(rgb.blue));
  }
  for (int top = 0; top < height; top += kSixelRows) {
    AppendBand(colours, width, top, std::min(kSixelRows, height - top), out);
    // Moves down a band, but not after the last: 350 rows make 59 bands, the last of two rows.
    if (top + kSixelRows < height) out += '-';
  }
  out += "\x1b\\";
}

}  // namespace map2dmf
