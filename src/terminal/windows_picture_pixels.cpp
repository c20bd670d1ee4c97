// The images on Windows, where neither libsixel nor libchafa is built:
// both protocols are written by our own encoders.

#include "terminal/picture_pixels.h"
#include "terminal/picture_sequences.h"

namespace map2dmf {

PicturePixels::~PicturePixels() = default;

void PicturePixels::encodeSixel(int width, int height, std::string& out) {
  AppendSixelImage(scaled_, width, height, out);
}

// The pixels as they are, RGBA, over whole cells.
void PicturePixels::encodeKitty(int columns, int rows, int cellWidth, int cellHeight, std::string& out) {
  AppendKittyImage(scaled_, columns * cellWidth, rows * cellHeight, columns, rows, out);
}

}  // namespace map2dmf
