#include "pictures/png_writer.h"

#include <png.h>

#include <string_view>

#include "common/failure.h"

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

void WritePng(FileSystem& fileSystem, const std::string& name, const IndexedImage& image) {
  const std::vector<std::uint8_t> bytes = EncodePng(image);
  const std::unique_ptr<OutputFile> file = fileSystem.createFile(name);
  file->write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  file->close();
}

}  // namespace map2dmf
