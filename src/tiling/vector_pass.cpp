#include "tiling/vector_pass.h"

#include "tiling/point_records.h"

namespace map2dmf {

VectorPass::VectorPass(const Tile& tile, SourceMapReader& reader, TileOutput& output, ConsoleServices& preview,
                       PenCarry& pen)
    : tile_(tile),
      reader_(reader),
      output_(output),
      preview_(preview),
      pen_(pen),
      area_(tile.top, tile.bottom, tile.left, tile.right) {}

void VectorPass::run(const SourceHeader& header) {
  vectorNumber_ = 0;
  FollowPointRecords(reader_, header, *this);
  output_.endVectors();
}

void VectorPass::start(const PointRecord& first, const PointRecord& second) {
  pen_.penDown = area_.holds(first.x, first.y);
  pen_.colour = static_cast<std::int16_t>(second.code % 16);
  if (!pen_.penDown) return;  // the second point is lost
  if (pen_.colour == 0) pen_.colour = kBlackReplacement;
  const PointCoordinates start = PointCoordinatesOf(tile_, first.x, first.y);
  if (pen_.colour == kHiddenColour) return;
  vectorNumber_ = Wrap16(std::int64_t{vectorNumber_} + 1);
  writeFirstPoint(start);
  // The second point is written wherever it lies.
  writeJoinedPoint(PointCoordinatesOf(tile_, second.x, second.y));
}

// A further point that lies in the tile, of a polyline that is not hidden.
void VectorPass::continuePolyline(const PointRecord& point) {
  const PointCoordinates at = PointCoordinatesOf(tile_, point.x, point.y);
  if (pen_.penDown) {
    writeJoinedPoint(at);
    return;
  }
  // A late start: the polyline comes into the tile after its first point.
  // The vector repeats the current number and keeps a colour of 0.
  writeFirstPoint(at);
  pen_.penDown = true;
}

void VectorPass::writeFirstPoint(const PointCoordinates& at) {
  preview_.plotPoint(at.sx, at.sy, pen_.colour);
  output_.beginVector(pen_.colour, vectorNumber_);
  output_.writePoint(at.px, at.py);
  ++pointsWritten_;
}

void VectorPass::writeJoinedPoint(const PointCoordinates& at) {
  preview_.lineTo(at.sx, at.sy, pen_.colour);
  output_.writePoint(at.px, at.py);
  ++pointsWritten_;
}

}  // namespace map2dmf
