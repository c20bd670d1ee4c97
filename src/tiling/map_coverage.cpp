#include "tiling/map_coverage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "common/grid_units.h"
#include "tiling/label_sweep.h"
#include "tiling/pen_machine.h"
#include "tiling/point_records.h"
#include "tiling/tile_lookup.h"

namespace map2dmf {
namespace {

constexpr auto kUnitsPerDegree = static_cast<double>(kMapUnitsPerDegree);

// The points area walked as the passes walk it, through the pen machine of
// every tile, with the box the records lie in and, where given, the
// visitor told of each record the file holds whole.
class CoverageWalk {
 public:
  CoverageWalk(const std::vector<Tile>& tiles, CoverageVisitor* visitor, UnitBox& records, StopToken stop)
      : machine_(TileLookup(tiles), std::vector<PenCarry>(tiles.size())),
        visitor_(visitor),
        records_(records),
        stop_(stop) {}

  const PenMachine<TileLookup>& machine() const { return machine_; }

  void start(const PointRecord& first, const PointRecord& second) {
    const bool firstInTiles = machine_.start(first, second, sink_) != 0;
    if (visitor_) visitor_->polylineStart(first, firstInTiles, second, holds(second), machine_.colour());
  }
  void further(const PointRecord& point) {
    const bool inTiles = holds(point);
    machine_.further(point, sink_);
    if (visitor_) visitor_->polylinePoint(point, inTiles);
  }
  // A record cut short by the file's end is no part of the map: the
  // visitor hears of it not at all, of a start only when both are whole.
  void startSingly(const PointRecord& first, bool firstWhole, const PointRecord& second, bool secondWhole) {
    machine_.start(first, second, sink_);
    machine_.tookStart(firstWhole, secondWhole);
    if (firstWhole) records_.add(first.x, first.y);
    if (secondWhole) records_.add(second.x, second.y);
    if (visitor_ && firstWhole && secondWhole) {
      visitor_->polylineStart(first, holds(first), second, holds(second), machine_.colour());
    }
  }
  void furtherSingly(const PointRecord& point, bool whole) {
    machine_.further(point, sink_);
    machine_.tookFurther(point, whole);
    if (!whole) return;
    records_.add(point.x, point.y);
    if (visitor_) visitor_->polylinePoint(point, holds(point));
  }
  void tookRun(const std::uint8_t* bytes, std::size_t count) {
    machine_.tookRun(count);
    for (std::size_t i = 0; i < count; ++i) {
      const PointRecord record = DecodePointRecord(bytes + i * kPointRecordSize);
      records_.add(record.x, record.y);
    }
  }
  void ranThrough() { stop_.throwIfStopped(); }

 private:
  bool holds(const PointRecord& point) const { return machine_.lookup().holding(point.x, point.y) != 0; }

  PenMachine<TileLookup> machine_;
  NoPenSink sink_;
  CoverageVisitor* visitor_;
  UnitBox& records_;
  StopToken stop_;
};

GridExtent ExtentOf(const std::vector<Tile>& tiles) {
  GridExtent extent;
  if (tiles.empty()) return extent;
  extent.north = tiles.front().northLat;
  extent.south = tiles.back().southLat;
  extent.west = tiles.front().westLon;
  extent.east = tiles.front().eastLon;
  for (const Tile& tile : tiles) extent.east = std::min(extent.east, tile.eastLon);
  return extent;
}

// Latitude of a MapUnits y, kept on the globe.
double LatitudeOf(std::int64_t y) { return std::clamp(90.0 - static_cast<double>(y) / kUnitsPerDegree, -90.0, 90.0); }

// The area of a box of MapUnits on the unit sphere, in units of radians of
// longitude times the difference of the sines of its latitudes.
double SphereArea(std::int64_t west, std::int64_t east, std::int64_t north, std::int64_t south) {
  if (east <= west || south <= north) return 0;
  const double degrees = std::acos(-1.0) / 180.0;
  const double width = static_cast<double>(east - west) / kUnitsPerDegree * degrees;
  return width * (std::sin(LatitudeOf(north) * degrees) - std::sin(LatitudeOf(south) * degrees));
}

// The bands of the grid cover, each, the x from its first column's left
// edge to its last column's right edge (neighbouring columns meet or
// overlap by a unit or two) and the y of one degree; their share of the
// map's own box.
std::optional<double> MapAreaShare(const SourceHeader& header, const std::vector<Tile>& tiles) {
  const double mapArea = SphereArea(header.westX, header.eastX, header.northY, header.southY);
  if (!(mapArea > 0)) return std::nullopt;
  double covered = 0;
  for (std::size_t first = 0; first < tiles.size();) {
    std::size_t last = first;
    while (last + 1 < tiles.size() && tiles[last + 1].band == tiles[first].band) ++last;
    const Tile& west = tiles[first];
    const Tile& east = tiles[last];
    covered +=
        SphereArea(std::max<std::int64_t>(west.left, header.westX), std::min<std::int64_t>(east.right, header.eastX),
                   std::max<std::int64_t>(west.top, header.northY), std::min<std::int64_t>(west.bottom, header.southY));
    first = last + 1;
  }
  return std::min(covered / mapArea, 1.0);
}

}  // namespace

std::vector<Tile> TilesOf(const SourceHeader& header, const std::string& baseName) {
  std::vector<Tile> tiles;
  TileGrid::Walk(header, baseName, [&](const Tile& tile) { tiles.push_back(tile); });
  return tiles;
}

MapCoverage MapCoverage::Measure(SourceMapReader& reader, const SourceHeader& header, CoverageVisitor* visitor,
                                 StopToken stop) {
  const std::vector<Tile> tiles = TilesOf(header, "");
  MapCoverage coverage = OfGrid(header, tiles);
  CoverageWalk points(tiles, visitor, coverage.records, stop);
  FollowPointRecords(reader, header, points);
  coverage.points = points.machine().points();
  coverage.pointsInTiles = points.machine().pointsInTiles();
  FollowLabelsInTiles(
      reader, header.labelCount, LabelTiles(tiles), coverage, stop, [](const LabelRecord&, auto...) {},
      [](const ShortLabelRecord&, auto...) {},
      [&](std::int32_t x, std::int32_t y, bool counted, bool inTiles) {
        coverage.records.add(x, y);
        if (visitor) visitor->label(x, y, counted, inTiles);
      });
  return coverage;
}

MapCoverage MapCoverage::OfGrid(const SourceHeader& header, const std::vector<Tile>& tiles) {
  MapCoverage coverage;
  coverage.grid = ExtentOf(tiles);
  coverage.mapAreaShare = MapAreaShare(header, tiles);
  return coverage;
}

}  // namespace map2dmf
