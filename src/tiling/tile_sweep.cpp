#include "tiling/tile_sweep.h"

namespace map2dmf {

PenForecast::PenForecast(SourceMapReader& reader, const SourceHeader& header, std::span<const Tile> tiles,
                         StopToken stop)
    : lookup_(tiles), tileCount_(tiles.size()), stop_(stop) {
  FollowPointRecords(reader, header, *this);
}

void PenForecast::start(const PointRecord& first, const PointRecord& second) {
  const std::uint32_t holding = lookup_.holding(first.x, first.y);
  seenStart_ = true;
  colour_ = static_cast<std::int16_t>(second.code % 16);
  penDown_ = holding;
  blackened_ = colour_ == 0 ? holding : 0;
  hidden_ = colour_ == kHiddenColour ? lookup_.all() : 0;
}

void PenForecast::further(const PointRecord& point) {
  const std::uint32_t holding = lookup_.holding(point.x, point.y);
  if (!seenStart_) {
    beforeFirstStart_ |= holding;
    return;
  }
  // A point of a polyline that is not hidden puts the pen down.
  penDown_ |= holding & ~hidden_;
}

// A pass that meets a start leaves what its last polyline left, whatever
// came in. One that meets none only puts the pen down, where a record lies
// in the tile and the colour that came in does not hide it.
PenCarry PenForecast::after(std::size_t tile, PenCarry pen) const {
  const std::uint32_t bit = std::uint32_t{1} << tile;
  if (seenStart_) {
    return {(penDown_ & bit) != 0, (blackened_ & bit) != 0 ? kBlackReplacement : colour_};
  }
  if ((beforeFirstStart_ & bit) != 0 && pen.colour != kHiddenColour) pen.penDown = true;
  return pen;
}

std::vector<PenCarry> PenForecast::startPens(PenCarry mapPen) const {
  std::vector<PenCarry> pens;
  pens.reserve(tileCount_);
  PenCarry pen = mapPen;
  for (std::size_t tile = 0; tile < tileCount_; ++tile) {
    pens.push_back(pen);
    pen = after(tile, pen);
  }
  return pens;
}

PenCarry PenForecast::endPen(PenCarry mapPen) const {
  PenCarry pen = mapPen;
  for (std::size_t tile = 0; tile < tileCount_; ++tile) pen = after(tile, pen);
  return pen;
}

bool PenCarryMatters(SourceMapReader& reader, const SourceHeader& header) {
  if (!PointsAreaHoldsRecords(header)) return false;
  return reader.ReadPoint(kFirstPointPosition).code != kPolylineStart;
}

template class TileSweep<TileOutput>;

}  // namespace map2dmf
