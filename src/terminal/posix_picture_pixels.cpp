// The images' encoders on POSIX hosts: libsixel for sixel, libchafa for
// the kitty graphics protocol.

#include <chafa.h>
#include <sixel.h>

#include <array>

#include "common/failure.h"
#include "console/pc_palette.h"
#include "terminal/picture_pixels.h"

namespace map2dmf {
namespace {

int AppendSixel(char* data, int size, void* target) {
  static_cast<std::string*>(target)->append(data, static_cast<std::size_t>(size));
  return 0;
}

}  // namespace

PicturePixels::~PicturePixels() {
  if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
  if (termInfo_ != nullptr) chafa_term_info_unref(termInfo_);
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
