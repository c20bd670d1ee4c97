#include "pictures/indexed_image.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/failure.h"
#include "console/pc_font.h"

namespace map2dmf {
namespace {

std::vector<Rgb> PcColours() { return {kPcPalette.begin(), kPcPalette.end()}; }

TEST(IndexedImage, DrawsClippedLinesAndTextInTheFont) {
  IndexedImage image(20, 10, PcColours());
  // From far off the picture's left across to its right: the row is set
  // from its first pixel to its last and nothing else.
  image.drawLine(-50, 4, 60, 4, [](std::uint8_t& pixel) { pixel = 3; });
  for (int x = 0; x < 20; ++x) EXPECT_EQ(image.at(x, 4), 3) << x;
  EXPECT_EQ(image.at(0, 3) + image.at(0, 5), 0);

  // A diagonal keeps both its ends.
  image.drawLine(0, 0, 9, 9, [](std::uint8_t& pixel) { pixel = 5; });
  EXPECT_EQ(image.at(0, 0), 5);
  EXPECT_EQ(image.at(9, 9), 5);

  image.drawText(10, 1, "A", 15);
  const PcGlyph& glyph = PcFont::Glyph('A');
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) {
      const bool set = (glyph[static_cast<std::size_t>(row)] >> (7 - column)) & 1;
      // The glyph's unset pixels keep what was there (the line on row 4).
      const int behind = row + 1 == 4 ? 3 : 0;
      EXPECT_EQ(image.at(10 + column, 1 + row), set ? 15 : behind) << row << "," << column;
    }
  }

  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{0, 5}, {5, -1}, {20000, 5}}) {
    EXPECT_THROW(IndexedImage(width, height, PcColours()), Failure) << width << "x" << height;
  }
  EXPECT_THROW(IndexedImage(5, 5, {}), Failure);
}

}  // namespace
}  // namespace map2dmf
