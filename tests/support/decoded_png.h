#pragma once
// PNG files decoded by the platform's own decoder (libpng on POSIX hosts,
// the Windows Imaging Component on Windows), for the tests that check the
// pictures the program writes: every pixel as red, green and blue, and
// whether the file stores a palette.

#include <cstdint>
#include <string>
#include <vector>

#include "console/pc_palette.h"

namespace map2dmf {

struct DecodedPng {
  bool decoded = false;
  std::string message;  // the decoder's, when not decoded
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

DecodedPng DecodePng(const std::string& bytes);

}  // namespace map2dmf
