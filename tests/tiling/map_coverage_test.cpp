#include "tiling/map_coverage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/failure.h"
#include "mapbuild/map_builder.h"
#include "output/dmf_writer.h"
#include "platform/memory_file_system.h"
#include "support/open_map.h"
#include "tiling/tile_sweep.h"

namespace map2dmf {
namespace {

// The grid's worked example: 49 N, 125 W, five bands of three columns.
// Band 1 runs x 1,980,000 to 2,195,205 (its tile aa to 2,051,735), band 5
// only to 2,180,183 (three columns of 1.85355043 degrees); the bands run
// y 1,476,000 to 1,656,000.
constexpr std::int32_t kWest = 1'980'000;
constexpr std::int32_t kNorth = 1'476'000;
constexpr std::int32_t kSouth = 1'656'000;

// What a visitor hears, in order: "start in/out in/out", "point in/out",
// "label counted in/out".
struct Heard : CoverageVisitor {
  static const char* Place(bool inTiles) { return inTiles ? "in" : "out"; }
  void polylineStart(const PointRecord&, bool firstIn, const PointRecord&, bool secondIn, std::int16_t) override {
    events.push_back(std::string("start ") + Place(firstIn) + " " + Place(secondIn));
  }
  void polylinePoint(const PointRecord&, bool inTiles) override {
    events.push_back(std::string("point ") + Place(inTiles));
  }
  void label(std::int32_t, std::int32_t, bool counted, bool inTiles) override {
    events.push_back(std::string(counted ? "label " : "short ") + Place(inTiles));
  }
  std::vector<std::string> events;
};

MapCoverage Measure(const MapBuilder& bytes, CoverageVisitor* visitor = nullptr) {
  OpenMap map(bytes);
  return MapCoverage::Measure(map.reader, map.header, visitor);
}

MapBuilder WashMap() {
  MapBuilder map;
  map.edges(kWest, 2'195'205, kNorth, kSouth);
  return map;
}

TEST(MapCoverage, CountsWhatLiesInAnyTileByThePassesRules) {
  MapBuilder map = WashMap();
  map.polyline(3, {{kWest, kNorth},                                    // on the grid's north-west corner: in
                   {kWest, kNorth - 1},                                // a unit north of it, written with it
                   {2'051'735, 1'500'000},                             // on the edge of aa and ab: in, once
                   {2'190'000, 1'480'000},                             // band 1 reaches this far east: in
                   {2'190'000, 1'650'000},                             // band 5 does not: out
                   {2'000'000, kSouth},                                // on the grid's south edge: in
                   {2'000'000, kSouth + 1}})                           // out
      .polyline(12, {{2'000'000, 1'500'000}, {2'001'000, 1'500'000}})  // never written, yet placed
      .label(kWest, kNorth, 1, "CORNER")                               // 49 N, 125 W exactly: in
      .label(3'000'000, 1'500'000, 2, "EAST")                          // far east: out
      .shortLabel(2'100'000, 1'600'000, "INSIDE")
      .shortLabel(2'190'000, 1'650'000, "OUTSIDE");
  Heard heard;
  const MapCoverage coverage = Measure(map, &heard);

  EXPECT_EQ(coverage.points, 9);
  EXPECT_EQ(coverage.pointsInTiles, 7);
  EXPECT_EQ(coverage.countedLabels, 2);
  EXPECT_EQ(coverage.countedLabelsInTiles, 1);
  EXPECT_EQ(coverage.shortLabels, 2);
  EXPECT_EQ(coverage.shortLabelsInTiles, 1);
  EXPECT_TRUE(coverage.reachesBeyondTiles());
  const std::vector<std::string> expected{"start in out", "point in", "point in",  "point out", "point in", "point out",
                                          "start in in",  "label in", "label out", "short in",  "short out"};
  EXPECT_EQ(heard.events, expected);
  EXPECT_EQ(coverage.records.west, kWest);
  EXPECT_EQ(coverage.records.east, 3'000'000);
  EXPECT_EQ(coverage.records.north, kNorth - 1);
  EXPECT_EQ(coverage.records.south, kSouth + 1);
}

// The figures the sweep counts on its way, for the same map.
MapCoverage Swept(const MapBuilder& bytes) {
  OpenMap map(bytes);
  std::vector<Tile> tiles;
  TileGrid::Walk(map.header, "R", [&](const Tile& tile) { tiles.push_back(tile); });
  std::vector<std::unique_ptr<DmfWriter>> writers;
  std::vector<TileSweep<DmfWriter>::Part> parts;
  for (const Tile& tile : tiles) {
    writers.push_back(std::make_unique<DmfWriter>(map.files));
    writers.back()->create(tile.fileName);
    parts.push_back({&tile, writers.back().get(), PenCarry{}});
  }
  TileSweep<DmfWriter> sweep(map.header, parts);
  sweep.run(map.reader);
  return sweep.coverage();
}

// A point record is in the tiles where some tile's file gets it: a first
// or further point that lies in a tile, a second point whose first does
// (written with no test of its own), never a second point whose first
// lies outside, wherever it lies. Colours play no part. Every front end
// tells these figures.
TEST(MapCoverage, CountsWhatReachesSomeTilesFile) {
  constexpr std::int32_t kIn = 2'000'000;    // x in tile aa
  constexpr std::int32_t kInY = 1'500'000;   // y in band 1
  constexpr std::int32_t kEast = 2'200'000;  // x just east of every band
  constexpr std::int32_t kEdge = 2'051'735;  // between aa and ab
  struct Case {
    const char* what;
    MapBuilder map;
    std::int64_t points;
    std::int64_t pointsInTiles;
    std::int64_t labels;
    std::int64_t labelsInTiles;
  };
  std::vector<Case> cases;
  const auto add = [&](const char* what, MapBuilder map, std::int64_t points, std::int64_t pointsInTiles,
                       std::int64_t labels, std::int64_t labelsInTiles) {
    cases.push_back({what, std::move(map), points, pointsInTiles, labels, labelsInTiles});
  };
  // The one start reads its second point from the label's first ten
  // bytes, which hold the label's position in the tiles: lost, as the
  // start lies east of the grid. The label itself is then read ten bytes
  // late and runs past the end of the file.
  add("a lone start outside and a label inside", WashMap().point(255, kEast, kInY).label(kIn, kInY, 7, "L"), 2, 0, 0,
      0);
  add("a lone start inside and a label outside", WashMap().point(255, kIn, kInY).label(kEast, kInY, 7, "L"), 2, 2, 0,
      0);
  add("a second point outside, written with its first",
      WashMap().polyline(3, {{kIn, kInY}, {kEast, kInY}, {kEast, kInY + 1}}), 3, 2, 0, 0);
  add("a second point inside, lost with its first",
      WashMap().polyline(3, {{kEast, kInY}, {kIn, kInY}, {kIn, kInY + 1}}), 3, 1, 0, 0);
  add("a hidden polyline where it lies", WashMap().polyline(12, {{kIn, kInY}, {kIn + 1, kInY}, {kEast, kInY}}), 3, 2, 0,
      0);
  add("a point on the edge of two tiles, once", WashMap().polyline(3, {{kEast, kInY}, {kEast, kInY}, {kEdge, kInY}}), 3,
      1, 0, 0);
  add("records before the first start",
      WashMap().point(3, kIn, kInY).point(3, kEast, kInY).polyline(0, {{kIn, kInY}, {kIn, kInY}}), 4, 3, 0, 0);
  // The header claims more points than the file holds: the label's bytes
  // are read as four whole point records (the first at the label's
  // position, the rest of its value and text outside), then the file ends.
  add("more points claimed than held",
      WashMap().polyline(3, {{kIn, kInY}, {kIn, kInY}}).pointCount(100).label(kIn, kInY, 7, "SWALLOWED"), 6, 3, 0, 0);
  // The last start's second point is cut short by the file's end: no part
  // of the map. (With the start in a tile, its zero-filled second point
  // would be written at 180 W, 90 N: "Overflow".)
  add("a start cut short at the end", WashMap().polyline(3, {{kIn, kInY}, {kIn, kInY}}).point(255, kEast, kInY), 3, 2,
      0, 0);
  add("labels in and out, counted and short",
      WashMap()
          .label(kIn, kInY, 1, "IN")
          .label(kEast, kInY, 2, "OUT")
          .shortLabel(kIn, kInY, "IN")
          .shortLabel(kEast, kInY, "OUT"),
      0, 0, 4, 2);
  for (const Case& c : cases) {
    const MapCoverage measured = Measure(c.map);
    const MapCoverage swept = Swept(c.map);
    for (const MapCoverage* coverage : {&measured, &swept}) {
      const char* how = coverage == &measured ? " (measured)" : " (swept)";
      EXPECT_EQ(coverage->points, c.points) << c.what << how;
      EXPECT_EQ(coverage->pointsInTiles, c.pointsInTiles) << c.what << how;
      EXPECT_EQ(coverage->labels(), c.labels) << c.what << how;
      EXPECT_EQ(coverage->labelsInTiles(), c.labelsInTiles) << c.what << how;
    }
  }
}

// Where the passes read point bytes as labels or label bytes as points,
// so does the count; only records the file holds whole are counted.
TEST(MapCoverage, ReadsTheRecordsWhereThePassesReadThem) {
  struct Case {
    const char* what;
    MapBuilder map;
    std::int64_t points;
    std::int64_t countedLabels;
    std::int64_t shortLabels;
  };
  std::vector<Case> cases;
  {
    // A last record that starts a polyline takes its second point from
    // the first label's first ten bytes; the one counted label is then read
    // ten bytes late and runs past the end of the file.
    MapBuilder map = WashMap();
    map.polyline(3, {{2'000'000, 1'480'000}, {2'010'000, 1'490'000}}).point(255, 2'000'000, 1'500'000);
    map.label(2'000'000, 1'500'000, 7, "LATE");
    cases.push_back({"a start as the last point record", map, 4, 0, 0});
  }
  {
    // The header claims more points than the file holds: the label's bytes
    // are read as point records (four whole ones), then the file ends.
    MapBuilder map = WashMap();
    map.polyline(3, {{2'000'000, 1'480'000}, {2'010'000, 1'490'000}}).pointCount(100);
    map.label(2'000'000, 1'500'000, 7, "SWALLOWED");
    cases.push_back({"more points claimed than held", map, 6, 0, 0});
  }
  {
    // A label count of 0: the counted labels are read as short labels.
    MapBuilder map = WashMap();
    map.label(2'000'000, 1'500'000, 7, "A").label(2'001'000, 1'500'000, 8, "B").labelField(0);
    cases.push_back({"no counted labels", map, 0, 0, 2});
  }
  {
    // A count of 65536 keeps only its low 16 bits: 0 as well.
    MapBuilder map = WashMap();
    map.label(2'000'000, 1'500'000, 7, "A").labelField(65536);
    cases.push_back({"a label count of 65536", map, 0, 0, 1});
  }
  {
    // Bytes after the last whole record are no label.
    MapBuilder map = WashMap();
    map.shortLabel(2'000'000, 1'500'000, "S").trailingBytes("PARTIAL");
    cases.push_back({"a partial record at the end", map, 0, 0, 1});
  }
  {
    // A negative point count reads no point record.
    MapBuilder map = WashMap();
    map.polyline(3, {{2'000'000, 1'480'000}, {2'010'000, 1'490'000}}).pointCount(-1);
    cases.push_back({"a negative point count", map, 0, 0, 0});
  }
  for (const Case& c : cases) {
    const MapCoverage coverage = Measure(c.map);
    EXPECT_EQ(coverage.points, c.points) << c.what;
    EXPECT_EQ(coverage.countedLabels, c.countedLabels) << c.what;
    EXPECT_EQ(coverage.shortLabels, c.shortLabels) << c.what;
  }

  // A file shorter than its header holds no record at all.
  MemoryFileSystem files;
  files.addFile("MAPTEST.MAP", std::string(100, '\x01'));
  SourceMapReader reader(files);
  reader.Open("MAPTEST.MAP");
  const SourceHeader header = reader.ReadHeader();
  const MapCoverage coverage = MapCoverage::Measure(reader, header);
  EXPECT_EQ(coverage.points + coverage.labels(), 0);
  EXPECT_FALSE(coverage.reachesBeyondTiles());
}

TEST(MapCoverage, TellsWhatTheGridCoversOfTheMapsArea) {
  MapBuilder inside;
  inside.edges(kWest, 2'000'000, kNorth, 1'500'000);
  const MapCoverage small = Measure(inside);
  EXPECT_EQ(small.grid.north, 49.0f);
  EXPECT_EQ(small.grid.south, 44.0f);
  EXPECT_EQ(small.grid.west, 125.0f);
  EXPECT_EQ(small.grid.east, XToLongitude(2'195'205));  // band 1's last column reaches furthest
  ASSERT_TRUE(small.mapAreaShare.has_value());
  EXPECT_DOUBLE_EQ(*small.mapAreaShare, 1.0);

  // Ten degrees tall and narrower than every band: the grid covers the
  // northern five, their share of the area on the sphere.
  MapBuilder tall;
  tall.edges(kWest, 2'000'000, kNorth, kNorth + 10 * 36000);
  const double radians = std::acos(-1.0) / 180.0;
  const double expected =
      (std::sin(49 * radians) - std::sin(44 * radians)) / (std::sin(49 * radians) - std::sin(39 * radians));
  ASSERT_TRUE(Measure(tall).mapAreaShare.has_value());
  EXPECT_NEAR(*Measure(tall).mapAreaShare, expected, 1e-12);

  // Corners that enclose nothing give no share.
  MapBuilder flat;
  flat.edges(kWest, kWest, kNorth, kSouth);
  EXPECT_FALSE(Measure(flat).mapAreaShare.has_value());
}

}  // namespace
}  // namespace map2dmf
