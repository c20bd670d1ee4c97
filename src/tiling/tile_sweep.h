#pragma once
// Every tile of a map converted in one sweep of its records: the points
// area once, then the counted and the trailing labels once, each record
// offered to every tile that holds it. Each tile's output receives exactly
// the lines its own passes (VectorPass, LabelPass) would write, in their
// order, and its preview, when it has one, the same drawing calls.
//
// This works because the passes of different tiles share nothing but the
// pen and the colour, and those only in a way that can be known ahead:
// every polyline start sets both for every tile, from the start's own
// records. A tile's pen at the start of its pass therefore matters only
// for the records before the map's first start; PenForecast finds it for
// every tile from the pen the map comes in with. What each pass reads, and
// so where the labels begin, does not depend on the tile at all.
//
// Each tile keeps its own state: its pen and colour, its vector number and
// counts. The outputs are written in turn as records come, so each tile's
// output must buffer its own file (a DmfWriter does).

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <vector>

#include "common/stop_token.h"
#include "console/console_services.h"
#include "source/source_map_reader.h"
#include "source/source_records.h"
#include "tiling/label_lookup.h"
#include "tiling/label_pass.h"
#include "tiling/label_records.h"
#include "tiling/map_coverage.h"
#include "tiling/point_records.h"
#include "tiling/tile_grid.h"
#include "tiling/tile_lookup.h"
#include "tiling/tile_output.h"
#include "tiling/vector_pass.h"

namespace map2dmf {

// The widest tile whose points, taken in it, make plot coordinates that
// cannot overflow.
inline constexpr std::uint32_t kWidestPlainTile = 842'000;

// RoundInTilePlot for a delta from 0 to kWidestPlainTile, in one addition
// where that rounds half to even: the scale's mantissa is odd, so delta ×
// mantissa ends in as many zero bits as delta, and no delta below 2^27
// meets a tie, where rounding half up could differ.
[[gnu::always_inline]] inline std::int16_t RoundInPlainTilePlot(std::uint32_t delta) {
  constexpr std::uint64_t kMantissa = 10'439'157;
  constexpr int kShift = 28;
  static_assert(std::bit_cast<std::uint32_t>(kTilePlotScale) == ((127 + 23 - kShift) << 23 | (kMantissa - (1 << 23))));
  static_assert(kMantissa % 2 == 1 && kWidestPlainTile < std::uint32_t{1} << (kShift - 1));
  return static_cast<std::int16_t>((delta * kMantissa + (std::uint64_t{1} << (kShift - 1))) >> kShift);
}

// The pen each tile's vector pass starts with, found by following the
// points area once without converting anything, when the map has records
// before its first polyline start. Maps that begin with a start need none
// of it: PenCarryMatters says which.
class PenForecast {
 public:
  // stop ends the walk with Interrupted once asked for.
  PenForecast(SourceMapReader& reader, const SourceHeader& header, std::span<const Tile> tiles, StopToken stop = {});

  // The pen the pass of each tile starts with, the first tile's being the
  // map's.
  std::vector<PenCarry> startPens(PenCarry mapPen) const;
  // What the last tile's pass leaves: the pen the next map comes in with.
  PenCarry endPen(PenCarry mapPen) const;

  // The walk over the records hands them here (see FollowPointRecords).
  void start(const PointRecord& first, const PointRecord& second);
  void further(const PointRecord& point);
  void ranThrough() { stop_.throwIfStopped(); }

 private:
  PenCarry after(std::size_t tile, PenCarry pen) const;

  TileLookup lookup_;
  std::size_t tileCount_;
  StopToken stop_;
  bool seenStart_ = false;
  std::uint32_t beforeFirstStart_ = 0;  // tiles that hold a record before the first start
  // Since the last start: where the pen is down, its colour, where a 0
  // became 14, where the colour hides the polyline.
  std::uint32_t penDown_ = 0;
  std::int16_t colour_ = 0;
  std::uint32_t blackened_ = 0;
  std::uint32_t hidden_ = 0;
};

// Whether the pen the map comes in with can change what its tiles write:
// only when its points area holds records and the first is no polyline
// start. One record is read.
bool PenCarryMatters(SourceMapReader& reader, const SourceHeader& header);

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
  // stop ends the sweep with Interrupted once asked for.
  void run(SourceMapReader& reader, StopToken stop = {});

  // How many of the records the file holds whole lie in some tile, as
  // MapCoverage::Measure counts them. Neither where the records lie nor the
  // grid's own part is filled in: nothing told of a swept map needs them,
  // and the first would cost every record a few steps.
  const MapCoverage& coverage() const { return coverage_; }

  std::int32_t pointsWritten(std::size_t part) const { return lanes_[part].pointsWritten; }
  std::int32_t labelsWritten(std::size_t part) const { return lanes_[part].labelsWritten; }
  // The pen and colour that the tile's pass leaves.
  PenCarry endPen(std::size_t part) const { return {(penDown_ >> part & 1) != 0, colourOf(part)}; }

  // The walk over the records hands them here (see FollowPointRecords).
  void start(const PointRecord& first, const PointRecord& second) {
    const std::uint32_t holding = lookup_.holding(first.x, first.y);
    pointsInTiles_ += (holding != 0 ? 1 : 0) + (lookup_.holding(second.x, second.y) != 0 ? 1 : 0);
    const auto colour = static_cast<std::int16_t>(second.code % 16);
    seenStart_ = true;
    penDown_ = holding;
    colour_ = colour;
    blackened_ = colour == 0 ? holding : 0;
    hidden_ = colour == kHiddenColour ? lookup_.all() : 0;
    if (holding != 0) startIn(holding, first, second);
  }
  [[gnu::always_inline]] void further(const PointRecord& point) { furtherIn(lookup_.holding(point.x, point.y), point); }
  void ranThrough() { stop_.throwIfStopped(); }
  // The records the file holds whole are counted for the coverage.
  void tookRun(const std::uint8_t* records, std::size_t count);
  void tookSingly(const PointRecord& record, bool whole);

 private:
  struct Lane {
    const Tile* tile = nullptr;
    Output* output = nullptr;
    ConsoleServices* preview = nullptr;
    std::int32_t left = 0;
    std::int32_t top = 0;
    PlotRounding plot{0.0f};
    TileLookup::SoleArea sole{};
    bool marksMayOverflow = false;
    std::int16_t startColour = 0;
    std::int16_t vectorNumber = 0;
    std::int32_t pointsWritten = 0;
    std::int32_t labelsWritten = 0;
  };

  std::int16_t colourOf(std::size_t lane) const {
    if (!seenStart_) return lanes_[lane].startColour;
    return (blackened_ >> lane & 1) != 0 ? kBlackReplacement : colour_;
  }
  // As PlotCoordinatesOf, or PointCoordinatesOf for a tile that draws.
  [[gnu::always_inline]] static PointCoordinates coordinatesIn(const Lane& lane, const PointRecord& point) {
    if (lane.preview) return PointCoordinatesOf(*lane.tile, point.x, point.y);
    PointCoordinates at;
    at.px = lane.plot(Wrap32(std::int64_t{point.x} - lane.left));
    if (at.px == 0) at.px = 1;
    at.py = lane.plot(Wrap32(std::int64_t{point.y} - lane.top));
    return at;
  }
  // further() for a point that lies in the tiles of anyTile; gives the
  // tiles that take it, the hidden ones left out. Most records lie in no
  // tile, or in one whose pen is down and that draws nothing: those stay
  // inline, the rest go to continueIn.
  [[gnu::always_inline]] std::uint32_t furtherIn(std::uint32_t anyTile, const PointRecord& point) {
    pointsInTiles_ += anyTile != 0 ? 1 : 0;
    const std::uint32_t holding = anyTile & ~hidden_;
    if (holding == 0) return 0;
    if ((holding & (holding - 1)) == 0 && (penDown_ & holding & plainInside_) != 0) {
      // In the tile, whose size keeps every coordinate within 16 bits.
      Lane& lane = lanes_[static_cast<std::size_t>(std::countr_zero(holding))];
      writePlainPoint(*lane.output, lane.left, lane.top, point);
      ++lane.pointsWritten;
      return holding;
    }
    continueIn(holding, point);
    return holding;
  }
  // A point of a plain tile, which lies in it.
  [[gnu::always_inline]] static void writePlainPoint(Output& output, std::int32_t left, std::int32_t top,
                                                     const PointRecord& point) {
    std::int16_t px = 0;
    std::int16_t py = 0;
    PlacePlainPoint(left, top, point, px, py);
    output.writePoint(px, py);
  }
  [[gnu::always_inline]] static void PlacePlainPoint(std::int32_t left, std::int32_t top, const PointRecord& point,
                                                     std::int16_t& px, std::int16_t& py) {
    px = RoundInPlainTilePlot(static_cast<std::uint32_t>(point.x) - static_cast<std::uint32_t>(left));
    if (px == 0) px = 1;
    py = RoundInPlainTilePlot(static_cast<std::uint32_t>(point.y) - static_cast<std::uint32_t>(top));
  }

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
    if (holding == 0 || (holding & (holding - 1)) != 0 || (penDown_ & holding & plainInside_) == 0) return kNoRun;
    return static_cast<std::size_t>(std::countr_zero(holding));
  }
  std::size_t writeRun(const std::uint8_t* bytes, std::size_t taken, std::size_t starts, std::size_t tile);
  std::size_t passUntaken(const std::uint8_t* bytes, std::size_t taken, std::size_t starts);
  void startIn(std::uint32_t holding, const PointRecord& first, const PointRecord& second);
  void continueIn(std::uint32_t holding, const PointRecord& point);
  void writeFirstPoint(Lane& lane, const PointCoordinates& at, std::int16_t colour) {
    if (lane.preview) lane.preview->plotPoint(at.sx, at.sy, colour);
    lane.output->beginVector(colour, lane.vectorNumber);
    lane.output->writePoint(at.px, at.py);
    ++lane.pointsWritten;
  }
  // The colour is looked up only for a preview to draw in.
  void writeJoinedPoint(Lane& lane, const PointCoordinates& at, std::size_t index) {
    if (lane.preview) lane.preview->lineTo(at.sx, at.sy, colourOf(index));
    lane.output->writePoint(at.px, at.py);
    ++lane.pointsWritten;
  }
  // Whether some tile takes the label.
  bool offerLabel(const LabelRecord& record);
  bool offerShortLabel(const ShortLabelRecord& record);
  template <typename Write>
  bool offerToLanes(std::int32_t x, std::int32_t y, Write write);

  void mark(const Lane& lane, float longitude, float latitude, int colour) const;

  static constexpr std::size_t kNoRun = ~std::size_t{0};

  const SourceHeader& header_;
  StopToken stop_;
  std::vector<Lane> lanes_;
  TileLookup lookup_;
  LabelLookup labelLookup_;
  // The pen and colour of every tile, as in PenForecast, with the colours
  // before the first start kept per tile.
  bool seenStart_ = false;
  std::uint32_t penDown_ = 0;
  std::int16_t colour_ = 0;
  std::uint32_t blackened_ = 0;
  std::uint32_t hidden_ = 0;
  // The tiles that draw nothing and whose points, where they lie in the
  // tile, are plain to place: the usual scale, and too small a tile for
  // any coordinate in it to overflow.
  std::uint32_t plainInside_ = 0;
  MapCoverage coverage_;
  std::int64_t pointsInTiles_ = 0;  // of every record met; those not whole taken off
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
std::vector<LabelUnitArea> LabelAreasOf(std::span<const Part> parts) {
  std::vector<LabelUnitArea> areas;
  areas.reserve(parts.size());
  for (const Part& part : parts) areas.push_back(LabelUnitArea::Of(*part.tile));
  return areas;
}

}  // namespace detail

template <typename Output>
TileSweep<Output>::TileSweep(const SourceHeader& header, std::span<const Part> parts)
    : header_(header), lookup_(detail::TilesOf(parts)), labelLookup_(detail::LabelAreasOf(parts)) {
  lanes_.reserve(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    Lane lane;
    lane.tile = part.tile;
    lane.output = part.output;
    lane.preview = part.preview;
    lane.left = part.tile->left;
    lane.top = part.tile->top;
    lane.plot = PlotRounding(part.tile->plotScale);
    lane.marksMayOverflow = LabelMarkMayOverflow(*part.tile);
    lane.startColour = part.startPen.colour;
    lanes_.push_back(lane);
    if (part.startPen.penDown) penDown_ |= std::uint32_t{1} << i;
    const Tile& tile = *part.tile;
    const bool plain =
        !part.preview && tile.plotScale == kTilePlotScale && tile.left <= tile.right &&
        static_cast<std::uint32_t>(tile.right) - static_cast<std::uint32_t>(tile.left) <= kWidestPlainTile;
    if (plain) plainInside_ |= std::uint32_t{1} << i;
    lanes_.back().sole = lookup_.soleAreaOf(i);
    if (part.startPen.colour == kHiddenColour) hidden_ |= std::uint32_t{1} << i;
  }
}

template <typename Output>
void TileSweep<Output>::run(SourceMapReader& reader, StopToken stop) {
  stop_ = stop;
  followPoints(reader);
  coverage_.pointsInTiles = pointsInTiles_;
  for (Lane& lane : lanes_) lane.output->endVectors();
  // Where the labels begin is the same for every tile: no pass reads
  // differently for its tile.
  int sinceCheck = 0;
  constexpr int kRecordsPerCheck = 4096;
  const auto checkNowAndThen = [&sinceCheck, stop] {
    if (++sinceCheck == kRecordsPerCheck) {
      sinceCheck = 0;
      stop.throwIfStopped();
    }
  };
  FollowCountedLabels(reader, header_.labelCount, [&](const LabelRecord& record, bool whole) {
    const bool inTiles = offerLabel(record);
    if (whole) {
      ++coverage_.countedLabels;
      coverage_.countedLabelsInTiles += inTiles ? 1 : 0;
    }
    checkNowAndThen();
  });
  FollowTrailingLabels(reader, [&](const ShortLabelRecord& record, bool whole) {
    const bool inTiles = offerShortLabel(record);
    if (whole) {
      ++coverage_.shortLabels;
      coverage_.shortLabelsInTiles += inTiles ? 1 : 0;
    }
    checkNowAndThen();
  });
}

template <typename Output>
void TileSweep<Output>::tookRun(const std::uint8_t*, std::size_t count) {
  coverage_.points += static_cast<std::int64_t>(count);
}

template <typename Output>
void TileSweep<Output>::tookSingly(const PointRecord& record, bool whole) {
  if (!whole) {
    if (lookup_.holding(record.x, record.y) != 0) --pointsInTiles_;
    return;
  }
  ++coverage_.points;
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
  tookRun(windowed.data(), taken);
  return Wrap32(std::int64_t{position} + static_cast<std::int64_t>(taken * kPointRecordSize));
}

// Each further record goes through furtherIn, but where it lies in the
// sole area of the tile the last one went to alone, and that tile's pen is
// down: then nothing but that tile's output and counts can change, and
// writeRun takes such records one after another. Records that no tile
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
      const std::uint32_t drawing = penDown_ & ~hidden_;
      runTile = runTileOf(drawing);
      untaken = drawing == 0;
    } else {
      ++taken;
      const PointRecord point = DecodePointRecord(at);
      const std::uint32_t holding = furtherIn(lookup_.holding(point.x, point.y), point);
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
  const std::int32_t left = lane.left;
  const std::int32_t top = lane.top;
  const TileLookup::SoleArea sole = lane.sole;
  const std::uint8_t* at = bytes + taken * kPointRecordSize;
  const std::uint8_t* const end = bytes + starts * kPointRecordSize;
  const auto nextPoint = [&](std::int16_t& px, std::int16_t& py) {
    if (at == end || at[0] == kPolylineStart) return false;
    const PointRecord point = DecodePointRecord(at);
    if (!sole.holds(point.x, point.y)) return false;
    at += kPointRecordSize;
    PlacePlainPoint(left, top, point, px, py);
    return true;
  };
  if constexpr (requires { output.writePointsWhile(nextPoint); }) {
    output.writePointsWhile(nextPoint);
  } else {
    for (std::int16_t px = 0, py = 0; nextPoint(px, py);) output.writePoint(px, py);
  }
  const std::size_t next = static_cast<std::size_t>(at - bytes) / kPointRecordSize;
  const auto written = static_cast<std::int32_t>(next - taken);
  lane.pointsWritten += written;
  pointsInTiles_ += written;
  return next;
}

// The further records from taken on that no tile takes; the position
// after them.
template <typename Output>
std::size_t TileSweep<Output>::passUntaken(const std::uint8_t* bytes, std::size_t taken, std::size_t starts) {
  const std::uint32_t hidden = hidden_;
  std::int64_t inTiles = 0;
  std::size_t next = taken;
  for (; next < starts; ++next) {
    const std::uint8_t* const at = bytes + next * kPointRecordSize;
    if (at[0] == kPolylineStart) break;
    const PointRecord point = DecodePointRecord(at);
    const std::uint32_t anyTile = lookup_.holding(point.x, point.y);
    if ((anyTile & ~hidden) != 0) break;
    inTiles += anyTile != 0 ? 1 : 0;
  }
  pointsInTiles_ += inTiles;
  return next;
}

template <typename Output>
void TileSweep<Output>::startIn(std::uint32_t holding, const PointRecord& first, const PointRecord& second) {
  for (; holding != 0; holding &= holding - 1) {
    const auto index = static_cast<std::size_t>(std::countr_zero(holding));
    Lane& lane = lanes_[index];
    const std::int16_t colour = colourOf(index);
    // The first point's coordinates are made (and may fail) even where the
    // colour then hides the polyline.
    const PointCoordinates start = coordinatesIn(lane, first);
    if (colour == kHiddenColour) continue;
    lane.vectorNumber = Wrap16(std::int64_t{lane.vectorNumber} + 1);
    writeFirstPoint(lane, start, colour);
    // The second point is written wherever it lies.
    writeJoinedPoint(lane, coordinatesIn(lane, second), index);
  }
}

template <typename Output>
void TileSweep<Output>::continueIn(std::uint32_t holding, const PointRecord& point) {
  do {
    const auto index = static_cast<std::size_t>(std::countr_zero(holding));
    Lane& lane = lanes_[index];
    const PointCoordinates at = coordinatesIn(lane, point);
    const std::uint32_t bit = std::uint32_t{1} << index;
    if ((penDown_ & bit) != 0) {
      writeJoinedPoint(lane, at, index);
    } else {
      // A late start: the vector repeats the current number and keeps a
      // colour of 0.
      writeFirstPoint(lane, at, colourOf(index));
      penDown_ |= bit;
    }
    holding &= holding - 1;
  } while (holding != 0);
}

// Each lane where the label lies, in lane order, with the label's degrees,
// made once and only for a label that some lane's area holds.
template <typename Output>
template <typename Write>
bool TileSweep<Output>::offerToLanes(std::int32_t x, std::int32_t y, Write write) {
  std::uint32_t holding = labelLookup_.holding(x, y);
  if (holding == 0) return false;
  const float longitude = XToLongitude(x);
  const float latitude = YToLatitude(y);
  bool taken = false;
  for (; holding != 0; holding &= holding - 1) {
    Lane& lane = lanes_[static_cast<std::size_t>(std::countr_zero(holding))];
    const Tile& tile = *lane.tile;
    if (!LabelInTile(longitude, latitude, tile.northLat, tile.southLat, tile.westLon, tile.eastLon)) continue;
    write(lane, latitude, longitude);
    taken = true;
  }
  return taken;
}

template <typename Output>
bool TileSweep<Output>::offerLabel(const LabelRecord& record) {
  return offerToLanes(record.x, record.y, [&](Lane& lane, float latitude, float longitude) {
    lane.output->writeLabel(latitude, longitude, static_cast<float>(record.value), record.text);
    ++lane.labelsWritten;
    mark(lane, longitude, latitude, kCountedLabelColour);
  });
}

template <typename Output>
bool TileSweep<Output>::offerShortLabel(const ShortLabelRecord& record) {
  return offerToLanes(record.x, record.y, [&](Lane& lane, float latitude, float longitude) {
    lane.output->writeShortLabel(latitude, longitude, record.name);
    mark(lane, longitude, latitude, kShortLabelColour);
  });
}

template <typename Output>
void TileSweep<Output>::mark(const Lane& lane, float longitude, float latitude, int colour) const {
  if (!lane.preview && !lane.marksMayOverflow) return;
  const LabelMark at = LabelMarkOf(*lane.tile, longitude, latitude);
  if (lane.preview) lane.preview->plotPoint(at.sx, at.sy, colour);
}

// The sweep over any tile output, for outputs that are not DOS map files.
extern template class TileSweep<TileOutput>;

}  // namespace map2dmf
