#pragma once
// The picture of a tile: the graphics screen as the interactive program
// shows it at the tile's status line, pixel for pixel in the PC palette,
// and the name it is written under.

#include <string>

#include "console/screen_model.h"
#include "pictures/indexed_image.h"
#include "tiling/tile_grid.h"

namespace map2dmf {

// The graphics screen as it stands, 640x350, every pixel its colour number.
IndexedImage ScreenPicture(const ScreenModel& screen);

// The tile's file name with ".PNG" for ".dmf", upper case: BAYAA.PNG.
std::string TilePictureName(const Tile& tile);

}  // namespace map2dmf
