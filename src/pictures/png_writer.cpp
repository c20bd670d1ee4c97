/*
 * Encodes the whole picture before creating the file, so a failed encoding leaves an existing file
 * of that name untouched.
 */
#include "pictures/png_writer.h"

#include <memory>
#include <string_view>

namespace map2dmf {

void WritePng(FileSystem& fileSystem, const std::string& name, const IndexedImage& image) {
  const std::vector<std::uint8_t> bytes = EncodePng(image);
  const std::unique_ptr<OutputFile> file = fileSystem.createFile(name);
  file->write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  file->close();
}

}  // namespace map2dmf
