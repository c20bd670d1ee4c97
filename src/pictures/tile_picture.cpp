/*
 * Copies a screen model into a picture, its colour numbers serving as palette indices, and derives
 * the picture's file name from the tile's.
 */
#include "pictures/tile_picture.h"

#include <vector>

#include "console/pc_palette.h"
#include "platform/dos_names.h"

namespace map2dmf {

IndexedImage ScreenPicture(const ScreenModel& screen) {
  IndexedImage picture(ScreenModel::kWidth, ScreenModel::kHeight,
                       std::vector<Rgb>(kPcPalette.begin(), kPcPalette.end()));
  for (int y = 0; y < ScreenModel::kHeight; ++y) {
    for (int x = 0; x < ScreenModel::kWidth; ++x) {
      // The model keeps colour numbers 0-15 and nothing else.
      picture.set(x, y, static_cast<std::uint8_t>(screen.pixel(x, y) & 15));
    }
  }
  return picture;
}

std::string TilePictureName(const Tile& tile) {
  const std::string name = UpperCase(tile.fileName);
  // Without a dot rfind gives npos, and substr then keeps the whole name.
  const std::size_t dot = name.rfind('.');
  return name.substr(0, dot) + ".PNG";
}

}  // namespace map2dmf
