/*
 * Drives the preview of one tile by passing each step to the shared console, and builds the status
 * text, adding no blank of its own between file name and latitude.
 */
#include "screens/tile_preview.h"

#include "output/number_format.h"

namespace map2dmf {
namespace {

constexpr int kStatusRow = 43;

std::string StatusLineFor(const Tile& tile) {
  return "File:" + tile.fileName + FormatFree(tile.northLat) + "N" + FormatFree(tile.westLon) + "W" + "    VUZAZ";
}

}  // namespace

void TilePreview::begin() {
  console_.clearScreen();
  console_.selectGraphicsMode();
}

void TilePreview::showStatus(const Tile& tile) {
  console_.setCursor(kStatusRow, 1);
  console_.writeText(StatusLineFor(tile), false);
}

void TilePreview::waitForKey() { WaitForKey(console_); }

}  // namespace map2dmf
