#include "terminal/picture_pixels.h"

#include <chafa.h>
#include <sixel.h>

#include <algorithm>
#include <array>

#include "common/failure.h"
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

int AppendSixel(char* data, int size, void* target) {
  static_cast<std::string*>(target)->append(data, static_cast<std::size_t>(size));
  return 0;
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

PicturePixels::~PicturePixels() {
  if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
  if (termInfo_ != nullptr) chafa_term_info_unref(termInfo_);
}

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

// The PC palette is the image's palette and the pixels are its indices, so
// libsixel neither picks colours nor dithers.
void PicturePixels::encodeSixel(int width, int height, std::string& out) {
  std::array<unsigned char, 48> palette{};
  for (int colour = 0; colour < 16; ++colour) {
    const Rgb rgb = PcColourRgb(colour);
    palette[static_cast<std::size_t>(3 * colour)] = rgb.red;
    palette[static_cast<std::size_t>(3 * colour + 1)] = rgb.green;
    palette[static_cast<std::size_t>(3 * colour + 2)] = rgb.blue;
  }
  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  if (SIXEL_FAILED(sixel_output_new(&output, AppendSixel, &out, nullptr))) throw Failure("Out of memory");
  if (SIXEL_FAILED(sixel_dither_new(&dither, 16, nullptr))) {
    sixel_output_unref(output);
    throw Failure("Out of memory");
  }
  sixel_dither_set_palette(dither, palette.data());
  sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
  sixel_dither_set_diffusion_type(dither, SIXEL_DIFFUSE_NONE);
  sixel_output_set_palette_type(output, SIXEL_PALETTETYPE_RGB);
  const SIXELSTATUS status = sixel_encode(scaled_.data(), width, height, 8, dither, output);
  sixel_dither_unref(dither);
  sixel_output_unref(output);
  if (SIXEL_FAILED(status)) throw Failure("Out of memory");
}

// The canvas is exactly the image's size in whole cells, so that libchafa
// takes the pixels as they are and the terminal shows them one to one.
void PicturePixels::encodeKitty(int columns, int rows, int cellWidth, int cellHeight, std::string& out) {
  if (canvas_ == nullptr || columns != canvasColumns_ || rows != canvasRows_ || cellWidth != canvasCellWidth_ ||
      cellHeight != canvasCellHeight_) {
    if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_KITTY);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_geometry(config, columns, rows);
    chafa_canvas_config_set_cell_geometry(config, cellWidth, cellHeight);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    canvas_ = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    canvasColumns_ = columns;
    canvasRows_ = rows;
    canvasCellWidth_ = cellWidth;
    canvasCellHeight_ = cellHeight;
  }
  if (termInfo_ == nullptr) termInfo_ = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  const int width = columns * cellWidth;
  chafa_canvas_draw_all_pixels(canvas_, CHAFA_PIXEL_RGBA8_UNASSOCIATED, scaled_.data(), width, rows * cellHeight,
                               width * 4);
  GString* printed = chafa_canvas_print(canvas_, termInfo_);
  out.append(printed->str, printed->len);
  g_string_free(printed, TRUE);
}

}  // namespace map2dmf
