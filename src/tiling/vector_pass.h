#pragma once
// The vector pass of one tile: follows the map's polylines record by
// record, keeps the points that lie in the tile, writes them as vector
// blocks of the tile's output and draws them in the preview.

#include <cstdint>
#include <span>

#include "console/console_services.h"
#include "source/source_map_reader.h"
#include "tiling/tile_grid.h"
#include "tiling/tile_output.h"

namespace map2dmf {

// The pen and the colour belong to the run, not to a tile: each pass starts
// with what the previous pass (of this map or an earlier one) left.
struct PenCarry {
  bool penDown = false;
  std::int16_t colour = 0;
};

// Inclusive on all four edges, so a point on the edge between two tiles
// lies in both.
inline bool PointInTile(std::int32_t x, std::int32_t y, std::int32_t top, std::int32_t bottom, std::int32_t left,
                        std::int32_t right) {
  return left <= x && x <= right && top <= y && y <= bottom;
}

// PointInTile for the many points of one tile, with one comparison per
// axis: v lies in [low, high] exactly when v - low, taken modulo 2^32, is
// at most high - low, for low <= high; a tile with low > high on either
// axis holds no point at all.
class TileArea {
 public:
  TileArea(std::int32_t top, std::int32_t bottom, std::int32_t left, std::int32_t right)
      : top_(static_cast<std::uint32_t>(top)),
        height_(static_cast<std::uint32_t>(bottom) - static_cast<std::uint32_t>(top)),
        left_(static_cast<std::uint32_t>(left)),
        width_(static_cast<std::uint32_t>(right) - static_cast<std::uint32_t>(left)),
        empty_(top > bottom || left > right) {}

  // Both tests are made, without a branch between them: most points of a
  // map lie in other tiles, and in no particular order of the two.
  bool holds(std::int32_t x, std::int32_t y) const {
    const bool xInside = static_cast<std::uint32_t>(x) - left_ <= width_;
    const bool yInside = static_cast<std::uint32_t>(y) - top_ <= height_;
    return (xInside & yInside) && !empty_;
  }

 private:
  std::uint32_t top_;
  std::uint32_t height_;
  std::uint32_t left_;
  std::uint32_t width_;
  bool empty_;
};

class VectorPass {
 public:
  VectorPass(const Tile& tile, SourceMapReader& reader, TileOutput& output, ConsoleServices& preview, PenCarry& pen);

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
  static bool ContinuesIn(const TileArea& area, const PointRecord& point, std::int16_t colour) {
    return area.holds(point.x, point.y) && colour != kHiddenColour;
  }
  void continuePolyline(const PointRecord& point);
  Coordinates coordinatesOf(const PointRecord& point) const;
  void writeFirstPoint(const Coordinates& at);
  void writeJoinedPoint(const Coordinates& at);

  const Tile& tile_;
  SourceMapReader& reader_;
  TileOutput& output_;
  ConsoleServices& preview_;
  PenCarry& pen_;
  const TileArea area_;
  std::int16_t vectorNumber_ = 0;
  std::int32_t pointsWritten_ = 0;
};

}  // namespace map2dmf
