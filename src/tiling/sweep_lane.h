#pragma once
// One tile's part of the sweep: where its output and its preview are, and
// how its points are placed and written. A tile that draws nothing, of the
// usual scale and small enough that no coordinate in it can overflow, is
// plain: its points are placed with integer arithmetic alone.

#include <bit>
#include <cstdint>

#include "common/numbers.h"
#include "console/console_services.h"
#include "source/source_records.h"
#include "tiling/label_pass.h"
#include "tiling/tile_grid.h"
#include "tiling/tile_lookup.h"
#include "tiling/vector_pass.h"

namespace map2dmf {

// The widest tile whose points, taken in it, make plot coordinates that
// cannot overflow.
inline constexpr std::uint32_t kWidestPlainTile = 842'000;

// RoundInTilePlot for a delta from 0 to kWidestPlainTile, in one addition
// where that rounds half to even: the scale's mantissa is odd, so delta ×
// mantissa ends in as many zero bits as delta, and no delta below 2^27
// meets a tie, where rounding half up could differ.
inline constexpr std::uint64_t kPlainPlotMantissa = 10'439'157;
inline constexpr int kPlainPlotShift = 28;
static_assert(std::bit_cast<std::uint32_t>(kTilePlotScale) ==
              ((127 + 23 - kPlainPlotShift) << 23 | (kPlainPlotMantissa - (1 << 23))));
static_assert(kPlainPlotMantissa % 2 == 1 && kWidestPlainTile < std::uint32_t{1} << (kPlainPlotShift - 1));

[[gnu::always_inline]] inline std::int16_t RoundInPlainTilePlot(std::uint32_t delta) {
  return static_cast<std::int16_t>((delta * kPlainPlotMantissa + (std::uint64_t{1} << (kPlainPlotShift - 1))) >>
                                   kPlainPlotShift);
}

// The same for a delta taken as an offset within a stretch that begins
// `start` units into the tile: RoundInPlainTilePlot(start + offset) is
// (offset × mantissa + PlainPlotRounding(start)) >> shift, so that the
// offset a point's test in its sole area makes serves to place it too.
inline std::uint64_t PlainPlotRounding(std::uint32_t start) {
  return start * kPlainPlotMantissa + (std::uint64_t{1} << (kPlainPlotShift - 1));
}
[[gnu::always_inline]] inline std::int16_t RoundInPlainTilePlot(std::uint32_t offset, std::uint64_t rounding) {
  return static_cast<std::int16_t>((offset * kPlainPlotMantissa + rounding) >> kPlainPlotShift);
}

// A point of a plain tile, which lies in it.
[[gnu::always_inline]] inline void PlacePlainPoint(std::int32_t left, std::int32_t top, const PointRecord& point,
                                                   std::int16_t& px, std::int16_t& py) {
  px = RoundInPlainTilePlot(static_cast<std::uint32_t>(point.x) - static_cast<std::uint32_t>(left));
  if (px == 0) px = 1;
  py = RoundInPlainTilePlot(static_cast<std::uint32_t>(point.y) - static_cast<std::uint32_t>(top));
}

// The largest plot coordinate of four digits: outputs lay out lines of
// such points without a check of their width.
inline constexpr std::uint32_t kLargestFourDigitPlot = 9999;

template <typename Output>
struct SweepLane {
  const Tile* tile = nullptr;
  Output* output = nullptr;
  ConsoleServices* preview = nullptr;
  std::int32_t left = 0;
  std::int32_t top = 0;
  PlotRounding plot{0.0f};
  TileLookup::SoleArea sole{};
  bool soleInFourDigits = false;  // a plain lane whose sole area fits four digits
  bool marksMayOverflow = false;
  std::int16_t vectorNumber = 0;
  std::int32_t pointsWritten = 0;
  std::int32_t labelsWritten = 0;

  SweepLane(const Tile& of, Output& into, ConsoleServices* drawing)
      : tile(&of),
        output(&into),
        preview(drawing),
        left(of.left),
        top(of.top),
        plot(of.plotScale),
        marksMayOverflow(LabelMarkMayOverflow(of)) {}

  // Whether every point of a plain lane's sole area places within four
  // digits on both axes (rounding keeps the order of the offsets).
  bool soleFitsFourDigits() const {
    if (sole.width == 0 || sole.height == 0) return false;
    const std::uint32_t farX = sole.left + (sole.width - 1) - static_cast<std::uint32_t>(left);
    const std::uint32_t farY = sole.top + (sole.height - 1) - static_cast<std::uint32_t>(top);
    return farX <= kWidestPlainTile && farY <= kWidestPlainTile &&
           static_cast<std::uint32_t>(RoundInPlainTilePlot(farX)) <= kLargestFourDigitPlot &&
           static_cast<std::uint32_t>(RoundInPlainTilePlot(farY)) <= kLargestFourDigitPlot;
  }

  bool plain() const {
    return !preview && tile->plotScale == kTilePlotScale && tile->left <= tile->right &&
           static_cast<std::uint32_t>(tile->right) - static_cast<std::uint32_t>(tile->left) <= kWidestPlainTile;
  }

  // As PlotCoordinatesOf, or PointCoordinatesOf for a tile that draws.
  [[gnu::always_inline]] PointCoordinates coordinatesOf(const PointRecord& point) const {
    if (preview) return PointCoordinatesOf(*tile, point.x, point.y);
    PointCoordinates at;
    at.px = plot(Wrap32(std::int64_t{point.x} - left));
    if (at.px == 0) at.px = 1;
    at.py = plot(Wrap32(std::int64_t{point.y} - top));
    return at;
  }
  // As coordinatesOf, for any point of a plain lane within the widest
  // plain tile's reach right of and below its corner, by integers alone: a
  // polyline's start and second point need not lie in the tile.
  [[gnu::always_inline]] PointCoordinates placeOf(const PointRecord& point, bool plainLane) const {
    const std::uint32_t dx = static_cast<std::uint32_t>(point.x) - static_cast<std::uint32_t>(left);
    const std::uint32_t dy = static_cast<std::uint32_t>(point.y) - static_cast<std::uint32_t>(top);
    if (!plainLane || dx > kWidestPlainTile || dy > kWidestPlainTile) return coordinatesOf(point);
    PointCoordinates at;
    PlacePlainPoint(left, top, point, at.px, at.py);
    return at;
  }
  [[gnu::always_inline]] void writePlainPoint(const PointRecord& point) {
    std::int16_t px = 0;
    std::int16_t py = 0;
    PlacePlainPoint(left, top, point, px, py);
    output->writePoint(px, py);
    ++pointsWritten;
  }
  void writeFirstPoint(const PointCoordinates& at, std::int16_t colour) {
    if (preview) preview->plotPoint(at.sx, at.sy, colour);
    output->beginVector(colour, vectorNumber);
    output->writePoint(at.px, at.py);
    ++pointsWritten;
  }
  // The colour is looked up only for a preview to draw in.
  template <typename Colour>
  void writeJoinedPoint(const PointCoordinates& at, Colour colour) {
    if (preview) preview->lineTo(at.sx, at.sy, colour());
    output->writePoint(at.px, at.py);
    ++pointsWritten;
  }
  // A label's mark, made only where it is drawn or might overflow.
  void mark(float longitude, float latitude, int colour) const {
    if (!preview && !marksMayOverflow) return;
    const LabelMark at = LabelMarkOf(*tile, longitude, latitude);
    if (preview) preview->plotPoint(at.sx, at.sy, colour);
  }
};

}  // namespace map2dmf
