#include "tiling/label_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/grid_units.h"
#include "common/numbers.h"
#include "mapbuild/map_builder.h"
#include "support/open_map.h"
#include "support/recording_console.h"
#include "tiling/recording_tile_output.h"
#include "tiling/vector_pass.h"

namespace map2dmf {
namespace {

// The tile of the worked example: 45 N to 44 N, 90 W to 88.146446 W.
Tile LakeTile() {
  Tile tile;
  tile.top = 1'620'000;
  tile.bottom = 1'656'000;
  tile.left = 3'240'000;
  tile.right = 3'306'728;
  tile.northLat = 45.0f;
  tile.southLat = 44.0f;
  tile.westLon = 90.0f;
  tile.eastLon = XToLongitude(tile.right);
  tile.plotScale = ToFloat(kPlotUnitsPerDegreeAsDouble / kMapUnitsPerDegreeAsDouble);
  tile.plotUnitsPerDegree = static_cast<float>(kPlotUnitsPerDegree);
  tile.screenScaleX = 0.0095100114f;
  tile.screenScaleDeg = 342.36041f;
  tile.fileName = "T.dmf";
  return tile;
}

// A tile at the map origin, 90 N and 180 W, where zero-filled records lie.
Tile CornerTile() {
  Tile tile = LakeTile();
  tile.top = 0;
  tile.bottom = kMapUnitsPerDegree;
  tile.left = 0;
  tile.right = 2 * kMapUnitsPerDegree;
  tile.northLat = 90.0f;
  tile.southLat = 89.0f;
  tile.westLon = 180.0f;
  tile.eastLon = 178.0f;
  tile.screenScaleDeg = 10.0f;
  return tile;
}

struct PassResult {
  std::vector<std::string> calls;  // to the tile's output after the end of vectors
  std::vector<ConsoleCall> drawing;
  std::int32_t labelsWritten = 0;
};

// The vector pass, then both label passes, over the map's bytes.
PassResult RunPasses(const MapBuilder& bytes, const Tile& tile) {
  OpenMap map(bytes);
  RecordingConsole console;
  PenCarry pen;
  RecordingTileOutput output;
  VectorPass(tile, map.reader, output, console, pen).run(map.header);
  console.clear();
  LabelPass labels(tile, map.reader, output, console);
  labels.run(map.header);
  std::vector<std::string> calls = output.calls();
  calls.erase(calls.begin(), std::find(calls.begin(), calls.end(), kEndOfVectors) + 1);
  return {calls, console.calls(), labels.labelsWritten()};
}

std::string Blanks(std::size_t count) { return std::string(count, ' '); }
std::string Zeros(std::size_t count) { return std::string(count, '\0'); }

std::string BigEndian(std::int32_t value) {
  std::vector<std::uint8_t> bytes;
  AppendBigEndian32(bytes, value);
  return {bytes.begin(), bytes.end()};
}

TEST(LabelInTile, BothBoundsBelongToTheTile) {
  const float east = XToLongitude(3'306'728);
  const float justEast = std::nextafter(east, 0.0f);
  struct Case {
    float longitude, latitude;
    bool inside;
  };
  for (const Case c :
       {Case{90.0f, 45.0f, true}, Case{east, 44.0f, true}, Case{89.0f, 44.5f, true}, Case{justEast, 44.5f, false},
        Case{std::nextafter(90.0f, 91.0f), 44.5f, false}, Case{89.0f, std::nextafter(45.0f, 46.0f), false},
        Case{89.0f, std::nextafter(44.0f, 0.0f), false}}) {
    EXPECT_EQ(LabelInTile(c.longitude, c.latitude, 45.0f, 44.0f, 90.0f, east), c.inside)
        << c.longitude << "," << c.latitude;
  }
  // On the edge between two tiles: in both.
  EXPECT_TRUE(LabelInTile(east, 44.5f, 45.0f, 44.0f, 90.0f, east));
  EXPECT_TRUE(LabelInTile(east, 44.5f, 45.0f, 44.0f, east, 86.0f));
}

// The passes pass over labels on their MapUnits before any conversion to
// degrees; labels on and around every edge of tiles with edges anywhere,
// even the wrong way round or beyond the 32-bit range, must still be
// judged by LabelInTile on their degrees.
TEST(LabelPass, LabelsAroundTheEdgesAreJudgedOnTheirDegrees) {
  std::mt19937 random(8);
  std::vector<Tile> tiles = {LakeTile(), CornerTile()};
  for (int i = 0; i < 12; ++i) {
    Tile tile = LakeTile();
    const float west = static_cast<float>(static_cast<int>(random() % 400000) - 20000) / 1000.0f;
    const float north = static_cast<float>(static_cast<int>(random() % 200000) - 100000) / 1000.0f;
    tile.westLon = west;
    tile.eastLon = west - static_cast<float>(random() % 3000) / 1000.0f;
    tile.northLat = north;
    tile.southLat = north - static_cast<float>(random() % 2000) / 1000.0f;
    tiles.push_back(tile);
  }
  Tile backwards = LakeTile();
  std::swap(backwards.westLon, backwards.eastLon);
  tiles.push_back(backwards);
  Tile huge = LakeTile();
  huge.westLon = 1e9f;
  huge.northLat = 1e9f;
  huge.screenScaleDeg = 1e-5f;  // so that its labels' pixels fit 16 bits
  huge.plotUnitsPerDegree = 1e-5f;
  tiles.push_back(huge);

  std::int32_t insideSomewhere = 0;
  const auto unitsX = [](float longitude) {
    return static_cast<std::int32_t>((180.0 - longitude) * kMapUnitsPerDegreeAsDouble);
  };
  const auto unitsY = [](float latitude) {
    return static_cast<std::int32_t>((90.0 - latitude) * kMapUnitsPerDegreeAsDouble);
  };
  for (const Tile& tile : tiles) {
    const std::int32_t westX = unitsX(std::min(tile.westLon, 1e4f));
    const std::int32_t eastX = unitsX(tile.eastLon);
    const std::int32_t northY = unitsY(std::min(tile.northLat, 1e4f));
    const std::int32_t southY = unitsY(tile.southLat);
    const std::int32_t middleX = Wrap32((std::int64_t{westX} + eastX) / 2);
    const std::int32_t middleY = Wrap32((std::int64_t{northY} + southY) / 2);
    MapBuilder map;
    std::int32_t expected = 0;
    const auto add = [&](std::int32_t x, std::int32_t y) {
      map.label(x, y, 1, "L");
      if (LabelInTile(XToLongitude(x), YToLatitude(y), tile.northLat, tile.southLat, tile.westLon, tile.eastLon)) {
        ++expected;
      }
    };
    for (std::int32_t d = -6; d <= 6; ++d) {
      add(Wrap32(std::int64_t{westX} + d), middleY);
      add(Wrap32(std::int64_t{eastX} + d), middleY);
      add(middleX, Wrap32(std::int64_t{northY} + d));
      add(middleX, Wrap32(std::int64_t{southY} + d));
      add(Wrap32(std::int64_t{eastX} + d), Wrap32(std::int64_t{southY} + d));
    }
    add(std::numeric_limits<std::int32_t>::min(), middleY);
    add(std::numeric_limits<std::int32_t>::max(), middleY);
    add(middleX, std::numeric_limits<std::int32_t>::min());
    const PassResult result = RunPasses(map, tile);
    EXPECT_EQ(result.labelsWritten, expected)
        << tile.westLon << " " << tile.eastLon << " " << tile.northLat << " " << tile.southLat;
    insideSomewhere += expected;
  }
  EXPECT_GT(insideSomewhere, 100);  // the edges are met from both sides
}

TEST(LabelPass, WorkedExample) {
  MapBuilder map;
  map.label(3257888, 1626077, 1234, "LAKE CITY" + Blanks(23))
      .label(3306800, 1630000, 99, "OUTSIDE")           // east of the tile's east edge
      .label(3306728, 1656000, 7, "MARK" + Blanks(28))  // on the south-east corner
      .shortLabel(3284924, 1648742, "DAM" + Blanks(8));
  const PassResult result = RunPasses(map, LakeTile());
  // At 44.83 N 89.50 W, 44.00 N 88.15 W and 44.20 N 88.75 W.
  EXPECT_EQ(result.calls, (std::vector<std::string>{LabelAt(3257888, 1626077, 1234, "LAKE CITY" + Blanks(23)),
                                                    LabelAt(3306728, 1656000, 7, "MARK" + Blanks(28)),
                                                    ShortLabelAt(3284924, 1648742, "DAM" + Blanks(8))}));
  EXPECT_EQ(result.drawing,
            (std::vector<ConsoleCall>{PlotCall(170, 59, 15), PlotCall(635, 350, 15), PlotCall(427, 279, 5)}));
  EXPECT_EQ(result.labelsWritten, 2);  // short labels do not count
}

TEST(LabelPass, CountsAndTheEndOfTheFile) {
  // A counted label at 179 W, 89.5 N whose value (0x2041) and text read, in
  // the short layout, as the name " ACDEFGHIJK".
  constexpr std::int32_t k179West = kMapUnitsPerDegree;
  constexpr std::int32_t k89HalfNorth = kMapUnitsPerDegree / 2;
  const auto withLabel = [] {
    MapBuilder map;
    map.label(k179West, k89HalfNorth, 0x2041, "CDEFGHIJK");
    return map;
  };
  const std::string counted = LabelAt(k179West, k89HalfNorth, 0x2041, "CDEFGHIJK" + Zeros(23));
  const std::string asShort = ShortLabelAt(k179West, k89HalfNorth, " ACDEFGHIJK");
  // The all-zero record read at the end of the file lies on this tile's
  // north-west corner, so it shows.
  const std::string zeroShort = ShortLabelAt(0, 0, Zeros(11));
  const std::string zeroCounted = LabelAt(0, 0, 0, Zeros(32));
  struct Case {
    const char* what;
    MapBuilder map;
    std::vector<std::string> calls;
    std::int32_t labelsWritten;
  };
  const std::vector<Case> cases = {
      {"counted labels ending at the end of the file: one more read, all zeros", withLabel(), {counted, zeroShort}, 1},
      {"a count of 0 leaves the records to the trailing pass", withLabel().labelField(0), {asShort, zeroShort}, 0},
      {"a count of 65536 is a count of 0", withLabel().labelField(65536), {asShort, zeroShort}, 0},
      {"a trailing partial record is read zero-filled (178 W, 90 N)",
       withLabel().trailingBytes(std::string("\0\0", 2) + BigEndian(2 * kMapUnitsPerDegree)),
       {counted, ShortLabelAt(2 * kMapUnitsPerDegree, 0, Zeros(11))},
       1},
      // The short label's bytes read as a counted label (179 W, 90 N, value
      // "LO"), then a zero record past the end; the trailing pass reads
      // nothing.
      {"a count beyond the file",
       withLabel().labelField(65535).shortLabel(k179West, 0, "LOST"),
       {counted, LabelAt(k179West, 0, 0x4C4F, "ST" + Zeros(30)), zeroCounted},
       3},
  };
  for (const Case& c : cases) {
    const PassResult result = RunPasses(c.map, CornerTile());
    EXPECT_EQ(result.calls, c.calls) << c.what;
    EXPECT_EQ(result.labelsWritten, c.labelsWritten) << c.what;
  }
}

// A map of exactly one read-ahead window (64 KiB) whose label count
// reaches past its end: one zero record is read there and the passes
// stop, though the reader learns of the end only by reading there.
TEST(LabelPass, ZeroRecordsPastAFileOfExactlyOneReadAheadWindow) {
  MapBuilder map;
  for (int i = 0; i < 16; ++i) map.point(i == 0 ? 255 : 3, 3257888, 1626077);
  for (int i = 0; i < 1480; ++i) map.label(3257888, 1626077, 1, "LAKE");
  map.labelField(2000);
  ASSERT_EQ(map.bytes().size(), 65536u);
  const PassResult result = RunPasses(map, CornerTile());
  EXPECT_EQ(result.calls, (std::vector<std::string>{LabelAt(0, 0, 0, Zeros(32))}));
  EXPECT_EQ(result.labelsWritten, 1);
}

TEST(LabelPass, APolylineStartAsTheLastPointShiftsTheLabels) {
  // The vector pass reads the 10 bytes after the points as the polyline's
  // second point, so the counted labels are read from 10 bytes into the
  // first label record. Its text is made to hold a label there.
  const std::string shiftedText = BigEndian(3257888) + BigEndian(1626077) + "\x04\xD2" + "SHIFTED" + Blanks(15);
  MapBuilder map;
  map.point(255, 0, 0)  // outside the tile: the second point is not looked at
      .label(3257888, 1626077, 1, shiftedText)
      .label(0, 0, 2, "SECOND")
      .labelField(2);
  const PassResult result = RunPasses(map, LakeTile());
  EXPECT_EQ(result.calls,
            (std::vector<std::string>{LabelAt(3257888, 1626077, 1234, "SHIFTED" + Blanks(15) + Zeros(10))}));
  EXPECT_EQ(result.labelsWritten, 1);
}

TEST(LabelPass, AHugeCountInASmallFileEnds) {
  MapBuilder map;
  map.label(3257888, 1626077, 1, "ONE").labelField(-1);  // 65535 records
  const PassResult result = RunPasses(map, LakeTile());
  EXPECT_EQ(result.calls, (std::vector<std::string>{LabelAt(3257888, 1626077, 1, "ONE" + Zeros(29))}));
}

}  // namespace
}  // namespace map2dmf
