#include "convert/map_splitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/grid_units.h"
#include "console/null_console.h"
#include "convert/map_conversion.h"
#include "mapbuild/map_builder.h"
#include "platform/fixed_clock.h"
#include "platform/host.h"
#include "platform/memory_file_system.h"
#include "source/source_map_reader.h"
#include "support/random_maps.h"
#include "tiling/tile_grid.h"
#include "tiling/vector_pass.h"

namespace map2dmf {
namespace {

// What a DOS map file draws, read back from its text alone: its corner and
// extent from the header block, its points in plot units, its labels.
struct DrawnTile {
  double north = 0;
  double west = 0;  // degrees, west positive
  double east = 0;
  std::vector<std::pair<int, int>> points;
  int vectors = 0;
  struct Label {
    double latitude = 0;
    double longitude = 0;
    std::string text;
  };
  std::vector<Label> labels;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// A written number; one too wide for its field follows the marker "%".
double Number(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '%'), text.end());
  return std::stod(text);
}

DrawnTile ReadDrawnTile(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  DrawnTile tile;
  tile.north = Number(lines.at(0));
  tile.west = Number(lines.at(1));
  tile.east = 2 * Number(lines.at(4)) - tile.west;
  std::size_t at = 8;
  for (; at < lines.size() && lines[at] != "   0,  -1"; ++at) {
    const std::string& line = lines[at];
    if (line == "   0,   0") continue;
    if (line.find("vec") != std::string::npos) {
      ++tile.vectors;
      continue;
    }
    const auto comma = line.find(',');
    tile.points.emplace_back(std::stoi(line.substr(0, comma)), std::stoi(line.substr(comma + 1)));
  }
  for (++at; at < lines.size(); ++at) {
    const std::string& line = lines[at];
    const auto first = line.find(',');
    const auto second = line.find(',', first + 1);
    DrawnTile::Label label{Number(line.substr(0, first)), Number(line.substr(first + 1, second - first - 1)),
                           line.substr(second + 1)};
    const auto third = label.text.find(',');
    if (third != std::string::npos && third <= 4) label.text = label.text.substr(third + 1);
    tile.labels.push_back(label);
  }
  return tile;
}

struct Polyline {
  std::uint8_t colour = 3;
  std::vector<MapPoint> points;
};
struct Label {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::string text;
  bool counted = true;
};

// A source map, split, and every written map converted by the unchanged
// converter into the same memory file system.
struct Split {
  MemoryFileSystem files;
  SplitPlan plan;
  SplitResult result;
  std::vector<DrawnTile> tiles;

  explicit Split(const std::vector<std::uint8_t>& source) {
    files.addFile("SOURCE.MAP", source);
    plan = MapSplitter::Plan(files, "SOURCE.MAP");
    const std::vector<std::string> names = SplitMapNames("SOURCE.MAP", plan.grids.size());
    result = MapSplitter::Write(files, "SOURCE.MAP", plan, names);
    NullConsole console;
    FixedClock clock{{.day = 3, .month = 1, .year = 2027}, {.hours = 12, .minutes = 0, .seconds = 0}};
    PenCarry pen;
    for (const std::string& name : names) ConvertMap(name, console, files, clock, pen);
    for (const std::string& name : files.fileNames()) {
      if (name.size() > 4 && name.substr(name.size() - 4) == ".DMF")
        tiles.push_back(ReadDrawnTile(files.contents(name)));
    }
  }

  // Whether some written tile draws the point where it lies, within a plot
  // unit (the header's corner is written to a ten-thousandth of a degree).
  bool draws(MapPoint p) const {
    const double latitude = 90.0 - p.y / kMapUnitsPerDegreeAsDouble;
    const double longitude = 180.0 - p.x / kMapUnitsPerDegreeAsDouble;
    for (const DrawnTile& tile : tiles) {
      if (latitude > tile.north + 1e-3 || latitude < tile.north - 1 - 1e-3) continue;
      if (longitude > tile.west + 1e-3 || longitude < tile.east - 1e-3) continue;
      const double px = (tile.west - longitude) * kPlotUnitsPerDegree;
      const double py = (tile.north - latitude) * kPlotUnitsPerDegree;
      for (const auto& [x, y] : tile.points) {
        if (std::abs(x - px) <= 1.5 && std::abs(y - py) <= 1.5) return true;
      }
    }
    return false;
  }
  bool drawsLabel(const Label& label) const {
    const double latitude = 90.0 - label.y / kMapUnitsPerDegreeAsDouble;
    const double longitude = 180.0 - label.x / kMapUnitsPerDegreeAsDouble;
    for (const DrawnTile& tile : tiles) {
      for (const DrawnTile::Label& drawn : tile.labels) {
        if (drawn.text.rfind(label.text, 0) == 0 && std::abs(drawn.latitude - latitude) < 0.006 &&
            std::abs(drawn.longitude - longitude) < 0.006) {
          return true;
        }
      }
    }
    return false;
  }
};

std::vector<std::uint8_t> BuildMap(const std::vector<Polyline>& lines, const std::vector<Label>& labels,
                                   MapBuilder map = {}) {
  for (const Polyline& line : lines) map.polyline(line.colour, line.points);
  for (const Label& label : labels) {
    if (label.counted) map.label(label.x, label.y, 7, label.text);
  }
  for (const Label& label : labels) {
    if (!label.counted) map.shortLabel(label.x, label.y, label.text);
  }
  return map.bytes();
}

MapPoint At(double latitude, double westLongitude) { return MapPointAt(latitude, westLongitude); }

struct Case {
  const char* name;
  std::vector<Polyline> lines;
  std::vector<Label> labels;
  std::size_t fewestMaps = 0;
  std::size_t mostMaps = 0;
};

// The first grid of a map whose northmost record lies at 49 N, 125 W:
// bands of three columns about two degrees wide, tile aa from x 1,980,000
// to 2,051,735, ab from there to 2,123,470.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  {
    Case many{"ManyGrids", {}, {}, 6, 40};
    for (int i = 0; i < 12; ++i) {
      many.lines.push_back({static_cast<std::uint8_t>(1 + i % 11), {At(49 - i, 125 - 2 * i), At(48 - i, 100 - i)}});
    }
    many.labels = {{At(40, 110).x, At(40, 110).y, "MIDDLE", true}, {At(38, 101).x, At(38, 101).y, "EAST", false}};
    cases.push_back(many);
  }
  // Through tile corners and along shared edges.
  cases.push_back({"EdgesAndCorners",
                   {{3, {{1'980'000, 1'476'000}, {2'051'735, 1'512'000}, {2'123'470, 1'548'000}}},
                    {4, {{2'051'735, 1'476'000}, {2'051'735, 1'600'000}}},
                    {5, {{1'990'000, 1'512'000}, {2'150'000, 1'512'000}}}},
                   {},
                   1,
                   2});
  cases.push_back({"LabelsOnSharedEdges",
                   {{3, {{1'980'000, 1'476'000}, {1'990'000, 1'480'000}}}},
                   {{2'051'735, 1'490'000, "EDGE", true},
                    {2'000'000, 1'512'000, "BAND", true},
                    {2'051'735, 1'512'000, "CORNER", false},
                    {1'980'000, 1'476'000, "NWCORNER", false}},
                   1,
                   1});
  cases.push_back({"NearTheNorthPole",
                   {{2, {At(89.5, 170), At(89.5, 60), At(89.9, -100), At(88.2, -170)}}},
                   {{At(89.7, 0).x, At(89.7, 0).y, "POLE", true}},
                   1,
                   30});
  cases.push_back({"NearTheSouthPole",
                   {{2, {At(-89.5, 170), At(-89.5, 60), At(-89.99, -100), At(-87, -170)}}},
                   {{At(-89.6, 0).x, At(-89.6, 0).y, "SPOLE", true}},
                   1,
                   60});
  cases.push_back({"EndsOfTheXRange",
                   {{6, {{0, 1'800'000}, {20'000, 1'810'000}}},
                    {7, {{kMapUnitsAt360, 1'800'000}, {kMapUnitsAt360 - 30'000, 1'790'000}}}},
                   {{0, 1'820'000, "WEST", true}, {kMapUnitsAt360, 1'820'000, "EAST", false}},
                   2,
                   2});
  cases.push_back({"NoRecords", {}, {}, 0, 0});
  return cases;
}

class SplitCase : public ::testing::TestWithParam<Case> {};

TEST_P(SplitCase, EveryPointAndLabelIsDrawnByTheWrittenMaps) {
  const Case& c = GetParam();
  const Split split(BuildMap(c.lines, c.labels));
  EXPECT_GE(split.plan.grids.size(), c.fewestMaps);
  EXPECT_LE(split.plan.grids.size(), c.mostMaps);
  for (const Polyline& line : c.lines) {
    for (const MapPoint& p : line.points) EXPECT_TRUE(split.draws(p)) << p.x << "," << p.y;
  }
  for (const Label& label : c.labels) EXPECT_TRUE(split.drawsLabel(label)) << label.text;
  EXPECT_EQ(split.result.unplaced(), 0);
}

INSTANTIATE_TEST_SUITE_P(Maps, SplitCase, ::testing::ValuesIn(Cases()),
                         [](const auto& param) { return std::string(param.param.name); });

// The written maps' own records, as the converter reads them.
std::vector<std::vector<MapPoint>> PolylinesOf(MemoryFileSystem& files, const std::string& name) {
  SourceMapReader reader(files);
  reader.Open(name);
  const SourceHeader header = reader.ReadHeader();
  std::vector<std::vector<MapPoint>> lines;
  for (std::int32_t i = 0; i < header.pointCount; ++i) {
    const PointRecord record = reader.ReadPoint(kHeaderSize + 1 + i * kPointRecordSize);
    if (record.code == 255) lines.emplace_back();
    lines.back().push_back({record.x, record.y});
  }
  return lines;
}

TEST(MapSplitter, ALineThatLeavesATileAndComesBackStartsAnew) {
  // Out of tile aa into ab and back: aa gets two vectors, and no written
  // segment joins the visits.
  const Split split(BuildMap({{3, {{2'000'000, 1'480'000}, {2'100'000, 1'480'000}, {2'000'000, 1'490'000}}}}, {}));
  ASSERT_EQ(split.plan.grids.size(), 1U);
  const std::int32_t edge = split.plan.grids[0].tiles[0].right;
  ASSERT_LT(edge, 2'100'000);
  const auto lines = PolylinesOf(const_cast<MemoryFileSystem&>(split.files), "SOURC000.MAP");
  ASSERT_EQ(lines.size(), 3U);
  // Tile aa's two visits, each to its edge, then ab's.
  EXPECT_EQ(lines[0].back().x, edge);
  EXPECT_EQ(lines[1].front().x, edge);
  EXPECT_EQ(lines[1].back().x, 2'000'000);
  EXPECT_EQ(lines[2].front().x, edge);
  EXPECT_EQ(lines[2].back().x, edge);
  // aa draws its two visits, and ab's piece too, which begins on their
  // shared edge (its second point is drawn past aa's edge, along the line).
  EXPECT_EQ(split.tiles.front().vectors, 3);
}

TEST(MapSplitter, LinesCutInManyChunksKeepTheirOrderInEveryMap) {
  // Lines one after another eastward, over several rows of grids and far
  // more points than one chunk of cutting holds: each written line lies
  // within the x range of the source line it is cut from, and every map
  // must take those in the source's order, whichever thread cut which
  // chunk; two cuttings write the same bytes.
  std::mt19937 random(5);
  std::vector<Polyline> lines;
  std::vector<std::int32_t> starts;
  std::int32_t x = At(49, 125).x;
  std::int32_t y = At(44, 125).y;
  const std::int32_t north = At(49, 125).y;
  const std::int32_t south = At(38, 125).y;
  for (int line = 0; line < 6000; ++line) {
    Polyline polyline{static_cast<std::uint8_t>(line % 16), {}};
    for (int point = 0; point < 30; ++point) {
      x += static_cast<std::int32_t>(random() % 6) + 1;
      y = std::clamp(y + static_cast<std::int32_t>(random() % 5001) - 2500, north, south);
      polyline.points.push_back({x, y});
    }
    starts.push_back(polyline.points.front().x);
    lines.push_back(polyline);
  }
  const std::vector<std::uint8_t> source = BuildMap(lines, {});
  const Split split(source);
  const Split again(source);
  ASSERT_GE(split.plan.grids.size(), 4U);
  EXPECT_EQ(split.result.unplaced(), 0);
  for (const SplitMapCounts& map : split.result.maps) {
    SCOPED_TRACE(map.path);
    EXPECT_EQ(split.files.contents(map.path), again.files.contents(map.path));
    std::ptrdiff_t last = 0;
    for (const std::vector<MapPoint>& written : PolylinesOf(const_cast<MemoryFileSystem&>(split.files), map.path)) {
      const std::ptrdiff_t from = std::upper_bound(starts.begin(), starts.end(), written.front().x) - starts.begin();
      ASSERT_GE(from, last);
      last = from;
    }
  }
}

TEST(MapSplitter, HeaderCornersAndCountsAreExact) {
  const Split split(BuildMap({{3, {{2'000'000, 1'480'000}, {2'010'000, 1'490'000}}}},
                             {{1'998'000, 1'494'000, "PORT", true}, {1'999'000, 1'495'000, "DAM", false}}));
  ASSERT_EQ(split.result.maps.size(), 1U);
  SourceMapReader reader(const_cast<MemoryFileSystem&>(split.files));
  reader.Open("SOURC000.MAP");
  const SourceHeader header = reader.ReadHeader();
  EXPECT_EQ(header.northY, 1'480'000);
  EXPECT_EQ(header.westX, 1'998'000 / MapSplitter::kStretchUnits * MapSplitter::kStretchUnits);
  EXPECT_EQ(header.eastX, 2'010'000);
  EXPECT_EQ(header.southY, 1'495'000);
  EXPECT_EQ(header.pointCount, 2);
  EXPECT_EQ(header.labelCount, 1);
  EXPECT_EQ(split.result.points, 2);
  EXPECT_EQ(split.result.labels, 2);
}

TEST(MapSplitter, AHeaderThatLiesAboutItsCountsIsReadAsTheConverterReadsIt) {
  // A point count far past the records the file holds: the zero records
  // read past its end are no part of the map.
  MapBuilder points;
  points.pointCount(100);
  const std::vector<Polyline> lines{{3, {{2'000'000, 1'480'000}, {2'010'000, 1'490'000}}},
                                    {5, {{2'020'000, 1'500'000}, {2'030'000, 1'505'000}}}};
  const Split shortOfPoints(BuildMap(lines, {}, points));
  EXPECT_EQ(shortOfPoints.result.points, 4);
  EXPECT_EQ(shortOfPoints.result.unplaced(), 0);
  for (const Polyline& line : lines) {
    for (const MapPoint& p : line.points) EXPECT_TRUE(shortOfPoints.draws(p));
  }
  // A label field whose low 16 bits say 3 counted labels where one and a
  // short label are stored: the short label is read as a counted one, and
  // the third read finds the end of the file.
  MapBuilder labels;
  labels.labelField(0x10003);
  const Split longOfLabels(
      BuildMap(lines, {{1'998'000, 1'494'000, "PORT", true}, {1'999'000, 1'495'000, "DAM", false}}, labels));
  EXPECT_EQ(longOfLabels.result.labels, 2);
  EXPECT_EQ(longOfLabels.result.unplaced(), 0);
  EXPECT_TRUE(longOfLabels.drawsLabel({1'998'000, 1'494'000, "PORT", true}));
}

TEST(MapSplitter, TheRecordAfterTheLastPointIsASecondPointOnlyAfterAStart) {
  // The record past the count lies north of all others. It is the second
  // point of a start that ends the count, and no point after a start's
  // second; where a label record begins with it, the label lies there.
  constexpr std::int32_t kNorth = 1'400'000;
  struct RecordCase {
    const char* name;
    std::vector<std::uint8_t> codes;  // of the counted records
    bool labelAfter;
    std::int32_t northY;
  };
  const std::vector<RecordCase> cases{
      {"after a start", {255, 3, 255}, false, kNorth},
      {"after a start's second", {255, 3, 255, 255}, false, 1'500'000},
      {"starting a label", {255, 3, 255, 255}, true, kNorth},
  };
  for (const RecordCase& c : cases) {
    MapBuilder map;
    std::int32_t x = 2'000'000;
    for (const std::uint8_t code : c.codes) map.point(code, x += 1000, 1'500'000);
    map.point(3, x + 1000, kNorth);
    map.pointCount(static_cast<std::int32_t>(c.codes.size()));
    if (c.labelAfter) map.trailingBytes(std::string(34, 'L'));
    MemoryFileSystem files;
    files.addFile("SOURCE.MAP", map.bytes());
    EXPECT_EQ(MapSplitter::Plan(files, "SOURCE.MAP").northY, c.northY) << c.name;
  }
}

TEST(MapSplitter, NamesAreDosNamesDistinctForTheWholeEarth) {
  const std::vector<std::string> names = SplitMapNames("dir/mapak3.map", 1000);
  EXPECT_EQ(names[0], "MAPAK000.MAP");
  EXPECT_EQ(names[37], "MAPAK011.MAP");
  EXPECT_EQ(SplitMapNames("a-b.x.map", 1)[0], "ABXXX000.MAP");
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

// WOODS and ROADS give the same base names (DS000...): the second source's
// maps pass over those the first took, and both stay in the taken set.
TEST(MapSplitter, NamesAvoidBaseNamesTakenEarlierInTheRun) {
  std::set<std::string> taken;
  EXPECT_EQ(SplitMapNamesAvoiding("roads.map", 2, taken), (std::vector<std::string>{"ROADS000.MAP", "ROADS001.MAP"}));
  taken.insert("DS003");
  EXPECT_EQ(SplitMapNamesAvoiding("dir/woods.map", 3, taken),
            (std::vector<std::string>{"WOODS002.MAP", "WOODS004.MAP", "WOODS005.MAP"}));
  EXPECT_EQ(taken, (std::set<std::string>{"DS000", "DS001", "DS002", "DS003", "DS004", "DS005"}));
  EXPECT_TRUE(SplitMapNamesAvoiding("woods.map", 0, taken).empty());
}

// The plain greedy cover of points: rows of five bands from the northmost,
// each grid laid at the westernmost point that no grid of its row holds.
std::size_t PlainGreedyCover(std::vector<MapPoint> points) {
  if (points.empty()) return 0;
  std::int32_t north = points.front().y;
  for (const MapPoint& p : points) north = std::min(north, p.y);
  std::sort(points.begin(), points.end(), [](MapPoint a, MapPoint b) { return a.x < b.x; });
  constexpr std::int32_t kRow = 5 * kMapUnitsPerDegree;
  std::size_t grids = 0;
  for (std::int32_t row = 0; row * kRow + north <= kMapUnitsAt90 * 2; ++row) {
    std::vector<MapPoint> left;
    for (const MapPoint& p : points) {
      if ((p.y - north) / kRow == row) left.push_back(p);
    }
    while (!left.empty()) {
      SourceHeader header;
      header.westX = left.front().x;
      header.northY = north + row * kRow;
      std::vector<Tile> tiles;
      TileGrid::Walk(header, "", [&](const Tile& tile) { tiles.push_back(tile); });
      std::erase_if(left, [&](MapPoint p) {
        return std::any_of(tiles.begin(), tiles.end(),
                           [&](const Tile& t) { return PointInTile(p.x, p.y, t.top, t.bottom, t.left, t.right); });
      });
      ++grids;
    }
  }
  return grids;
}

// The sample maps and a large random one: every point record and label is
// found again in the converted tiles of the written maps.
void ExpectEverythingDrawn(const std::vector<std::uint8_t>& bytes) {
  std::vector<MapPoint> all;
  const Split split(bytes);
  MemoryFileSystem files;
  files.addFile("S.MAP", bytes);
  SourceMapReader reader(files);
  reader.Open("S.MAP");
  const SourceHeader header = reader.ReadHeader();
  std::int64_t missing = 0;
  std::int64_t points = 0;
  bool hidden = false;
  for (std::int32_t i = 0; i < header.pointCount; ++i) {
    const std::int32_t at = kHeaderSize + 1 + i * kPointRecordSize;
    if (reader.PastEnd(at + kPointRecordSize - 1)) break;
    const PointRecord record = reader.ReadPoint(at);
    if (record.code == 255 && i + 1 < header.pointCount) {
      hidden = reader.ReadPoint(at + kPointRecordSize).code % 16 == 12;
    }
    ++points;
    all.push_back({record.x, record.y});
    if (!hidden && !split.draws({record.x, record.y})) ++missing;
  }
  const std::size_t greedy = PlainGreedyCover(all);
  EXPECT_LE(split.plan.grids.size() * 4, greedy * 5) << "greedy " << greedy;
  EXPECT_EQ(missing, 0) << "of " << points;
  EXPECT_EQ(split.result.points, points);
  EXPECT_EQ(split.result.unplaced(), 0);
}

TEST(MapSplitter, EverySampleMapIsDrawnWhole) {
  const char* source = std::getenv("MAP2DMF_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "run through ctest, which says where the sources are";
  const std::unique_ptr<FileSystem> host = MakeHostFileSystem();
  for (const char* name :
       {"MAPBAY", "MAPCOAST", "MAPDESRT", "MAPFJORD", "MAPISLES", "MAPLAKES", "MAPRIVER", "MAPSOUTH"}) {
    SCOPED_TRACE(name);
    const auto file = host->openFile(std::string(source) + "/samples/" + name + ".map");
    const std::string text = ReadWholeFile(*file);
    ExpectEverythingDrawn({text.begin(), text.end()});
  }
}

TEST(MapSplitter, ALargeMapAcrossAContinentIsDrawnWhole) {
  std::mt19937 random(21);
  MapBuilder map;
  AddWanderingLines(map, random, 400, 60,
                    [](int line) { return static_cast<std::uint8_t>(line % 16 == 12 ? 3 : line % 16); });
  ExpectEverythingDrawn(map.bytes());
}

}  // namespace
}  // namespace map2dmf
