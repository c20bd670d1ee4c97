// The PNG encoder of the POSIX builds: libpng.

#include <png.h>

#include "common/failure.h"
#include "pictures/png_writer.h"

namespace map2dmf {

std::vector<std::uint8_t> EncodePng(const IndexedImage& image) {
  // libpng's simplified interface: no jumps out of its error handling, a
  // result and a message instead. The colour map is the palette as red,
  // green and blue bytes; the pixels are its indices.
  std::vector<std::uint8_t> colourMap;
  colourMap.reserve(image.palette().size() * 3);
  for (const Rgb& colour : image.palette()) {
    colourMap.insert(colourMap.end(), {colour.red, colour.green, colour.blue});
  }
  png_image description{};
  description.version = PNG_IMAGE_VERSION;
  description.width = static_cast<png_uint_32>(image.width());
  description.height = static_cast<png_uint_32>(image.height());
  description.format = PNG_FORMAT_RGB_COLORMAP;
  description.colormap_entries = static_cast<png_uint_32>(image.palette().size());

  std::vector<std::uint8_t> bytes(PNG_IMAGE_PNG_SIZE_MAX(description));
  png_alloc_size_t size = bytes.size();
  const int written = png_image_write_to_memory(&description, bytes.data(), &size, 0, image.pixels().data(),
                                                static_cast<png_int_32>(image.width()), colourMap.data());
  png_image_free(&description);
  if (!written) throw Failure("Out of memory");
  bytes.resize(size);
  return bytes;
}

}  // namespace map2dmf
