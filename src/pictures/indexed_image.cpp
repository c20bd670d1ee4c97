/*
 * Keeps a picture as one palette index per pixel and draws into it. The constructor checks size
 * and palette before the pixels are allocated; after that, reads and writes test the bounds, so
 * callers may draw partly off the picture. fill and drawText both end in set.
 */
#include "pictures/indexed_image.h"

#include <algorithm>
#include <utility>

#include "common/failure.h"
#include "console/pc_font.h"

namespace map2dmf {
namespace {

constexpr int kLargestSide = 16384;

}  // namespace

IndexedImage::IndexedImage(int width, int height, std::vector<Rgb> palette)
    : width_(width), height_(height), palette_(std::move(palette)) {
  if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide || palette_.empty() ||
      palette_.size() > 256) {
    throw Failure("Illegal function call");
  }
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
}

std::uint8_t IndexedImage::at(int x, int y) const {
  if (!inside(x, y)) return 0;
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
}

void IndexedImage::set(int x, int y, std::uint8_t index) {
  if (!inside(x, y)) return;
  pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] = index;
}

void IndexedImage::fill(int x, int y, int width, int height, std::uint8_t index) {
  // Clipping first keeps the loops short for a large box: x -5 with width 20 fills columns 0 to
  // 14.
  const int left = std::max(x, 0);
  const int right = std::min(x + width, width_);
  for (int row = std::max(y, 0); row < std::min(y + height, height_); ++row) {
    for (int column = left; column < right; ++column) set(column, row, index);
  }
}

void IndexedImage::drawText(int x, int y, std::string_view bytes, std::uint8_t index) {
  for (const char byte : bytes) {
    const PcGlyph& glyph = PcFont::Glyph(static_cast<std::uint8_t>(byte));
    for (int row = 0; row < PcFont::kGlyphSize; ++row) {
      for (int column = 0; column < PcFont::kGlyphSize; ++column) {
        // Bit 7 of a glyph row is its leftmost pixel. Clear bits are skipped, so what lies behind
        // the text stays.
        if ((glyph[static_cast<std::size_t>(row)] >> (7 - column)) & 1) set(x + column, y + row, index);
      }
    }
    x += PcFont::kGlyphSize;
  }
}

}  // namespace map2dmf
