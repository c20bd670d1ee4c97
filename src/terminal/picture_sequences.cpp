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
// The kitty protocol takes its data in pieces of at most this many bytes.
constexpr std::size_t kKittyPiece = 4096;

int Percent(std::uint8_t value) { return (value * 100 + 127) / 255; }

void AppendRun(char sixel, int count, std::string& out) {
  if (count >= kShortestRepeat) {
    out += '!' + std::to_string(count) + sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

void AppendBase64(std::span<const std::uint8_t> data, std::string& out) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t at = 0; at < data.size(); at += 3) {
    const std::size_t left = data.size() - at;
    const std::uint32_t triple = (std::uint32_t{data[at]} << 16) | (left > 1 ? std::uint32_t{data[at + 1]} << 8 : 0) |
                                 (left > 2 ? std::uint32_t{data[at + 2]} : 0);
    out += kDigits[(triple >> 18) & 63];
    out += kDigits[(triple >> 12) & 63];
    out += left > 1 ? kDigits[(triple >> 6) & 63] : '=';
    out += left > 2 ? kDigits[triple & 63] : '=';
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
    if (!first) out += '$';
    first = false;
    out += "#" + std::to_string(colour);
    char run = 0;
    int count = 0;
    for (int x = 0; x < width; ++x) {
      int bits = 0;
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
    if (top + kSixelRows < height) out += '-';
  }
  out += "\x1b\\";
}

void AppendKittyImage(std::span<const std::uint8_t> rgba, int width, int height, int columns, int rows,
                      std::string& out) {
  std::string data;
  AppendBase64(rgba, data);
  const std::string placement = "a=T,f=32,q=2,s=" + std::to_string(width) + ",v=" + std::to_string(height) +
                                ",c=" + std::to_string(columns) + ",r=" + std::to_string(rows) + ",";
  for (std::size_t at = 0; at < data.size() || at == 0; at += kKittyPiece) {
    const bool last = at + kKittyPiece >= data.size();
    out += "\x1b_G";
    if (at == 0) out += placement;
    out += last ? "m=0;" : "m=1;";
    out.append(data, at, kKittyPiece);
    out += "\x1b\\";
  }
}

}  // namespace map2dmf
