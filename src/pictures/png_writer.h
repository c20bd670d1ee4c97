#pragma once
// Pictures written as PNG files: a palette image, its bit depth the least
// that holds the palette (4 bits for the PC's 16 colours), so that a
// picture of the screen keeps every pixel's colour number. The encoder is
// the platform's own: libpng on POSIX hosts, the Windows Imaging Component
// on Windows.

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/indexed_image.h"
#include "platform/file_system.h"

namespace map2dmf {

// The PNG file's bytes. Fails with "Out of memory" when the encoder
// cannot make them.
std::vector<std::uint8_t> EncodePng(const IndexedImage& image);

// Creates (or replaces) the file through the file system, under its
// upper-cased name like every file the program writes, and writes the
// picture into it; the file system's failures ("Disk full", ...) pass on,
// with what was written kept.
void WritePng(FileSystem& fileSystem, const std::string& name, const IndexedImage& image);

}  // namespace map2dmf
