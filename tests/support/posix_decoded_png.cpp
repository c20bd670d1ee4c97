// PNG decoding for the tests of the POSIX builds: libpng.

#include <png.h>

#include "support/decoded_png.h"

namespace map2dmf {

// Decodes in two libpng steps, header then pixels, and reports a failure of either through message
// with decoded left false.
DecodedPng DecodePng(const std::string& bytes) {
  DecodedPng result;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    result.message = image.message;
    return result;
  }
  // Must be read before format is overwritten: asking for RGB expands palette entries, and
  // PNG_IMAGE_SIZE then counts three bytes a pixel.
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
