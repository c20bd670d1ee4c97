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
// Inline: the sweep asks it of every label some tile's area holds.
inline bool LabelInTile(float longitude, float latitude, float north, float south, float west, float east) {
  return east <= longitude && longitude <= west && south <= latitude && latitude <= north;
}

inline constexpr int kCountedLabelColour = 15;
inline constexpr int kShortLabelColour = 5;

// The MapUnits values whose degrees lie within an interval, as a closed
// interval of 64-bit integers (empty when first > last). XToLongitude and
// YToLatitude each take an exact difference, one correctly rounded
// division by a degree's MapUnits and one rounding to float, so they never grow with
// their argument: the values form one interval.
struct UnitRange {
  std::int64_t first;
  std::int64_t last;

  bool holds(std::int32_t units) const { return first <= units && units <= last; }
};

// Where a label can lie in a tile, in MapUnits: LabelInTile fails for a
// label outside either range. Most labels lie in other tiles and are passed
// over on their integers, without a conversion to degrees; for the others
// LabelInTile still decides.
struct LabelUnitArea {
  UnitRange x;
  UnitRange y;

  static LabelUnitArea Of(const Tile& tile);
  bool holds(std::int32_t atX, std::int32_t atY) const { return x.holds(atX) && y.holds(atY); }
};

// The preview pixel that marks a label in the tile; "Overflow" when it
// lies beyond 16 bits, which only a tile of absurd width or height allows
// (LabelMarkMayOverflow).
struct LabelMark {
  std::int16_t sx = 0;
  std::int16_t sy = 0;
};
LabelMark LabelMarkOf(const Tile& tile, float longitude, float latitude);
bool LabelMarkMayOverflow(const Tile& tile);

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
