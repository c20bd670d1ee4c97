#pragma once
// The label passes of one tile: the counted labels, as many as the header
// gives, then the short labels that run to the end of the file. Those that
// lie in the tile are written to its output and marked in the preview.

#include <cstdint>

#include "console/console_services.h"
#include "source/source_map_reader.h"
#include "tiling/tile_grid.h"
#include "tiling/tile_output.h"

namespace map2dmf {

// Compared as 32-bit floats, inclusive on all four edges; longitudes grow
// westward, so east <= longitude <= west.
bool LabelInTile(float longitude, float latitude, float north, float south, float west, float east);

class LabelPass {
 public:
  LabelPass(const Tile& tile, SourceMapReader& reader, TileOutput& output, ConsoleServices& preview);

  // The counted-label pass, then the trailing-label pass, each starting
  // where the reader's last read ended.
  void run(const SourceHeader& header);
  void runCounted(std::int16_t labelCount);
  void runTrailing();

  // Counted-label lines written to the tile's file; short labels do not
  // count.
  std::int32_t labelsWritten() const { return labelsWritten_; }

 private:
  struct Place {
    float longitude = 0;
    float latitude = 0;
  };

  Place placeOf(std::int32_t x, std::int32_t y) const;
  bool inTile(const Place& place) const;
  void mark(const Place& place, int colour);

  const Tile& tile_;
  SourceMapReader& reader_;
  TileOutput& output_;
  ConsoleServices& preview_;
  std::int32_t labelsWritten_ = 0;
};

}  // namespace map2dmf
