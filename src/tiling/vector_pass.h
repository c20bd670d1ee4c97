#pragma once
// The vector pass of one tile: follows the map's polylines record by
// record, keeps the points that lie in the tile, writes them as vector
// blocks of the tile's DOS map file and draws them in the preview.

#include <cstdint>
#include <span>

#include "control/console_services.h"
#include "output/dmf_writer.h"
#include "source/source_map_reader.h"
#include "tiling/tile_grid.h"

namespace map2dmf {

// The pen and the colour belong to the run, not to a tile: each pass starts
// with what the previous pass (of this map or an earlier one) left.
struct PenCarry {
  bool penDown = false;
  std::int16_t colour = 0;
};

// Inclusive on all four edges, so a point on the edge between two tiles
// lies in both.
inline bool PointInTile(std::int32_t x, std::int32_t y, std::int32_t top, std::int32_t bottom,
                        std::int32_t left, std::int32_t right) {
  return left <= x && x <= right && top <= y && y <= bottom;
}

class VectorPass {
 public:
  VectorPass(const Tile& tile, SourceMapReader& reader, DmfWriter& writer,
             ConsoleServices& preview, PenCarry& pen);

  // Rewinds the reader to its after-header state, reads every point record
  // of the header's count and ends the vector section.
  void run(const SourceHeader& header);

  // Point lines written to the tile's file; exact, never wrapping.
  std::int32_t pointsWritten() const { return pointsWritten_; }

 private:
  struct Coordinates;

  static constexpr std::int16_t kHiddenColour = 12;  // a polyline of this colour is never drawn or written

  std::int32_t followRecordAt(std::int32_t position);
  std::int32_t followWindowedRecords(std::span<const std::uint8_t> windowed, std::int32_t position,
                                     std::int32_t endPosition);
  void startPolyline(const PointRecord& first, const PointRecord& second);
  // Most records of a map lie in other tiles: this test stays in the loop.
  bool continuesInTile(const PointRecord& point) const {
    return pen_.colour != kHiddenColour &&
           PointInTile(point.x, point.y, tile_.top, tile_.bottom, tile_.left, tile_.right);
  }
  void continuePolyline(const PointRecord& point);
  Coordinates coordinatesOf(const PointRecord& point) const;
  void writeFirstPoint(const Coordinates& at);
  void writeJoinedPoint(const Coordinates& at);

  const Tile& tile_;
  SourceMapReader& reader_;
  DmfWriter& writer_;
  ConsoleServices& preview_;
  PenCarry& pen_;
  std::int16_t vectorNumber_ = 0;
  std::int32_t pointsWritten_ = 0;
};

}  // namespace map2dmf
