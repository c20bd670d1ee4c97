#pragma once
// The pen rules of the vector passes, kept once for any set of tiles (one
// bit per tile, in walk order, at most 32): a polyline's start record and
// its second point read with it, its further points, the hidden colour,
// the colour 0 that becomes 14 only where the start lies in the tile, the
// late start that keeps the vector number and the colour, and the pen and
// colour carried in from the pass before.
//
// The machine holds the state of every tile at once as bitmasks and tells
// a sink, for the tiles concerned, what each record does there:
//   sink.begun(tiles, first, second)   the start lies in these tiles; where
//                                      the colour does not hide it, each
//                                      begins a vector with the first point
//                                      and joins the second to it;
//   sink.lateStart(tiles, point)       a further point begins a vector in
//                                      these tiles, the pen up before;
//   sink.joined(tiles, point)          a further point joins the vector.
// A sink is a template parameter: the sweep's hot path compiles to plain
// bit operations with no call per record. NoPenSink hears nothing, for a
// walk that only follows the pen or counts.
//
// It also counts the point records that some tile places: a first or a
// further point that lies in a tile, and a second point whose first does
// (it is written with no test of its own; with the first outside, it is
// lost wherever it lies). Hidden polylines are counted where they lie:
// the count tells what the grid leaves out, not what the colours do.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "source/source_records.h"
#include "tiling/pen_carry.h"

namespace map2dmf {

struct NoPenSink {
  void begun(std::uint32_t, const PointRecord&, const PointRecord&) {}
  void lateStart(std::uint32_t, const PointRecord&) {}
  void joined(std::uint32_t, const PointRecord&) {}
};

// Lookup gives holding(x, y), the tiles that hold a point, and all(),
// every tile: TileLookup, or OneTileLookup for a tile's own pass.
template <typename Lookup>
class PenMachine {
 public:
  // Each tile's pen as its pass would start with it.
  PenMachine(Lookup lookup, std::span<const PenCarry> startPens) : lookup_(std::move(lookup)) {
    startColours_.reserve(startPens.size());
    for (std::size_t tile = 0; tile < startPens.size(); ++tile) {
      const std::uint32_t bit = std::uint32_t{1} << tile;
      startColours_.push_back(startPens[tile].colour);
      if (startPens[tile].penDown) penDown_ |= bit;
      if (startPens[tile].colour == kHiddenColour) hidden_ |= bit;
    }
  }

  const Lookup& lookup() const { return lookup_; }

  // A polyline's first point and its second; the tiles the first lies in.
  template <typename Sink>
  [[gnu::always_inline]] std::uint32_t start(const PointRecord& first, const PointRecord& second, Sink& sink) {
    const std::uint32_t holding = lookup_.holding(first.x, first.y);
    pointsInTiles_ += holding != 0 ? 2 : 0;
    const auto colour = static_cast<std::int16_t>(second.code % 16);
    seenStart_ = true;
    penDown_ = holding;
    colour_ = colour;
    blackened_ = colour == 0 ? holding : 0;
    hidden_ = colour == kHiddenColour ? lookup_.all() : 0;
    if (holding != 0) sink.begun(holding, first, second);
    return holding;
  }

  // A further point; the tiles that take it (hidden ones left out).
  template <typename Sink>
  [[gnu::always_inline]] std::uint32_t further(const PointRecord& point, Sink& sink) {
    return furtherIn(lookup_.holding(point.x, point.y), point, sink);
  }
  template <typename Sink>
  [[gnu::always_inline]] std::uint32_t furtherIn(std::uint32_t anyTile, const PointRecord& point, Sink& sink) {
    pointsInTiles_ += anyTile != 0 ? 1 : 0;
    const std::uint32_t taking = anyTile & ~hidden_;
    if (taking == 0) return 0;
    const std::uint32_t joined = taking & penDown_;
    const std::uint32_t late = taking & ~penDown_;
    if (late != 0) {
      sink.lateStart(late, point);
      penDown_ |= late;
    }
    if (joined != 0) sink.joined(joined, point);
    return taking;
  }

  // For a walk that takes runs of further points by itself, sure that they
  // change nothing but the count: those of them that lie in some tile.
  void countInTiles(std::int64_t points) { pointsInTiles_ += points; }
  // The records the file holds whole: a run of them all taken at once.
  void tookRun(std::size_t count) { points_ += static_cast<std::int64_t>(count); }
  // A start read by itself, right after start(): the file may end within
  // it. A record cut short is no part of the map, nor counted as placed;
  // the second lies past the end wherever the first does. The pen is down
  // just where the first point lies until the next record.
  void tookStart(bool firstWhole, bool secondWhole) {
    const int whole = (firstWhole ? 1 : 0) + (secondWhole ? 1 : 0);
    points_ += whole;
    if (penDown_ != 0) pointsInTiles_ -= 2 - whole;
  }
  // A further point read by itself, after further().
  void tookFurther(const PointRecord& point, bool whole) {
    if (whole) {
      ++points_;
    } else if (lookup_.holding(point.x, point.y) != 0) {
      --pointsInTiles_;
    }
  }

  // The colour a tile writes now: the carried one before the map's first
  // start, 14 for a colour 0 started in the tile.
  std::int16_t colourOf(std::size_t tile) const {
    if (!seenStart_) return startColours_[tile];
    return (blackened_ >> tile & 1) != 0 ? kBlackReplacement : colour_;
  }
  PenCarry penOf(std::size_t tile) const { return {(penDown_ >> tile & 1) != 0, colourOf(tile)}; }
  bool seenStart() const { return seenStart_; }
  // The colour of the last start, as its second point gave it.
  std::int16_t colour() const { return colour_; }
  std::uint32_t penDown() const { return penDown_; }
  std::uint32_t hidden() const { return hidden_; }

  // Point records the file holds whole, and those some tile places.
  std::int64_t points() const { return points_; }
  std::int64_t pointsInTiles() const { return pointsInTiles_; }

 private:
  Lookup lookup_;
  std::vector<std::int16_t> startColours_;
  bool seenStart_ = false;
  // Since the last start: where the pen is down, its colour, where a 0
  // became 14, where the colour hides the polyline.
  std::uint32_t penDown_ = 0;
  std::int16_t colour_ = 0;
  std::uint32_t blackened_ = 0;
  std::uint32_t hidden_ = 0;
  std::int64_t points_ = 0;
  std::int64_t pointsInTiles_ = 0;
};

}  // namespace map2dmf
