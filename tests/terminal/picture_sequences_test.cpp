/*
 * Decodes the sixel and kitty sequences that the encoders append to a string and compares the
 * result with the pixels that went in. For sixel, DecodeSixel walks the text once with a cursor
 * that NumberAt moves along, painting a SixelPicture whose size, palette and pixels are then
 * checked. For kitty, a regular expression cuts the output into pieces, whose joined base64 data
 * goes through DecodeBase64.
 */
#include "terminal/picture_sequences.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "console/pc_palette.h"
#include "terminal/picture_pixels.h"

namespace map2dmf {
namespace {

struct SixelPicture {
  int width = 0;
  int height = 0;
  std::array<std::array<int, 3>, 16> palette{};  // in percent
  std::vector<int> colours;                      // -1 where no sixel set the pixel
};

// Leaves at on the first character that is not a digit, so callers step over separators
// themselves. Without a digit there it returns 0 and does not move.
int NumberAt(const std::string& text, std::size_t& at) {
  int number = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') number = number * 10 + (text[at++] - '0');
  return number;
}

// What a terminal shows of the sixel image: its size, its palette, the
// colour of every pixel.
SixelPicture DecodeSixel(const std::string& sequence) {
  SixelPicture picture;
  EXPECT_EQ(sequence.substr(0, 3), "\x1bPq");
  EXPECT_EQ(sequence.substr(sequence.size() - 2), "\x1b\\");
  const std::string body = sequence.substr(3, sequence.size() - 5);
  std::size_t at = 0;
  EXPECT_EQ(body.substr(0, 5), "\"1;1;");
  at = 5;
  picture.width = NumberAt(body, at);
  ++at;
  picture.height = NumberAt(body, at);
  picture.colours.assign(static_cast<std::size_t>(picture.width * picture.height), -1);
  int colour = 0;
  int x = 0;
  int top = 0;
  while (at < body.size()) {
    const char c = body[at++];
    if (c == '#') {
      colour = NumberAt(body, at);
      // A number alone selects the colour; a semicolon after it also defines the entry.
      // #3;2;0;66;66 sets entry 3 to 0, 66 and 66 percent and leaves it selected.
      if (at < body.size() && body[at] == ';') {
        ++at;
        EXPECT_EQ(NumberAt(body, at), 2);  // RGB
        for (int& level : picture.palette[static_cast<std::size_t>(colour)]) {
          ++at;
          level = NumberAt(body, at);
        }
      }
      continue;
    }
    int count = 1;
    char sixel = c;
    if (c == '!') {
      count = NumberAt(body, at);
      sixel = body[at++];
    } else if (c == '$') {
      x = 0;
      continue;
    } else if (c == '-') {
      x = 0;
      top += 6;
      continue;
    }
    // The lowest bit is the top row: A is 65 - 63 = 2, the second row alone, and ~ is 63, all six.
    const int bits = sixel - '?';
    EXPECT_TRUE(bits >= 0 && bits < 64) << "not a sixel: " << sixel;
    for (int time = 0; time < count; ++time, ++x) {
      for (int row = 0; row < 6; ++row) {
        if ((bits & (1 << row)) == 0) continue;
        const int y = top + row;
        EXPECT_TRUE(x < picture.width && y < picture.height) << x << "," << y;
        // EXPECT_TRUE does not stop the test, so the bounds are tested again before writing. At
        // height 20 the last band starts at row 18 and may set only its two top rows.
        if (x < picture.width && y < picture.height) {
          int& pixel = picture.colours[static_cast<std::size_t>(y * picture.width + x)];
          EXPECT_EQ(pixel, -1) << "set twice: " << x << "," << y;
          pixel = colour;
        }
      }
    }
  }
  return picture;
}

// Runs of colours and single pixels, on a height that is no multiple of six.
TEST(PictureSequences, SixelShowsEveryPixelInItsPcColour) {
  for (const auto& [width, height] : {std::pair{37, 20}, std::pair{1, 1}, std::pair{640, 6}}) {
    std::mt19937 random(11);
    std::vector<std::uint8_t> colours(static_cast<std::size_t>(width * height));
    for (std::size_t at = 0; at < colours.size(); ++at) {
      // A new colour every ninth pixel makes runs that cross row ends at width 37. Adding 16 sets
      // a bit above the low four, which the encoder has to drop: 21 must come out as colour 5.
      colours[at] = at % 9 == 0 || at == 0 ? static_cast<std::uint8_t>(random() % 16 + 16) : colours[at - 1];
    }
    std::string out;
    AppendSixelImage(colours, width, height, out);
    const SixelPicture picture = DecodeSixel(out);
    EXPECT_EQ(picture.width, width);
    EXPECT_EQ(picture.height, height);
    for (int colour = 0; colour < 16; ++colour) {
      const Rgb rgb = PcColourRgb(colour);
      const std::array<int, 3> percent{rgb.red * 100 / 255, rgb.green * 100 / 255, rgb.blue * 100 / 255};
      for (std::size_t level = 0; level < 3; ++level) {
        // The division above rounds down, 170 * 100 / 255 giving 66, so the tolerance of 1 also
        // admits an encoder that rounds to 67.
        EXPECT_NEAR(picture.palette[static_cast<std::size_t>(colour)][level], percent[level], 1) << colour;
      }
    }
    for (std::size_t at = 0; at < colours.size(); ++at) {
      ASSERT_EQ(picture.colours[at], colours[at] & 15) << width << "x" << height << " pixel " << at;
    }
  }
}

std::vector<std::uint8_t> DecodeBase64(const std::string& text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> bytes;
  std::uint32_t bits = 0;
  int held = 0;
  for (const char c : text) {
    if (c == '=') break;
    // QU is 16 and 20, twelve bits: the upper eight give the byte 65 and four stay held.
    bits = (bits << 6) | static_cast<std::uint32_t>(digits.find(c));
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes.push_back(static_cast<std::uint8_t>(bits >> held));
    }
  }
  return bytes;
}

// The kitty image as Windows sends it: RGB, its size in the first chunk.
TEST(PictureSequences, KittyCarriesThePixelsInPieces) {
  constexpr int kWidth = 50;
  constexpr int kHeight = 30;
  // 50 * 30 * 3 = 4500 bytes become 6000 base64 characters, too many for one piece.
  std::vector<std::uint8_t> rgb(kWidth * kHeight * 3);
  for (std::size_t at = 0; at < rgb.size(); ++at) rgb[at] = static_cast<std::uint8_t>(at * 7 + at / 5);
  std::string out;
  AppendKittyRgb(rgb, kWidth, kHeight, out);
  const std::regex piece("\x1b_G([A-Za-z]=[0-9A-Za-z]+(?:,[A-Za-z]=[0-9A-Za-z]+)*);([A-Za-z0-9+/=]*)\x1b\\\\");
  std::string data;
  std::vector<std::string> controls;
  // Text the pattern does not match is passed over, so a malformed piece shows as data missing at
  // the end.
  for (auto it = std::sregex_iterator(out.begin(), out.end(), piece); it != std::sregex_iterator(); ++it) {
    EXPECT_LE((*it)[2].length(), kKittyChunk);
    controls.push_back((*it)[1]);
    data += (*it)[2];
  }
  ASSERT_GT(controls.size(), 1U);
  EXPECT_EQ(controls.front(), "a=T,f=24,s=50,v=30,C=1,q=2,m=1");
  for (std::size_t at = 1; at + 1 < controls.size(); ++at) EXPECT_EQ(controls[at], "q=2,m=1");
  EXPECT_EQ(controls.back(), "q=2,m=0");
  EXPECT_EQ(DecodeBase64(data), rgb);
}

}  // namespace
}  // namespace map2dmf
