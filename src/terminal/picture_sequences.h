#pragma once
// Sixel images written without a library, with the PC palette as the
// image's own palette and each pixel its index: the Windows build, which
// has no libsixel, shows its sixel images through this.

#include <cstdint>
#include <span>
#include <string>

namespace map2dmf {

// colours holds width x height PC colours (the low four bits of each),
// row after row. The background is painted too, so that the image covers
// whatever was under it.
void AppendSixelImage(std::span<const std::uint8_t> colours, int width, int height, std::string& out);

}  // namespace map2dmf
