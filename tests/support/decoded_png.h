#pragma once
// PNG files decoded by libpng for the tests that check the pictures the
// program writes: every pixel as red, green and blue, and whether the
// file stores a palette. A test that includes this links libpng (the
// pictures library brings it).

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/pc_palette.h"

namespace map2dmf {

struct DecodedPng {
  bool decoded = false;
  std::string message;  // libpng's, when not decoded
  int width = 0;
  int height = 0;
  bool paletted = false;
  std::vector<std::uint8_t> rgb;  // three bytes a pixel, row after row

  Rgb at(int x, int y) const {
    const std::size_t offset =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {rgb[offset], rgb[offset + 1], rgb[offset + 2]};
  }
};

inline DecodedPng DecodePng(const std::string& bytes) {
  DecodedPng result;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    result.message = image.message;
    return result;
  }
  result.paletted = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  image.format = PNG_FORMAT_RGB;
  result.width = static_cast<int>(image.width);
  result.height = static_cast<int>(image.height);
  result.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr)) {
    result.message = image.message;
    png_image_free(&image);
    return result;
  }
  result.decoded = true;
  return result;
}

}  // namespace map2dmf
