/*
 * Writes indexed pictures as PNG files into an in-memory file system and checks the bytes that
 * land there. A striped picture is written, its header bytes are read straight from the file, and
 * a decoder turns it back into colours to compare with the palette entries that went in. A second
 * test lets the disk run full partway.
 */
#include "pictures/png_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/failure.h"
#include "common/grid_units.h"
#include "platform/memory_file_system.h"
#include "support/decoded_png.h"

namespace map2dmf {
namespace {

std::vector<Rgb> PcColours() { return {kPcPalette.begin(), kPcPalette.end()}; }

// Every pixel a different mix of colour numbers, so that a row or a
// nibble out of place shows.
IndexedImage Stripes(int width, int height, std::vector<Rgb> palette) {
  // Counted before the next line moves the palette away; afterwards its size could no longer be
  // relied on.
  const auto colours = static_cast<int>(palette.size());
  IndexedImage image(width, height, std::move(palette));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.set(x, y, static_cast<std::uint8_t>((x * 7 + y * 3) % colours));
  }
  return image;
}

// The IHDR chunk's bit depth and colour type (3: a palette).
int BitDepth(const std::string& png) { return static_cast<unsigned char>(png[24]); }
// Eight bytes of signature, four of length, four of chunk type and two four-byte sizes make 24, so
// the depth is at 24 and this byte at 25.
int ColourType(const std::string& png) { return static_cast<unsigned char>(png[25]); }

TEST(PngWriter, EveryPixelKeepsItsPaletteColour) {
  std::vector<Rgb> wide = PcColours();
  // These 17 extra colours alone are more than the 16 values four bits can hold, which forces
  // eight bits a pixel.
  for (int i = 0; i < 17; ++i) wide.push_back({static_cast<std::uint8_t>(i * 15), 0x12, 0x34});
  struct Case {
    int width;
    int height;
    std::vector<Rgb> palette;
    int bitDepth;
  };
  // Odd widths end rows within a byte at 4 bits a pixel.
  const std::vector<Case> cases{
      {kScreenWidth, kScreenHeight, PcColours(), 4}, {3, 5, PcColours(), 4}, {31, 7, wide, 8}};
  for (const Case& c : cases) {
    const IndexedImage image = Stripes(c.width, c.height, c.palette);
    MemoryFileSystem files;
    WritePng(files, "picture.png", image);
    const std::string png = files.contents("PICTURE.PNG");
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(BitDepth(png), c.bitDepth) << c.width;
    EXPECT_EQ(ColourType(png), 3) << c.width;

    const DecodedPng decoded = DecodePng(png);
    ASSERT_TRUE(decoded.decoded) << decoded.message;
    ASSERT_EQ(decoded.width, c.width);
    ASSERT_EQ(decoded.height, c.height);
    EXPECT_TRUE(decoded.paletted);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) wrong += decoded.at(x, y) == c.palette[image.at(x, y)] ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0) << c.width << "x" << c.height;
  }
}

TEST(PngWriter, AFullDiskEndsTheWriteWithItsMessageAndKeepsWhatWasWritten) {
  MemoryFileSystem files;
  // Signature and IHDR chunk take 33 bytes, so the disk fills just after them.
  files.failWritesAfter(40);
  try {
    WritePng(files, "FULL.PNG", Stripes(64, 64, PcColours()));
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "Disk full");
  }
  EXPECT_EQ(files.contents("FULL.PNG").size(), 40u);
  EXPECT_EQ(files.openFileCount(), 0);
}

}  // namespace
}  // namespace map2dmf
