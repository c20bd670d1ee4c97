#pragma once
// The pen each tile's vector pass starts with, found by following the
// points area once without converting anything, when the map has records
// before its first polyline start. Maps that begin with a start need none
// of it: PenCarryMatters says which.
//
// Every polyline start sets the pen and the colour of every tile from the
// start's own records, so a tile's pen at the start of its pass matters
// only for the records before the map's first start; from there on the pen
// machine knows each tile's pen whatever came in.

#include <cstdint>
#include <span>
#include <vector>

#include "common/stop_token.h"
#include "source/source_map_reader.h"
#include "source/source_records.h"
#include "tiling/pen_carry.h"
#include "tiling/pen_machine.h"
#include "tiling/tile_grid.h"
#include "tiling/tile_lookup.h"

namespace map2dmf {

class PenForecast {
 public:
  // stop, when stopped, ends the walk with Interrupted.
  PenForecast(SourceMapReader& reader, const SourceHeader& header, std::span<const Tile> tiles, StopToken stop = {});

  // The pen the pass of each tile starts with, the first tile's being the
  // map's.
  std::vector<PenCarry> startPens(PenCarry mapPen) const;
  // What the last tile's pass leaves: the pen the next map comes in with.
  PenCarry endPen(PenCarry mapPen) const;

  // The walk over the records hands them here (see FollowPointRecords).
  void start(const PointRecord& first, const PointRecord& second) { machine_.start(first, second, sink_); }
  void further(const PointRecord& point);
  void ranThrough() { stop_.throwIfStopped(); }

 private:
  PenCarry after(std::size_t tile, PenCarry pen) const;

  // The pens before the first start are not known yet: the machine starts
  // with every pen up, and what it makes of those records is not used.
  PenMachine<TileLookup> machine_;
  NoPenSink sink_;
  std::size_t tileCount_;
  StopToken stop_;
  std::uint32_t beforeFirstStart_ = 0;  // tiles that hold a record before the first start
};

// Whether the pen the map comes in with can change what its tiles write:
// only when its points area holds records and the first is no polyline
// start. One record is read.
bool PenCarryMatters(SourceMapReader& reader, const SourceHeader& header);

}  // namespace map2dmf
