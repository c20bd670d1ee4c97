#pragma once
// Every tile of a map converted in one sweep of its records: the points
// area once, then the counted and the trailing labels once, each record
// offered to every tile that holds it. Each tile's output receives exactly
// the lines its own passes (VectorPass, LabelPass) would write, in their
// order, and its preview, when it has one, the same drawing calls.
//
// This works because the passes of different tiles share nothing but the
// pen and the colour, which the pen machine keeps for every tile at once
// from the pen each tile's pass starts with (PenForecast). What each pass
// reads, and so where the labels begin, does not depend on the tile at
// all.
//
// The outputs are written in turn as records come, so each tile's output
// must buffer its own file (a DmfWriter does).

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "common/stop_token.h"
#include "console/console_services.h"
#include "source/source_map_reader.h"
#include "source/source_records.h"
#include "tiling/label_sweep.h"
#include "tiling/map_coverage.h"
#include "tiling/pen_carry.h"
#include "tiling/pen_machine.h"
#include "tiling/point_records.h"
#include "tiling/sweep_lane.h"
#include "tiling/tile_grid.h"
#include "tiling/tile_lookup.h"
#include "tiling/tile_output.h"

namespace map2dmf {

template <typename Output>
class TileSweep {
 public:
  // One tile's part: the tile, its output with the header block written,
  // and the pen its own vector pass would start with. A preview, when
  // given, receives the tile's drawing calls; without one nothing is drawn,
  // and where a preview's coordinate could fail ("Overflow"), the sweep
  // still finds it.
  struct Part {
    const Tile* tile = nullptr;
    Output* output = nullptr;
    PenCarry startPen;
    ConsoleServices* preview = nullptr;
  };

  TileSweep(const SourceHeader& header, std::span<const Part> parts);

  // The whole sweep: the points area, every tile's end of vectors, the
  // counted labels, the trailing labels. A failure (a number that does not
  // fit, a file that cannot be written or read) ends it where it comes;
  // what each output holds then is no tile's sequential state.
  // stop, when stopped, ends the sweep with Interrupted.
  void run(SourceMapReader& reader, StopToken stop = {});

  // How much of the map the tiles take, as MapCoverage::Measure counts it.
  // Neither where the records lie nor the grid's own part is filled in:
  // nothing told of a swept map needs them, and the first would cost every
  // record a few steps.
  const MapCoverage& coverage() const { return coverage_; }

  std::int32_t pointsWritten(std::size_t part) const { return lanes_[part].pointsWritten; }
  std::int32_t labelsWritten(std::size_t part) const { return lanes_[part].labelsWritten; }
  // The pen and colour that the tile's pass leaves.
  PenCarry endPen(std::size_t part) const { return machine_.penOf(part); }

  // The walk over the records hands them here (see FollowPointRecords).
  void start(const PointRecord& first, const PointRecord& second) { machine_.start(first, second, *this); }
  [[gnu::always_inline]] void further(const PointRecord& point) { machine_.further(point, *this); }
  void startSingly(const PointRecord& first, bool firstWhole, const PointRecord& second, bool secondWhole) {
    start(first, second);
    machine_.tookStart(firstWhole, secondWhole);
  }
  void furtherSingly(const PointRecord& point, bool whole) {
    further(point);
    machine_.tookFurther(point, whole);
  }
  void ranThrough() { stop_.throwIfStopped(); }

  // What the pen machine tells of the tiles.
  void begun(std::uint32_t holding, const PointRecord& first, const PointRecord& second);
  void lateStart(std::uint32_t tiles, const PointRecord& point);
  // Most records lie in one tile whose pen is down and that draws nothing:
  // those stay inline.
  [[gnu::always_inline]] void joined(std::uint32_t tiles, const PointRecord& point) {
    if ((tiles & (tiles - 1)) == 0 && (tiles & plainInside_) != 0) {
      lanes_[static_cast<std::size_t>(std::countr_zero(tiles))].writePlainPoint(point);
      return;
    }
    joinedIn(tiles, point);
  }

 private:
  using Lane = SweepLane<Output>;

  // The sweep's own walk over the points area, FollowPointRecords's steps
  // with the window's records taken by takeWindowed: the walk the passes
  // share keeps its own pace.
  void followPoints(SourceMapReader& reader);
  std::int32_t followWindowed(SourceMapReader& reader, std::span<const std::uint8_t> windowed, std::int32_t position,
                              std::int32_t endPosition);
  std::size_t takeWindowed(const std::uint8_t* bytes, std::size_t held, std::size_t starts);
  // The tile whose points further records may be written by writeRun:
  // the one tile of holding, when its pen is down and it is plain.
  std::size_t runTileOf(std::uint32_t holding) const {
    if (holding == 0 || (holding & (holding - 1)) != 0 || (machine_.penDown() & holding & plainInside_) == 0) {
      return kNoRun;
    }
    return static_cast<std::size_t>(std::countr_zero(holding));
  }
  std::size_t writeRun(const std::uint8_t* bytes, std::size_t taken, std::size_t starts, std::size_t tile);
  std::size_t passUntaken(const std::uint8_t* bytes, std::size_t taken, std::size_t starts);
  void joinedIn(std::uint32_t tiles, const PointRecord& point);
  void followLabels(SourceMapReader& reader);

  static constexpr std::size_t kNoRun = ~std::size_t{0};

  const SourceHeader& header_;
  StopToken stop_;
  std::vector<Lane> lanes_;
  PenMachine<TileLookup> machine_;
  LabelTiles labelTiles_;
  // The tiles that are plain (see SweepLane).
  std::uint32_t plainInside_ = 0;
  MapCoverage coverage_;
};

// ------------------------------------------------------------------------

namespace detail {

template <typename Part>
std::vector<Tile> TilesOf(std::span<const Part> parts) {
  std::vector<Tile> tiles;
  tiles.reserve(parts.size());
  for (const Part& part : parts) tiles.push_back(*part.tile);
  return tiles;
}

template <typename Part>
std::vector<PenCarry> StartPensOf(std::span<const Part> parts) {
  std::vector<PenCarry> pens;
  pens.reserve(parts.size());
  for (const Part& part : parts) pens.push_back(part.startPen);
  return pens;
}

}  // namespace detail

template <typename Output>
TileSweep<Output>::TileSweep(const SourceHeader& header, std::span<const Part> parts)
    : header_(header),
      machine_(TileLookup(detail::TilesOf(parts)), detail::StartPensOf(parts)),
      labelTiles_(detail::TilesOf(parts)) {
  lanes_.reserve(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    lanes_.emplace_back(*part.tile, *part.output, part.preview);
    Lane& lane = lanes_.back();
    lane.sole = machine_.lookup().soleAreaOf(i);
    if (lane.plain()) plainInside_ |= std::uint32_t{1} << i;
    lane.soleInFourDigits = lane.plain() && lane.soleFitsFourDigits();
  }
}

template <typename Output>
void TileSweep<Output>::run(SourceMapReader& reader, StopToken stop) {
  stop_ = stop;
  followPoints(reader);
  coverage_.points = machine_.points();
  coverage_.pointsInTiles = machine_.pointsInTiles();
  for (Lane& lane : lanes_) lane.output->endVectors();
  followLabels(reader);
}

// Where the labels begin is the same for every tile: no pass reads
// differently for its tile.
template <typename Output>
void TileSweep<Output>::followLabels(SourceMapReader& reader) {
  FollowLabelsInTiles(
      reader, header_.labelCount, labelTiles_, coverage_, stop_,
      [&](const LabelRecord& record, std::size_t tile, float latitude, float longitude) {
        Lane& lane = lanes_[tile];
        lane.output->writeLabel(latitude, longitude, static_cast<float>(record.value), record.text);
        ++lane.labelsWritten;
        lane.mark(longitude, latitude, kCountedLabelColour);
      },
      [&](const ShortLabelRecord& record, std::size_t tile, float latitude, float longitude) {
        Lane& lane = lanes_[tile];
        lane.output->writeShortLabel(latitude, longitude, record.name);
        lane.mark(longitude, latitude, kShortLabelColour);
      },
      [](std::int32_t, std::int32_t, bool, bool) {});
}

// The same steps as FollowPointRecords takes, on the same records.
template <typename Output>
void TileSweep<Output>::followPoints(SourceMapReader& reader) {
  reader.RewindToPoints();
  std::int32_t position = kFirstPointPosition;
  const std::int32_t endPosition = PointsEndPosition(header_);
  while (position <= endPosition) {
    const std::span<const std::uint8_t> windowed = reader.WindowedRecords(position, kPointRecordSize);
    if (windowed.size() >= 2 * kPointRecordSize) {
      position = followWindowed(reader, windowed, position, endPosition);
    } else {
      const std::int32_t recordPosition = position;
      position = detail::FollowPointRecordAt(reader, position, *this);
      if (reader.PastEnd(recordPosition)) break;
    }
    ranThrough();
  }
}

// As detail::FollowWindowedPointRecords.
template <typename Output>
std::int32_t TileSweep<Output>::followWindowed(SourceMapReader& reader, std::span<const std::uint8_t> windowed,
                                               std::int32_t position, std::int32_t endPosition) {
  const std::size_t held = windowed.size() / kPointRecordSize;
  const auto withinEnd = static_cast<std::size_t>((std::int64_t{endPosition} - position) / kPointRecordSize + 1);
  const std::size_t taken = takeWindowed(windowed.data(), held, std::min(held, withinEnd));
  reader.NoteRecordsRead(position, kPointRecordSize, taken);
  machine_.tookRun(taken);
  return Wrap32(std::int64_t{position} + static_cast<std::int64_t>(taken * kPointRecordSize));
}

// Each further record goes through the pen machine, but where it lies in
// the sole area of the tile the last one went to alone, and that tile's
// pen is down: then nothing but that tile's output and counts can change,
// and writeRun takes such records one after another. Records that no tile
// takes, in a gap between tiles or beyond them or of a hidden polyline,
// come in runs too, and change nothing but the count of points in tiles.
// Either loop stops at the first record it cannot take, so which one is
// tried first is a guess that costs nothing when it is wrong.
template <typename Output>
std::size_t TileSweep<Output>::takeWindowed(const std::uint8_t* bytes, std::size_t held, std::size_t starts) {
  std::size_t taken = 0;
  std::size_t runTile = kNoRun;
  bool untaken = false;
  while (taken < starts) {
    if (runTile != kNoRun) {
      taken = writeRun(bytes, taken, starts, runTile);
    } else if (untaken) {
      taken = passUntaken(bytes, taken, starts);
    }
    if (taken == starts) break;
    const std::uint8_t* const at = bytes + taken * kPointRecordSize;
    if (at[0] == kPolylineStart) {
      if (taken + 1 == held) break;
      taken += 2;
      start(DecodePointRecord(at), DecodePointRecord(at + kPointRecordSize));
      // The records after a start are most likely where its first point is.
      const std::uint32_t drawing = machine_.penDown() & ~machine_.hidden();
      runTile = runTileOf(drawing);
      untaken = drawing == 0;
    } else {
      ++taken;
      const std::uint32_t holding = machine_.further(DecodePointRecord(at), *this);
      runTile = runTileOf(holding);
      untaken = holding == 0;
    }
  }
  return taken;
}

// The further records from taken on that lie in the tile's sole area; the
// position after them. What they change is kept here meanwhile, so that
// the writes in between reload none of it.
template <typename Output>
std::size_t TileSweep<Output>::writeRun(const std::uint8_t* bytes, std::size_t taken, std::size_t starts,
                                        std::size_t tile) {
  Lane& lane = lanes_[tile];
  Output& output = *lane.output;
  // The sole area lies in the plain tile: a point's offsets in it, which
  // test it, place it too (PlacePlainPoint's values).
  const TileLookup::SoleArea sole = lane.sole;
  const std::uint64_t xRounding = PlainPlotRounding(sole.left - static_cast<std::uint32_t>(lane.left));
  const std::uint64_t yRounding = PlainPlotRounding(sole.top - static_cast<std::uint32_t>(lane.top));
  const std::uint8_t* at = bytes + taken * kPointRecordSize;
  const std::uint8_t* const end = bytes + starts * kPointRecordSize;
  const auto nextPoint = [&](std::int16_t& px, std::int16_t& py) {
    if (at == end || at[0] == kPolylineStart) return false;
    const PointRecord point = DecodePointRecord(at);
    const std::uint32_t dx = static_cast<std::uint32_t>(point.x) - sole.left;
    const std::uint32_t dy = static_cast<std::uint32_t>(point.y) - sole.top;
    if (!((dx < sole.width) & (dy < sole.height))) return false;
    at += kPointRecordSize;
    px = RoundInPlainTilePlot(dx, xRounding);
    if (px == 0) px = 1;
    py = RoundInPlainTilePlot(dy, yRounding);
    return true;
  };
  if constexpr (requires { output.writeFourDigitPointsWhile(nextPoint); }) {
    if (lane.soleInFourDigits) {
      output.writeFourDigitPointsWhile(nextPoint);
    } else {
      output.writePointsWhile(nextPoint);
    }
  } else if constexpr (requires { output.writePointsWhile(nextPoint); }) {
    output.writePointsWhile(nextPoint);
  } else {
    for (std::int16_t px = 0, py = 0; nextPoint(px, py);) output.writePoint(px, py);
  }
  const std::size_t next = static_cast<std::size_t>(at - bytes) / kPointRecordSize;
  const auto written = static_cast<std::int32_t>(next - taken);
  lane.pointsWritten += written;
  machine_.countInTiles(written);
  return next;
}

// The further records from taken on that no tile takes; the position
// after them.
template <typename Output>
std::size_t TileSweep<Output>::passUntaken(const std::uint8_t* bytes, std::size_t taken, std::size_t starts) {
  const TileLookup& lookup = machine_.lookup();
  const std::uint32_t hidden = machine_.hidden();
  std::int64_t inTiles = 0;
  std::size_t next = taken;
  for (; next < starts; ++next) {
    const std::uint8_t* const at = bytes + next * kPointRecordSize;
    if (at[0] == kPolylineStart) break;
    const PointRecord point = DecodePointRecord(at);
    const std::uint32_t anyTile = lookup.holding(point.x, point.y);
    if ((anyTile & ~hidden) != 0) break;
    inTiles += anyTile != 0 ? 1 : 0;
  }
  machine_.countInTiles(inTiles);
  return next;
}

template <typename Output>
void TileSweep<Output>::begun(std::uint32_t holding, const PointRecord& first, const PointRecord& second) {
  const bool hidden = machine_.hidden() != 0;
  for (; holding != 0; holding &= holding - 1) {
    const auto index = static_cast<std::size_t>(std::countr_zero(holding));
    Lane& lane = lanes_[index];
    // The first point's coordinates are made (and may fail) even where the
    // colour then hides the polyline.
    const bool plainLane = (plainInside_ >> index & 1) != 0;
    const PointCoordinates start = lane.placeOf(first, plainLane);
    if (hidden) continue;
    lane.vectorNumber = Wrap16(std::int64_t{lane.vectorNumber} + 1);
    lane.writeFirstPoint(start, machine_.colourOf(index));
    // The second point is written wherever it lies.
    lane.writeJoinedPoint(lane.placeOf(second, plainLane), [&] { return machine_.colourOf(index); });
  }
}

// A late start: the vector repeats the current number and keeps a colour
// of 0.
template <typename Output>
void TileSweep<Output>::lateStart(std::uint32_t tiles, const PointRecord& point) {
  for (; tiles != 0; tiles &= tiles - 1) {
    const auto index = static_cast<std::size_t>(std::countr_zero(tiles));
    Lane& lane = lanes_[index];
    lane.writeFirstPoint(lane.coordinatesOf(point), machine_.colourOf(index));
  }
}

template <typename Output>
void TileSweep<Output>::joinedIn(std::uint32_t tiles, const PointRecord& point) {
  for (; tiles != 0; tiles &= tiles - 1) {
    const auto index = static_cast<std::size_t>(std::countr_zero(tiles));
    Lane& lane = lanes_[index];
    lane.writeJoinedPoint(lane.coordinatesOf(point), [&] { return machine_.colourOf(index); });
  }
}

// The sweep over any tile output, for outputs that are not DOS map files.
extern template class TileSweep<TileOutput>;

}  // namespace map2dmf
