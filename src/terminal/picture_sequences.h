#pragma once
// Images as the escape sequences that show them, written without a
// library: sixel, with the PC palette as the image's own palette and each
// pixel its index, and the kitty graphics protocol, with the pixels in
// base64. The Windows build shows its images through these.

#include <cstdint>
#include <span>
#include <string>

namespace map2dmf {

// colours holds width x height PC colours (the low four bits of each),
// row after row. The background is painted too, so that the image covers
// whatever was under it.
void AppendSixelImage(std::span<const std::uint8_t> colours, int width, int height, std::string& out);

// rgba holds width x height pixels of four bytes each, to be shown over
// columns x rows cells from the cursor on.
void AppendKittyImage(std::span<const std::uint8_t> rgba, int width, int height, int columns, int rows,
                      std::string& out);

}  // namespace map2dmf
