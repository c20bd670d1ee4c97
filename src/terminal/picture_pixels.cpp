#include "terminal/picture_pixels.h"

#include <algorithm>

#include "console/framebuffer.h"
#include "console/pc_palette.h"

namespace map2dmf {
namespace {

constexpr int kWidth = Framebuffer::kWidth;
constexpr int kHeight = Framebuffer::kHeight;

int CeilingDivide(int value, int by) { return (value + by - 1) / by; }

// Each pixel of the screen as a square of scale x scale pixels, row after
// row of an image `width` pixels wide, through what put(at, colour) does.
template <typename Put>
void ScaleUp(std::span<const std::uint8_t> pixels, int scale, int width, Put put) {
  for (int y = 0; y < kHeight * scale; ++y) {
    const std::uint8_t* source = pixels.data() + static_cast<std::ptrdiff_t>(y / scale) * kWidth;
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < kWidth * scale; ++x) put(row + static_cast<std::size_t>(x), source[x / scale] & 15);
  }
}

// A cell's size from the window's pixels and cells; 0 when it makes no sense.
int CellPixels(int windowPixels, int cells) {
  const int pixels = cells > 0 ? windowPixels / cells : 0;
  return pixels <= TerminalAnswers::kLargestCellPixels ? pixels : 0;
}

}  // namespace

std::optional<PictureGeometry> PictureGeometryFor(const TerminalSize& size, const TerminalAnswers& answers) {
  if (answers.senseless) return std::nullopt;
  PictureGeometry geometry;
  int knownCellHeight = answers.cellPixelHeight;
  if (size.pixelHeight > 0) {
    knownCellHeight = CellPixels(size.pixelHeight, size.rows);
    if (knownCellHeight == 0) return std::nullopt;
  }
  if (knownCellHeight > 0) geometry.cellHeight = knownCellHeight;
  if (size.pixelWidth > 0) {
    geometry.cellWidth = CellPixels(size.pixelWidth, size.columns);
    if (geometry.cellWidth == 0) return std::nullopt;
  } else if (answers.cellPixelWidth > 0) {
    geometry.cellWidth = answers.cellPixelWidth;
  }
  const int width = std::min(size.pixelWidth > 0 ? size.pixelWidth : answers.windowPixelWidth,
                             kWidth * TerminalAnswers::kLargestScale);
  if (knownCellHeight <= 0 || width <= 0) return geometry;
  geometry.scale = PicturePixels::ScaleToFit(width, size.rows, knownCellHeight);
  if (geometry.scale == 0) return std::nullopt;
  return geometry;
}

PicturePixels::PicturePixels(PictureProtocol protocol) : protocol_(protocol) {}

int PicturePixels::ScaleToFit(int pixelWidth, int rows, int cellHeight) {
  int scale = 0;
  while (kWidth * (scale + 1) <= pixelWidth && CeilingDivide(kHeight * (scale + 1), cellHeight) < rows) ++scale;
  return scale;
}

std::string_view PicturePixels::removal() const {
  // Every placement on the screen, and the image data with it.
  return protocol_ == PictureProtocol::kKitty ? "\x1b_Ga=d,d=A\x1b\\" : "";
}

void PicturePixels::encode(std::span<const std::uint8_t> pixels, int scale, int cellWidth, int cellHeight,
                           std::string& out) {
  scale = std::max(scale, 1);
  if (protocol_ == PictureProtocol::kSixel) {
    const int width = kWidth * scale;
    scaled_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(kHeight * scale));
    ScaleUp(pixels, scale, width, [this](std::size_t at, std::uint8_t colour) { scaled_[at] = colour; });
    encodeSixel(width, kHeight * scale, out);
    return;
  }
  const int columns = CeilingDivide(kWidth * scale, cellWidth);
  const int rows = CeilingDivide(kHeight * scale, cellHeight);
  const int width = columns * cellWidth;
  const int height = rows * cellHeight;
  scaled_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  for (std::size_t alpha = 3; alpha < scaled_.size(); alpha += 4) scaled_[alpha] = 0xFF;
  ScaleUp(pixels, scale, width, [this](std::size_t at, std::uint8_t colour) {
    const Rgb rgb = PcColourRgb(colour);
    scaled_[4 * at] = rgb.red;
    scaled_[4 * at + 1] = rgb.green;
    scaled_[4 * at + 2] = rgb.blue;
  });
  encodeKitty(columns, rows, cellWidth, cellHeight, out);
}

}  // namespace map2dmf
