// The images' encoders on POSIX hosts: libsixel for sixel, libpng for the
// kitty graphics protocol's PNG files.

#include <png.h>
#include <sixel.h>

#include <array>
#include <cstdint>
#include <span>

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

// The image goes blown up already, not at its own size for the terminal
// to scale: the terminal scales to a box of whole cells, which a square of
// whole pixels per pixel fits only where the cells happen to divide it,
// and smooths as it likes. A PNG file of the 16 colours at 4 bits a pixel
// is a small part of the pixels in RGB, however large the scale.
void PicturePixels::encodeKitty(int width, int height, std::string& out) {
  std::array<std::uint8_t, 48> colourMap{};
  for (int colour = 0; colour < 16; ++colour) {
    const Rgb rgb = PcColourRgb(colour);
    colourMap[static_cast<std::size_t>(3 * colour)] = rgb.red;
    colourMap[static_cast<std::size_t>(3 * colour + 1)] = rgb.green;
    colourMap[static_cast<std::size_t>(3 * colour + 2)] = rgb.blue;
  }
  // libpng's simplified interface: no jumps out of its error handling.
  png_image description{};
  description.version = PNG_IMAGE_VERSION;
  description.width = static_cast<png_uint_32>(width);
  description.height = static_cast<png_uint_32>(height);
  description.format = PNG_FORMAT_RGB_COLORMAP;
  description.flags = PNG_IMAGE_FLAG_FAST;  // a frame's time counts more than its bytes
  description.colormap_entries = 16;
  png_.resize(PNG_IMAGE_PNG_SIZE_MAX(description));
  png_alloc_size_t size = png_.size();
  const int written =
      png_image_write_to_memory(&description, png_.data(), &size, 0, scaled_.data(), width, colourMap.data());
  png_image_free(&description);
  if (!written) throw Failure("Out of memory");
  AppendKittyPng(std::span(png_).first(size), out);
}

}  // namespace map2dmf
