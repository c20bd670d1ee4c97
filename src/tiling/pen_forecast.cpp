#include "tiling/pen_forecast.h"

#include "tiling/point_records.h"

namespace map2dmf {

PenForecast::PenForecast(SourceMapReader& reader, const SourceHeader& header, std::span<const Tile> tiles,
                         StopToken stop)
    : machine_(TileLookup(tiles), std::vector<PenCarry>(tiles.size())), tileCount_(tiles.size()), stop_(stop) {
  FollowPointRecords(reader, header, *this);
}

void PenForecast::further(const PointRecord& point) {
  if (!machine_.seenStart()) {
    beforeFirstStart_ |= machine_.lookup().holding(point.x, point.y);
    return;
  }
  machine_.further(point, sink_);
}

// A pass that meets a start leaves what its last polyline left, whatever
// came in. One that meets none only puts the pen down, where a record lies
// in the tile and the colour that came in does not hide it.
PenCarry PenForecast::after(std::size_t tile, PenCarry pen) const {
  if (machine_.seenStart()) return machine_.penOf(tile);
  if ((beforeFirstStart_ >> tile & 1) != 0 && pen.colour != kHiddenColour) pen.penDown = true;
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

}  // namespace map2dmf
