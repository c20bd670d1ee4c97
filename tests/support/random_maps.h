#pragma once
// Random winAPRS maps for the tests that hold one way of converting to
// another: grids anywhere on (and off) the earth, points on and next to
// every tile edge, polylines of every colour, records before the first
// polyline start, starts at the very end, counts that lie about the file,
// labels on tile corners and past the end, and now and then a point so
// far out that its tile overflows.

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/grid_units.h"
#include "mapbuild/map_builder.h"
#include "source/source_records.h"
#include "tiling/tile_grid.h"

namespace map2dmf {

// The grid of a map whose north-west corner is at (westX, northY); empty
// when the walk overflows.
inline std::vector<Tile> GridAt(std::int32_t northY, std::int32_t westX) {
  SourceHeader header;
  header.northY = northY;
  header.westX = westX;
  std::vector<Tile> tiles;
  try {
    TileGrid::Walk(header, "R", [&](const Tile& tile) { tiles.push_back(tile); });
  } catch (const Failure&) {
    tiles.clear();
  }
  return tiles;
}

class RandomMaps {
 public:
  explicit RandomMaps(std::uint64_t seed) : random_(seed) {}

  std::uint64_t next() { return random_(); }
  std::int64_t between(std::int64_t low, std::int64_t high) {  // inclusive
    return low + static_cast<std::int64_t>(random_() % static_cast<std::uint64_t>(high - low + 1));
  }
  bool chance(int percent) { return between(1, 100) <= percent; }

  // A north-west corner: mostly on the earth, some near the poles (tiny or
  // negative cosines), beyond a pole, or where the band edges wrap around
  // 32 bits.
  MapPoint corner() {
    constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kLeast = std::numeric_limits<std::int32_t>::min();
    const std::int64_t kind = between(0, 9);
    if (kind <= 5) return {Unit(between(0, kMapUnitsAt360)), Unit(between(0, kMapUnitsAt180 - 5 * kMapUnitsPerDegree))};
    if (kind == 6) return {Unit(between(0, kMapUnitsAt360)), Unit(between(-36'100, 600))};
    if (kind == 7) {
      return {Unit(between(0, kMapUnitsAt360)), Unit(between(kMapUnitsAt180 - 5 * kMapUnitsPerDegree, 7'000'000))};
    }
    if (kind == 8) return {Unit(between(kMost - 300'000, kMost)), Unit(between(kMost - 200'000, kMost))};
    return {Unit(between(kLeast, kMost)), Unit(between(kLeast, kMost))};
  }

  // A position that tests the tiles: on or next to an edge or corner of
  // one of them, inside one, the origin (where zero records lie), or
  // anywhere at all.
  MapPoint pointFor(const std::vector<Tile>& tiles) {
    const std::int64_t kind = between(0, 99);
    if (tiles.empty() || kind < 3)
      return {Unit(static_cast<std::int32_t>(next())), Unit(static_cast<std::int32_t>(next()))};
    if (kind < 5) return {0, 0};
    const Tile& tile = tiles[static_cast<std::size_t>(between(0, static_cast<std::int64_t>(tiles.size()) - 1))];
    const auto near = [this](std::int32_t edge) { return Unit(std::int64_t{edge} + between(-2, 2)); };
    const auto within = [this](std::int32_t low, std::int32_t high) {
      return low <= high ? Unit(between(low, high)) : Unit(between(high, low));
    };
    if (kind < 40) return {near(chance(50) ? tile.left : tile.right), within(tile.top, tile.bottom)};
    if (kind < 70) return {within(tile.left, tile.right), near(chance(50) ? tile.top : tile.bottom)};
    if (kind < 80) return {near(chance(50) ? tile.left : tile.right), near(chance(50) ? tile.top : tile.bottom)};
    if (kind < 97) return {within(tile.left, tile.right), within(tile.top, tile.bottom)};
    // Far enough out to overflow a plot coordinate of most tiles.
    return {Unit(std::int64_t{tile.left} + between(-3'000'000, 3'000'000)), within(tile.top, tile.bottom)};
  }

  // A whole map: its header, points, labels and what follows them. `large`
  // gives some tens of thousands of records, across many read-ahead
  // windows.
  MapBuilder map(bool large = false) {
    const MapPoint nw = corner();
    const std::vector<Tile> tiles = GridAt(nw.y, nw.x);
    MapBuilder map;
    map.edges(nw.x, Unit(std::int64_t{nw.x} + 200'000), nw.y, Unit(std::int64_t{nw.y} + 180'000));
    // Records before the first polyline start, taken with the pen and the
    // colour that come in.
    if (chance(30)) {
      for (std::int64_t i = between(1, 4); i > 0; --i) point(map, tiles, pointCode());
    }
    const std::int64_t polylines = large ? between(3000, 9000) : between(0, 12);
    for (std::int64_t p = 0; p < polylines; ++p) {
      point(map, tiles, 255);
      if (chance(8)) continue;  // two starts in a row
      const std::uint8_t colour = colourCode();
      point(map, tiles, colour);
      for (std::int64_t i = between(0, large ? 8 : 5); i > 0; --i) point(map, tiles, chance(90) ? colour : pointCode());
    }
    if (chance(15)) point(map, tiles, 255);  // a start as the very last record
    for (std::int64_t i = between(0, large ? 400 : 6); i > 0; --i) {
      const MapPoint at = pointFor(tiles);
      map.label(at.x, at.y, static_cast<std::uint16_t>(next()), text(32));
    }
    for (std::int64_t i = between(0, large ? 200 : 4); i > 0; --i) {
      const MapPoint at = pointFor(tiles);
      map.shortLabel(at.x, at.y, text(11));
    }
    if (chance(30)) map.trailingBytes(text(static_cast<std::size_t>(between(1, 43))));
    lieAboutCounts(map);
    return map;
  }

 private:
  static std::int32_t Unit(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
  }

  std::uint8_t colourCode() {
    const std::int64_t kind = between(0, 9);
    if (kind == 0) return 0;   // black: 14 where the polyline starts in the tile
    if (kind == 1) return 12;  // hidden
    if (kind == 2) return static_cast<std::uint8_t>(12 + 16 * between(1, 14));
    return static_cast<std::uint8_t>(between(0, 254));
  }
  std::uint8_t pointCode() { return chance(5) ? 255 : static_cast<std::uint8_t>(between(0, 254)); }

  void point(MapBuilder& map, const std::vector<Tile>& tiles, std::uint8_t code) {
    const MapPoint at = chance(3) ? MapPoint{0, 0} : pointFor(tiles);
    map.point(code, at.x, at.y);
  }

  std::string text(std::size_t length) {
    std::string bytes(length, ' ');
    for (char& c : bytes) c = static_cast<char>(chance(20) ? 0 : between(32, 255));
    return bytes;
  }

  // Counts as the header may have them: true, short of the file, beyond it
  // (read as zero records), negative, wrapping, or 16 bits that lie.
  void lieAboutCounts(MapBuilder& map) {
    const std::int32_t points = map.pointRecordCount();
    const std::int64_t pointKind = between(0, 9);
    if (pointKind == 0) map.pointCount(static_cast<std::int32_t>(between(0, points)));
    if (pointKind == 1) map.pointCount(static_cast<std::int32_t>(points + between(1, 30)));
    if (pointKind == 2) map.pointCount(static_cast<std::int32_t>(between(-5, 0)));
    if (pointKind == 3) map.pointCount(Unit(between(200'000'000, 2'147'483'647)));
    const std::int32_t labels = map.labelRecordCount();
    const std::int64_t labelKind = between(0, 9);
    if (labelKind == 0) map.labelField(static_cast<std::int32_t>(between(0, labels)));
    if (labelKind == 1) map.labelField(static_cast<std::int32_t>(labels + between(1, 40)));
    if (labelKind == 2) map.labelField(65536 + labels);
    if (labelKind == 3) map.labelField(-1);
  }

  std::mt19937_64 random_;
};

// Polylines that wander across a continent, for the tests of whole maps:
// each starts anywhere from 20 to 70 N and 60 to 160 W and moves by up to
// 0.3 degrees a point on each axis, so that many cross tile and grid edges.
template <typename ColourOf>
void AddWanderingLines(MapBuilder& map, std::mt19937& random, int lines, int pointsPerLine, ColourOf colourOf) {
  std::uniform_real_distribution<double> latitude(20, 70);
  std::uniform_real_distribution<double> longitude(60, 160);
  std::uniform_real_distribution<double> step(-0.3, 0.3);
  for (int line = 0; line < lines; ++line) {
    std::vector<MapPoint> points;
    double lat = latitude(random);
    double lon = longitude(random);
    for (int i = 0; i < pointsPerLine; ++i) {
      points.push_back(MapPointAt(lat, lon));
      lat += step(random);
      lon += step(random);
    }
    map.polyline(colourOf(line), points);
  }
}

}  // namespace map2dmf
