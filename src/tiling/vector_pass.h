#pragma once
// The vector pass of one tile: follows the map's polylines record by
// record, keeps the points that lie in the tile, writes them as vector
// blocks of the tile's output and draws them in the preview.

#include <bit>
#include <cstdint>
#include <optional>

#include "common/grid_units.h"
#include "common/numbers.h"
#include "console/console_services.h"
#include "source/source_map_reader.h"
#include "tiling/pen_carry.h"
#include "tiling/pen_machine.h"
#include "tiling/tile_grid.h"
#include "tiling/tile_output.h"

namespace map2dmf {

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

// The lookup of a pen machine that serves one tile.
class OneTileLookup {
 public:
  explicit OneTileLookup(const TileArea& area) : area_(area) {}
  [[gnu::always_inline]] std::uint32_t holding(std::int32_t x, std::int32_t y) const {
    return area_.holds(x, y) ? 1 : 0;
  }
  static std::uint32_t all() { return 1; }

 private:
  TileArea area_;
};

// Where a point goes in a tile: plot units for the file (px, py) and the
// preview's pixel (sx, sy). "Overflow" when px or py does not fit in 16
// bits; sx and sy then always fit, as a preview column spans less than a
// third of the plot units and sy is py / 4.
struct PointCoordinates {
  std::int16_t px = 0;
  std::int16_t py = 0;
  std::int16_t sx = 0;
  std::int16_t sy = 0;
};

// dx × factor rounded once from its exact value, ties to even; "Overflow"
// outside 16 bits.
inline std::int16_t RoundPlotProduct(std::int32_t delta, float factor) {
  return CheckedNarrow<std::int16_t>(RoundSumOfProduct(0, delta, factor));
}

// RoundPlotProduct for one factor and many deltas, with the factor taken
// apart once: an ordinary scale is mantissa × 2^-shift, and the product
// is then rounded exactly in 64-bit integers (see RoundSumOfProduct).
class PlotRounding {
 public:
  explicit PlotRounding(float factor) : factor_(factor) {
    constexpr int kFractionBits = 23;
    constexpr int kExponentBias = 127;
    constexpr int kLargestShift = 31;
    const auto bits = std::bit_cast<std::uint32_t>(factor);
    const auto biasedExponent = static_cast<int>((bits >> kFractionBits) & 0xFF);
    shift_ = kExponentBias + kFractionBits - biasedExponent;
    ordinary_ = biasedExponent != 0 && shift_ >= 1 && shift_ <= kLargestShift;
    const std::int64_t magnitude =
        (bits & ((std::uint32_t{1} << kFractionBits) - 1)) | (std::uint32_t{1} << kFractionBits);
    mantissa_ = (bits >> 31) != 0 ? -magnitude : magnitude;
  }

  [[gnu::always_inline]] std::int16_t operator()(std::int32_t delta) const {
    if (!ordinary_) return RoundPlotProduct(delta, factor_);
    const std::int64_t rounded = DivideByPowerOfTwoHalfEven(std::int64_t{delta} * mantissa_, shift_);
    return CheckedNarrow<std::int16_t>(rounded);
  }

 private:
  float factor_;
  std::int64_t mantissa_ = 0;
  int shift_ = 0;
  bool ordinary_ = false;
};

// Every tile's plot scale: a degree's plot units over its MapUnits, as its
// bottom always lies a degree below its top (in 32-bit wrap-around).
inline constexpr float kTilePlotScale =
    ToFloat(static_cast<double>(kPlotUnitsPerDegree) / static_cast<double>(kMapUnitsPerDegree));

// delta × kTilePlotScale rounded once, ties to even, for a delta from 0
// to 842,000, which cannot overflow: the scale is 10439157 × 2^-28.
[[gnu::always_inline]] inline std::int16_t RoundInTilePlot(std::uint32_t delta) {
  constexpr std::int64_t kMantissa = 10'439'157;
  constexpr int kShift = 28;
  static_assert(std::bit_cast<std::uint32_t>(kTilePlotScale) == ((127 + 23 - kShift) << 23 | (kMantissa - (1 << 23))));
  return static_cast<std::int16_t>(DivideByPowerOfTwoHalfEven(std::int64_t{delta} * kMantissa, kShift));
}

// The plot coordinates alone, for an output that draws nothing: the same
// failures, in the same order, as PointCoordinatesOf.
inline PointCoordinates PlotCoordinatesOf(const Tile& tile, std::int32_t x, std::int32_t y) {
  PointCoordinates at;
  at.px = RoundPlotProduct(Wrap32(std::int64_t{x} - tile.left), tile.plotScale);
  if (at.px == 0) at.px = 1;  // 0 would read as a vector marker
  at.py = RoundPlotProduct(Wrap32(std::int64_t{y} - tile.top), tile.plotScale);
  return at;
}

// Both, the screen's from the plot's: sy from the rounded py, not from dy.
inline PointCoordinates PointCoordinatesOf(const Tile& tile, std::int32_t x, std::int32_t y) {
  PointCoordinates at = PlotCoordinatesOf(tile, x, y);
  at.sx = RoundPlotProduct(Wrap32(std::int64_t{x} - tile.left), tile.screenScaleX);
  at.sy = static_cast<std::int16_t>(DivideByPowerOfTwoHalfEven(at.py, 2));
  return at;
}

// The pass follows the records through the pen machine of its one tile,
// which starts from the pen the run carries and gives it back at the end.
class VectorPass {
 public:
  VectorPass(const Tile& tile, SourceMapReader& reader, TileOutput& output, ConsoleServices& preview, PenCarry& pen);

  // Rewinds the reader to its after-header state, reads every point record
  // of the header's count and ends the vector section.
  void run(const SourceHeader& header);

  // Point lines written to the tile's file; exact, never wrapping.
  std::int32_t pointsWritten() const { return pointsWritten_; }

  // The walk over the records hands them here (see FollowPointRecords).
  void start(const PointRecord& first, const PointRecord& second) { machine_->start(first, second, *this); }
  // Most records of a map lie in other tiles: this test is made inline.
  void further(const PointRecord& point) { machine_->further(point, *this); }
  void ranThrough() {}

  // What the machine tells of the tile.
  void begun(std::uint32_t tile, const PointRecord& first, const PointRecord& second);
  void lateStart(std::uint32_t tile, const PointRecord& point);
  void joined(std::uint32_t tile, const PointRecord& point);

 private:
  void writeFirstPoint(const PointCoordinates& at);
  void writeJoinedPoint(const PointCoordinates& at);

  const Tile& tile_;
  SourceMapReader& reader_;
  TileOutput& output_;
  ConsoleServices& preview_;
  PenCarry& pen_;
  const TileArea area_;
  std::optional<PenMachine<OneTileLookup>> machine_;
  std::int16_t vectorNumber_ = 0;
  std::int32_t pointsWritten_ = 0;
};

}  // namespace map2dmf
