#pragma once
// The preview of one tile on the 640x350 graphics screen: cleared when the
// tile begins, drawn into by the conversion passes, and closed by a status
// line on the last text row and a key.

#include <string>

#include "console/console_services.h"
#include "tiling/tile_grid.h"

namespace map2dmf {

class TilePreview {
 public:
  explicit TilePreview(ConsoleServices& console) : console_(console) {}

  // Clears the screen, then selects graphics; within a map the mode is
  // already active and only the clear shows.
  void begin();
  // "File:", the file name, the north-west corner in free form and the
  // marker, on text row 43 from column 1, with no line end.
  void showStatus(const Tile& tile);
  // Waits for one key and drops it.
  void waitForKey();

 private:
  ConsoleServices& console_;
};

}  // namespace map2dmf
