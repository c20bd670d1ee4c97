#include "tiling/map_coverage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/grid_units.h"
#include "mapbuild/map_builder.h"
#include "platform/memory_file_system.h"
#include "support/open_map.h"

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
  tall.edges(kWest, 2'000'000, kNorth, kNorth + 10 * kMapUnitsPerDegree);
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
