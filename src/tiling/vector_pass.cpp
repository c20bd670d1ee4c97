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
  machine_.emplace(OneTileLookup(area_), std::span<const PenCarry>(&pen_, 1));
  // The pen passes on even where the pass ends early.
  try {
    FollowPointRecords(reader_, header, *this);
  } catch (...) {
    pen_ = machine_->penOf(0);
    throw;
  }
  pen_ = machine_->penOf(0);
  output_.endVectors();
}

void VectorPass::begun(std::uint32_t, const PointRecord& first, const PointRecord& second) {
  // The first point's coordinates are made (and may fail) even where the
  // colour then hides the polyline.
  const PointCoordinates start = PointCoordinatesOf(tile_, first.x, first.y);
  if (machine_->hidden() != 0) return;
  vectorNumber_ = Wrap16(std::int64_t{vectorNumber_} + 1);
  writeFirstPoint(start);
  // The second point is written wherever it lies.
  writeJoinedPoint(PointCoordinatesOf(tile_, second.x, second.y));
}

// A late start: the polyline comes into the tile after its first point.
// The vector repeats the current number and keeps a colour of 0.
void VectorPass::lateStart(std::uint32_t, const PointRecord& point) {
  writeFirstPoint(PointCoordinatesOf(tile_, point.x, point.y));
}

void VectorPass::joined(std::uint32_t, const PointRecord& point) {
  writeJoinedPoint(PointCoordinatesOf(tile_, point.x, point.y));
}

void VectorPass::writeFirstPoint(const PointCoordinates& at) {
  const std::int16_t colour = machine_->colourOf(0);
  preview_.plotPoint(at.sx, at.sy, colour);
  output_.beginVector(colour, vectorNumber_);
  output_.writePoint(at.px, at.py);
  ++pointsWritten_;
}

void VectorPass::writeJoinedPoint(const PointCoordinates& at) {
  preview_.lineTo(at.sx, at.sy, machine_->colourOf(0));
  output_.writePoint(at.px, at.py);
  ++pointsWritten_;
}

}  // namespace map2dmf
