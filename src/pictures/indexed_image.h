#pragma once
// A picture of palette colours: one byte a pixel, an index into a palette
// of at most 256 colours, row after row from the top. The pictures the
// batch front end writes are made in it, so that a pixel keeps the PC's
// colour number it was drawn in until the file is written.

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/pc_palette.h"

namespace map2dmf {

class IndexedImage {
 public:
  // Every pixel index 0. Fails with "Illegal function call" for a size of
  // no pixels or more than 16384 on a side, or a palette of none or more
  // than 256 colours.
  IndexedImage(int width, int height, std::vector<Rgb> palette);

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<Rgb>& palette() const { return palette_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }

  // 0 off the picture.
  std::uint8_t at(int x, int y) const;
  // Off the picture nothing happens.
  void set(int x, int y, std::uint8_t index);
  void fill(int x, int y, int width, int height, std::uint8_t index);
  // paint(pixel) on the pixel's index, which it may change or keep (a
  // dimmed line does not cover a bright one); off the picture nothing.
  template <typename Paint>
  void paintPixel(int x, int y, Paint paint) {
    if (inside(x, y)) {
      paint(pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)]);
    }
  }
  // paintPixel along a straight line of whole pixels, both ends included.
  // Every step is walked, on the picture or not: callers clip long lines.
  template <typename Paint>
  void drawLine(int x0, int y0, int x1, int y1, Paint paint);
  // The bytes as PC characters in the 8x8 font, from the top-left corner
  // (x, y); only the glyphs' set pixels are drawn.
  void drawText(int x, int y, std::string_view bytes, std::uint8_t index);

 private:
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  int width_;
  int height_;
  std::vector<Rgb> palette_;
  std::vector<std::uint8_t> pixels_;
};

template <typename Paint>
void IndexedImage::drawLine(int x0, int y0, int x1, int y1, Paint paint) {
  // Bresenham's steps, in integers throughout.
  const int dx = x1 > x0 ? x1 - x0 : x0 - x1;
  const int dy = y1 > y0 ? y0 - y1 : y1 - y0;
  const int stepX = x0 < x1 ? 1 : -1;
  const int stepY = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    if (inside(x0, y0)) {
      std::uint8_t& pixel =
          pixels_[static_cast<std::size_t>(y0) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x0)];
      paint(pixel);
    }
    if (x0 == x1 && y0 == y1) return;
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x0 += stepX;
    }
    if (twice <= dx) {
      error += dx;
      y0 += stepY;
    }
  }
}

}  // namespace map2dmf
