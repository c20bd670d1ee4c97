// The images on Windows, where libsixel and libpng are not built: sixel
// through our own encoder, kitty's pixels in RGB.

#include <vector>

#include "console/pc_palette.h"
#include "terminal/picture_pixels.h"
#include "terminal/picture_sequences.h"

namespace map2dmf {

void PicturePixels::encodeSixel(int width, int height, std::string& out) {
  AppendSixelImage(scaled_, width, height, out);
}

void PicturePixels::encodeKitty(int width, int height, std::string& out) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(scaled_.size() * 3);
  for (const std::uint8_t colour : scaled_) {
    const Rgb value = PcColourRgb(colour);
    rgb.insert(rgb.end(), {value.red, value.green, value.blue});
  }
  AppendKittyRgb(rgb, width, height, out);
}

}  // namespace map2dmf
