#include "tiling/map_coverage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "tiling/label_pass.h"
#include "tiling/point_records.h"
#include "tiling/tile_lookup.h"

namespace map2dmf {
namespace {

constexpr double kUnitsPerDegree = 36000.0;
// How many records pass between two looks at the break key.
constexpr std::uint32_t kRecordsBetweenInterruptChecks = 1u << 16;

// Records of one size, read in file order from the reader's window: one
// system call fills the window, the records are then taken from it.
class RecordStream {
 public:
  RecordStream(SourceMapReader& reader, std::size_t size, StopToken stop) : reader_(reader), size_(size), stop_(stop) {}

  // The record's bytes when the file holds all of them; null otherwise.
  const std::uint8_t* wholeAt(std::int32_t position) {
    if (++sinceCheck_ == kRecordsBetweenInterruptChecks) {
      sinceCheck_ = 0;
      stop_.throwIfStopped();
    }
    const std::int64_t offset = std::int64_t{position} - spanPosition_;
    if (offset >= 0 && static_cast<std::size_t>(offset) + size_ <= span_.size()) {
      return span_.data() + offset;
    }
    span_ = reader_.WindowedRecords(position, size_);
    spanPosition_ = position;
    if (!span_.empty()) return span_.data();
    // Outside the window: this read fills it again, or finds the end.
    const std::span<std::uint8_t> into(buffer_.data(), size_);
    return reader_.ReadAt(position, into) == static_cast<std::int32_t>(size_) ? buffer_.data() : nullptr;
  }

 private:
  SourceMapReader& reader_;
  std::size_t size_;
  StopToken stop_;
  // What the window held of whole records from spanPosition_ on, when last
  // asked; the window changes only through ReadAt, which this asks after.
  std::span<const std::uint8_t> span_;
  std::int64_t spanPosition_ = 0;
  std::array<std::uint8_t, kLabelRecordSize> buffer_{};
  std::uint32_t sinceCheck_ = 0;
};

std::int32_t Advance(std::int32_t position, int by) { return Wrap32(std::int64_t{position} + by); }

// The containment tests of the passes, against every tile of the grid.
class GridTests {
 public:
  explicit GridTests(const std::vector<Tile>& tiles) : points_(tiles), tiles_(tiles) {}

  bool holdsPoint(const PointRecord& point) const { return points_.holding(point.x, point.y) != 0; }

  bool holdsLabel(std::int32_t x, std::int32_t y) const {
    const float longitude = XToLongitude(x);
    const float latitude = YToLatitude(y);
    return std::any_of(tiles_.begin(), tiles_.end(), [&](const Tile& tile) {
      return LabelInTile(longitude, latitude, tile.northLat, tile.southLat, tile.westLon, tile.eastLon);
    });
  }

 private:
  TileLookup points_;
  const std::vector<Tile>& tiles_;
};

// One read of the map, counting as it goes.
class CoverageRead {
 public:
  CoverageRead(SourceMapReader& reader, const std::vector<Tile>& tiles, CoverageVisitor* visitor, StopToken stop)
      : tests_(tiles), reader_(reader), visitor_(visitor), stop_(stop) {}

  void run(const SourceHeader& header, MapCoverage& coverage) {
    reader_.RewindToPoints();
    // A header cut short leaves nothing but zero records after it.
    if (reader_.AtEnd()) return;
    const std::optional<std::int32_t> labelsStart = readPoints(header, coverage);
    if (!labelsStart) return;
    const std::optional<std::int32_t> trailingStart = readCountedLabels(*labelsStart, header.labelCount, coverage);
    if (trailingStart) readShortLabels(*trailingStart, coverage);
  }

 private:
  // The point records as the vector pass meets them. Where they end whole,
  // the position the label passes start from; none when the file ends
  // among them (the label passes then find only zero records).
  std::optional<std::int32_t> readPoints(const SourceHeader& header, MapCoverage& coverage) {
    RecordStream points(reader_, kPointRecordSize, stop_);
    const std::int32_t endPosition = PointsEndPosition(header);
    std::int32_t position = kFirstPointPosition;
    while (position <= endPosition) {
      const std::uint8_t* bytes = points.wholeAt(position);
      if (!bytes) return std::nullopt;
      const PointRecord record = DecodePointRecord(bytes);
      position = Advance(position, kPointRecordSize);
      const bool inTiles = countPoint(record, coverage);
      if (record.code != kPolylineStart) {
        if (visitor_) visitor_->polylinePoint(record, inTiles);
        continue;
      }
      // The second point is read with the first, whatever the end says.
      const std::uint8_t* secondBytes = points.wholeAt(position);
      if (!secondBytes) return std::nullopt;
      const PointRecord second = DecodePointRecord(secondBytes);
      position = Advance(position, kPointRecordSize);
      const bool secondInTiles = countPoint(second, coverage);
      if (visitor_) visitor_->polylineStart(record, inTiles, second, secondInTiles);
    }
    return position;
  }

  // As many counted labels as the count's 16 bits read as unsigned give.
  std::optional<std::int32_t> readCountedLabels(std::int32_t position, std::int16_t labelCount, MapCoverage& coverage) {
    RecordStream labels(reader_, kLabelRecordSize, stop_);
    const auto count = static_cast<std::uint16_t>(labelCount);
    for (std::uint32_t read = 0; read < count; ++read) {
      const std::uint8_t* bytes = labels.wholeAt(position);
      if (!bytes) return std::nullopt;
      const LabelRecord record = DecodeLabelRecord(bytes);
      position = Advance(position, kLabelRecordSize);
      countLabel(record.x, record.y, true, coverage);
    }
    return position;
  }

  // The short labels, to the last whole record of the file.
  void readShortLabels(std::int32_t position, MapCoverage& coverage) {
    RecordStream labels(reader_, kLabelRecordSize, stop_);
    for (;;) {
      const std::uint8_t* bytes = labels.wholeAt(position);
      if (!bytes) return;
      const ShortLabelRecord record = DecodeShortLabelRecord(bytes);
      position = Advance(position, kLabelRecordSize);
      countLabel(record.x, record.y, false, coverage);
    }
  }

  // A counted label, or a short one, by the label passes' rule.
  void countLabel(std::int32_t x, std::int32_t y, bool counted, MapCoverage& coverage) {
    const bool inTiles = tests_.holdsLabel(x, y);
    std::int64_t& labels = counted ? coverage.countedLabels : coverage.shortLabels;
    std::int64_t& labelsInTiles = counted ? coverage.countedLabelsInTiles : coverage.shortLabelsInTiles;
    ++labels;
    labelsInTiles += inTiles ? 1 : 0;
    coverage.records.add(x, y);
    if (visitor_) visitor_->label(x, y, counted, inTiles);
  }

  bool countPoint(const PointRecord& record, MapCoverage& coverage) {
    const bool inTiles = tests_.holdsPoint(record);
    ++coverage.points;
    coverage.pointsInTiles += inTiles ? 1 : 0;
    coverage.records.add(record.x, record.y);
    return inTiles;
  }

  GridTests tests_;
  SourceMapReader& reader_;
  CoverageVisitor* visitor_;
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
  CoverageRead(reader, tiles, visitor, stop).run(header, coverage);
  return coverage;
}

MapCoverage MapCoverage::OfGrid(const SourceHeader& header, const std::vector<Tile>& tiles) {
  MapCoverage coverage;
  coverage.grid = ExtentOf(tiles);
  coverage.mapAreaShare = MapAreaShare(header, tiles);
  return coverage;
}

}  // namespace map2dmf
