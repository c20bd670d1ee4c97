// The sweep that converts every tile at once into DOS map files, as the
// conversion runs it (TileSweep<DmfWriter>, with the writer's own fast
// paths), held to the passes of each tile one after another on thousands
// of random maps: the same bytes, the same drawing, the same counts and
// the same pen left for the next map, or the same failure.
#include "convert/map_sweep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "common/numbers.h"
#include "convert/dmf_tile_output.h"
#include "mapbuild/map_builder.h"
#include "output/dmf_writer.h"
#include "platform/fixed_clock.h"
#include "platform/forwarding_file_system.h"
#include "platform/memory_file_system.h"
#include "support/open_map.h"
#include "support/random_maps.h"
#include "support/recording_console.h"
#include "support/serialized_file_system.h"
#include "tiling/map_coverage.h"
#include "tiling/pen_forecast.h"
#include "tiling/tile_sweep.h"

namespace map2dmf {
namespace {

struct TileResult {
  std::string bytes;
  std::int32_t pointsWritten = 0;
  std::int32_t labelsWritten = 0;
  std::vector<ConsoleCall> drawing;
  bool operator==(const TileResult&) const = default;
};

struct MapResult {
  std::optional<std::string> failure;
  std::vector<TileResult> tiles;
  PenCarry pen;          // what the last tile left
  MapCoverage coverage;  // as the sweep counts it, or as one more read measures it
};

std::vector<Tile> TilesOf(const SourceHeader& header) {
  std::vector<Tile> tiles;
  TileGrid::Walk(header, "R", [&](const Tile& tile) { tiles.push_back(tile); });
  return tiles;
}

// Each tile's vector pass and label passes in turn, the pen carried.
MapResult TileByTile(const MapBuilder& bytes, PenCarry pen) {
  OpenMap map(bytes);
  MapResult result;
  try {
    for (const Tile& tile : TilesOf(map.header)) {
      DmfWriter writer(map.files);
      writer.create(tile.fileName);
      DmfTileOutput output(writer);
      RecordingConsole preview;
      VectorPass vectors(tile, map.reader, output, preview, pen);
      vectors.run(map.header);
      LabelPass labels(tile, map.reader, output, preview);
      labels.run(map.header);
      writer.close();
      result.tiles.push_back(
          {map.files.contents(tile.fileName), vectors.pointsWritten(), labels.labelsWritten(), preview.calls()});
    }
  } catch (const Failure& failure) {
    result.failure = failure.message();
  }
  result.pen = pen;
  if (!result.failure) result.coverage = MapCoverage::Measure(map.reader, map.header);
  return result;
}

std::vector<PenCarry> StartPens(OpenMap& map, const std::vector<Tile>& tiles, PenCarry pen) {
  if (!PenCarryMatters(map.reader, map.header)) return std::vector<PenCarry>(tiles.size(), pen);
  return PenForecast(map.reader, map.header, tiles).startPens(pen);
}

// One sweep over every tile, into DOS map files through the virtual tile
// output with a preview per tile, or straight into the writers with none.
MapResult Swept(const MapBuilder& bytes, PenCarry pen, bool withPreviews) {
  OpenMap map(bytes);
  MapResult result;
  try {
    const std::vector<Tile> tiles = TilesOf(map.header);
    const std::vector<PenCarry> startPens = StartPens(map, tiles, pen);
    std::vector<std::unique_ptr<DmfWriter>> writers;
    std::vector<std::unique_ptr<DmfTileOutput>> outputs;
    std::vector<RecordingConsole> previews(tiles.size());
    for (const Tile& tile : tiles) {
      writers.push_back(std::make_unique<DmfWriter>(map.files));
      writers.back()->create(tile.fileName);
      outputs.push_back(std::make_unique<DmfTileOutput>(*writers.back()));
    }
    const auto finish = [&](const auto& sweep) {
      for (std::size_t i = 0; i < tiles.size(); ++i) {
        writers[i]->close();
        result.tiles.push_back({map.files.contents(tiles[i].fileName), sweep.pointsWritten(i), sweep.labelsWritten(i),
                                previews[i].calls()});
      }
      result.pen = sweep.endPen(tiles.size() - 1);
      result.coverage = sweep.coverage();
    };
    if (withPreviews) {
      std::vector<TileSweep<TileOutput>::Part> parts;
      for (std::size_t i = 0; i < tiles.size(); ++i)
        parts.push_back({&tiles[i], outputs[i].get(), startPens[i], &previews[i]});
      TileSweep<TileOutput> sweep(map.header, parts);
      sweep.run(map.reader);
      finish(sweep);
    } else {
      std::vector<TileSweep<DmfWriter>::Part> parts;
      for (std::size_t i = 0; i < tiles.size(); ++i) parts.push_back({&tiles[i], writers[i].get(), startPens[i]});
      TileSweep<DmfWriter> sweep(map.header, parts);
      sweep.run(map.reader);
      finish(sweep);
    }
  } catch (const Failure& failure) {
    result.failure = failure.message();
    result.tiles.clear();
  }
  return result;
}

PenCarry AnyPen(RandomMaps& random) {
  return {random.chance(50), static_cast<std::int16_t>(random.chance(20) ? 12 : random.between(0, 15))};
}

void ExpectSameConversion(const MapBuilder& map, PenCarry pen, bool withPreviews, const std::string& what) {
  const MapResult expected = TileByTile(map, pen);
  const MapResult swept = Swept(map, pen, withPreviews);
  ASSERT_EQ(swept.failure, expected.failure) << what;
  if (expected.failure) return;
  ASSERT_EQ(swept.tiles.size(), expected.tiles.size()) << what;
  for (std::size_t i = 0; i < expected.tiles.size(); ++i) {
    ASSERT_EQ(swept.tiles[i].bytes, expected.tiles[i].bytes) << what << " tile " << i;
    ASSERT_EQ(swept.tiles[i].pointsWritten, expected.tiles[i].pointsWritten) << what << " tile " << i;
    ASSERT_EQ(swept.tiles[i].labelsWritten, expected.tiles[i].labelsWritten) << what << " tile " << i;
    if (withPreviews) {
      ASSERT_EQ(swept.tiles[i].drawing, expected.tiles[i].drawing) << what << " tile " << i;
    }
  }
  EXPECT_EQ(swept.pen.penDown, expected.pen.penDown) << what;
  EXPECT_EQ(swept.pen.colour, expected.pen.colour) << what;
  // What lies in the tiles, counted on the way, as one more read counts it.
  const MapCoverage& counted = swept.coverage;
  const MapCoverage& measured = expected.coverage;
  EXPECT_EQ(counted.points, measured.points) << what;
  EXPECT_EQ(counted.pointsInTiles, measured.pointsInTiles) << what;
  EXPECT_EQ(counted.countedLabels, measured.countedLabels) << what;
  EXPECT_EQ(counted.countedLabelsInTiles, measured.countedLabelsInTiles) << what;
  EXPECT_EQ(counted.shortLabels, measured.shortLabels) << what;
  EXPECT_EQ(counted.shortLabelsInTiles, measured.shortLabelsInTiles) << what;
}

TEST(TileSweep, WritesWhatEachTilesPassesWriteOnRandomMaps) {
  RandomMaps random(13);
  int failed = 0;
  for (int i = 0; i < 4000; ++i) {
    const MapBuilder map = random.map();
    const PenCarry pen = AnyPen(random);
    ExpectSameConversion(map, pen, i % 2 == 0, "map " + std::to_string(i));
    if (TileByTile(map, pen).failure) ++failed;
    if (HasFatalFailure()) return;
  }
  // Overflows are among them, but most maps convert.
  EXPECT_GT(failed, 40);
  EXPECT_LT(failed, 2000);
}

TEST(TileSweep, WritesWhatEachTilesPassesWriteOnLargeMaps) {
  RandomMaps random(14);
  for (int i = 0; i < 12; ++i) {
    ExpectSameConversion(random.map(true), AnyPen(random), i % 2 == 0, "large map " + std::to_string(i));
    if (HasFatalFailure()) return;
  }
}

// Polylines that wander in small steps, as real ones do, so that most
// records follow one another in a tile: runs that end at shared edges
// (where columns may overlap by a unit), at starts, beyond the grid and
// across read-ahead windows, hidden and blackened ones among them.
TEST(TileSweep, WritesWhatEachTilesPassesWriteForWanderingPolylines) {
  RandomMaps random(1401);
  for (int i = 0; i < 16; ++i) {
    const MapPoint nw = random.corner();
    const std::vector<Tile> tiles = GridAt(nw.y, nw.x);
    if (tiles.empty()) continue;
    MapBuilder map;
    map.edges(nw.x, Wrap32(std::int64_t{nw.x} + 200'000), nw.y, Wrap32(std::int64_t{nw.y} + 180'000));
    for (int line = 0; line < 300; ++line) {
      MapPoint at = random.pointFor(tiles);
      std::vector<MapPoint> points;
      for (std::int64_t n = random.between(1, 200); n > 0; --n) {
        points.push_back(at);
        const Tile& near = tiles[static_cast<std::size_t>(random.between(0, std::ssize(tiles) - 1))];
        if (random.chance(3)) {
          at.x = Wrap32(std::int64_t{random.chance(50) ? near.left : near.right} + random.between(-1, 1));
        } else if (random.chance(3)) {
          at.y = Wrap32(std::int64_t{random.chance(50) ? near.top : near.bottom} + random.between(-1, 1));
        } else {
          at = {Wrap32(at.x + random.between(-1500, 1500)), Wrap32(at.y + random.between(-1500, 1500))};
        }
      }
      map.polyline(static_cast<std::uint8_t>(random.between(0, 254)), points);
    }
    ExpectSameConversion(map, AnyPen(random), i % 4 == 0, "wandering map " + std::to_string(i));
    if (HasFatalFailure()) return;
  }
}

// The pen that comes in reaches the records before the first start: in the
// first tile as it came, in each later tile as the tile before left it.
TEST(TileSweep, RecordsBeforeTheFirstStartTakeThePenOfTheTileBefore) {
  const std::vector<Tile> tiles = GridAt(1'476'000, 1'980'000);
  MapBuilder map;
  map.edges(1'980'000, 2'200'000, 1'476'000, 1'656'000);
  // In tile 1, then in tile 2: with no start at all, tile 2 comes in with
  // the pen down that tile 1's point put down, and joins its point.
  map.point(7, tiles[0].left + 10, tiles[0].top + 10).point(7, tiles[1].left + 10, tiles[1].top + 10);
  for (const PenCarry pen : {PenCarry{false, 3}, PenCarry{true, 0}, PenCarry{false, 12}}) {
    ExpectSameConversion(map, pen, true, "no start");
  }
  // And with a later polyline, started outside tile 1: tile 2's early
  // point comes in with the pen that polyline left in tile 1, up and of its
  // colour, and starts a vector of that colour.
  MapBuilder later = map;
  later.polyline(5, {{tiles[2].left + 20, tiles[2].top + 20}, {tiles[2].left + 30, tiles[2].top + 30}});
  for (const PenCarry pen : {PenCarry{false, 3}, PenCarry{true, 12}}) {
    ExpectSameConversion(later, pen, true, "a start after them");
  }
  const MapResult result = TileByTile(later, {false, 3});
  EXPECT_NE(result.tiles[1].bytes.find("   5,vec   0"), std::string::npos);
}

// A tile that reaches almost round a pole is some 59000 degrees wide: a
// label near its east edge is marked some 250,000 preview columns from its
// west edge, an "Overflow" that the sweep finds with nothing drawn too.
TEST(TileSweep, ALabelWhoseMarkDoesNotFitIsAnOverflowWithNothingDrawn) {
  const std::vector<Tile> tiles = GridAt(-35'956, 0);
  ASSERT_FALSE(tiles.empty());
  ASSERT_GT(tiles[0].right, 2'000'000'000);
  MapBuilder map;
  map.edges(0, 100, -35'956, 0).label(tiles[0].right - 10, tiles[0].top + 10, 1, "FAR EAST");
  ASSERT_EQ(TileByTile(map, {}).failure, "Overflow");
  ExpectSameConversion(map, {}, false, "marks without a preview");
}

// The grid's worked example: 49 N, 125 W, five bands of three columns.
MapBuilder WashMap() {
  MapBuilder map;
  map.edges(1'980'000, 2'195'205, 1'476'000, 1'656'000);
  return map;
}

MapCoverage MeasuredCoverage(const MapBuilder& bytes) {
  OpenMap map(bytes);
  return MapCoverage::Measure(map.reader, map.header);
}

// The figures the sweep counts on its way, for the same map.
MapCoverage SweptCoverage(const MapBuilder& bytes) {
  OpenMap map(bytes);
  const std::vector<Tile> tiles = TilesOf(map.header);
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

// A point record is in the tiles where some tile's file gets it, as one
// more read and the sweep both count it: a first or further point that
// lies in a tile, a second point whose first does (written with no test of
// its own), never a second point whose first lies outside, wherever it
// lies. Colours play no part. Every front end tells these figures.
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
    const MapCoverage measured = MeasuredCoverage(c.map);
    const MapCoverage swept = SweptCoverage(c.map);
    for (const MapCoverage* coverage : {&measured, &swept}) {
      const char* how = coverage == &measured ? " (measured)" : " (swept)";
      EXPECT_EQ(coverage->points, c.points) << c.what << how;
      EXPECT_EQ(coverage->pointsInTiles, c.pointsInTiles) << c.what << how;
      EXPECT_EQ(coverage->labels(), c.labels) << c.what << how;
      EXPECT_EQ(coverage->labelsInTiles(), c.labelsInTiles) << c.what << how;
    }
  }
}

// Notes whether a staged file was written from a thread other than the
// one that made the file system.
class WritesOffThread final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  std::atomic<bool> offThread{false};

  std::unique_ptr<OutputFile> createFile(const std::string& name) override { return inner().createFile(name); }
  bool canStageFiles() const override { return inner().canStageFiles(); }
  std::unique_ptr<StagedFile> createStagedFile(const std::string& name) override {
    return std::make_unique<Noted>(inner().createStagedFile(name), *this);
  }

 private:
  class Noted final : public StagedFile {
   public:
    Noted(std::unique_ptr<StagedFile> file, WritesOffThread& outer) : file_(std::move(file)), outer_(outer) {}
    void write(std::string_view bytes) override {
      if (std::this_thread::get_id() != outer_.made_) outer_.offThread = true;
      file_->write(bytes);
    }
    void flush() override { file_->flush(); }
    void close() override { file_->close(); }
    void publish() override { file_->publish(); }

   private:
    std::unique_ptr<StagedFile> file_;
    WritesOffThread& outer_;
  };

  const std::thread::id made_ = std::this_thread::get_id();
};

struct SweptFiles {
  std::optional<std::string> failure;
  std::map<std::string, std::string> files;
  bool writtenOffThread = false;
  bool allClosed = false;
  PenCarry endPen;
};

SweptFiles SweepWhole(const MapBuilder& map, PenCarry pen, std::int64_t writesBehindFrom,
                      std::optional<std::uint64_t> diskLimit = std::nullopt,
                      std::int64_t sweepsInTwoFrom = std::numeric_limits<std::int64_t>::max()) {
  MemoryFileSystem memory;
  memory.addFile("MAPRS.MAP", map.bytes());
  if (diskLimit) memory.failWritesAfter(*diskLimit);
  SweptFiles swept;
  {
    SerializedFileSystem serialized(memory);
    WritesOffThread files(serialized);
    FixedClock clock({24, 12, 2026}, {10, 30, 0, 0});
    try {
      MapSweep sweep(files, clock, "MAPRS   .MAP", writesBehindFrom, sweepsInTwoFrom);
      sweep.open();
      sweep.convert(pen, {});
      swept.endPen = sweep.endPen();
      sweep.publish();
    } catch (const Failure& failure) {
      swept.failure = failure.message();
    }
    swept.writtenOffThread = files.offThread;
  }
  swept.allClosed = memory.openFileCount() == 0;
  for (const std::string& name : memory.fileNames()) {
    if (name != "MAPRS.MAP") swept.files[name] = memory.contents(name);
  }
  return swept;
}

// Polylines wandering over the whole grid of a map at 41 N 55 W, dense
// enough that every tile's file fills many buffers, and short labels.
MapBuilder DenseMap(std::uint32_t seed, std::int32_t north = 1'476'000) {
  std::mt19937 random(seed);
  MapBuilder map;
  map.edges(1'980'000, 2'195'205, north, north + 180'000);
  for (int line = 0; line < 40; ++line) {
    std::vector<MapPoint> points;
    for (int i = 0; i < 2'000; ++i) {
      points.push_back({static_cast<std::int32_t>(1'980'000 + random() % 215'000),
                        north + static_cast<std::int32_t>(random() % 180'000)});
    }
    map.polyline(static_cast<std::uint8_t>(1 + line % 15), points);
  }
  for (int i = 0; i < 2'000; ++i) {
    map.shortLabel(static_cast<std::int32_t>(1'980'000 + random() % 215'000),
                   north + static_cast<std::int32_t>(random() % 180'000), "PLACE");
  }
  return map;
}

// The tiles' files written on a thread beside the sweep: the same files,
// the thread used, and on a disk that fills, the same failure with every
// file closed.
TEST(MapSweep, WritingTheFilesBesideTheSweepWritesTheSameFiles) {
  for (const std::uint32_t seed : {1u, 2u}) {
    const MapBuilder map = DenseMap(seed);
    const PenCarry pen{true, 5};
    const SweptFiles atOnce = SweepWhole(map, pen, std::numeric_limits<std::int64_t>::max());
    ASSERT_FALSE(atOnce.failure) << *atOnce.failure;
    const SweptFiles behind = SweepWhole(map, pen, 0);
    EXPECT_FALSE(behind.failure) << seed;
    EXPECT_TRUE(behind.allClosed) << seed;
    EXPECT_EQ(behind.files, atOnce.files) << seed;
    EXPECT_TRUE(behind.writtenOffThread) << seed;
    EXPECT_FALSE(atOnce.writtenOffThread) << seed;
    std::uint64_t total = 0;
    for (const auto& [name, bytes] : atOnce.files) total += bytes.size();
    for (const std::uint64_t limit : {total / 10, total / 2, total - 1}) {
      const SweptFiles full = SweepWhole(map, pen, 0, limit);
      EXPECT_EQ(full.failure, std::optional<std::string>("Disk full")) << seed << " filled at " << limit;
      EXPECT_TRUE(full.allClosed) << seed << " filled at " << limit;
    }
  }
}

// Two sweeps at once, each writing half of the tiles: the same files and
// the same pen left as one sweep, for an odd and an even tile count, and
// on a disk that fills, the same failure with every file closed.
TEST(MapSweep, SweepingInTwoWritesTheSameFiles) {
  for (const std::uint32_t seed : {3u, 4u}) {
    const MapBuilder map = DenseMap(seed, seed == 3u ? 1'476'000 : 900'000);
    const PenCarry pen{false, 9};
    const std::int64_t never = std::numeric_limits<std::int64_t>::max();
    const SweptFiles once = SweepWhole(map, pen, never);
    ASSERT_FALSE(once.failure) << *once.failure;
    const SweptFiles twice = SweepWhole(map, pen, never, std::nullopt, 0);
    EXPECT_FALSE(twice.failure) << seed;
    EXPECT_TRUE(twice.allClosed) << seed;
    EXPECT_EQ(twice.files, once.files) << seed;
    EXPECT_TRUE(twice.writtenOffThread) << seed;
    EXPECT_EQ(twice.endPen.penDown, once.endPen.penDown) << seed;
    EXPECT_EQ(twice.endPen.colour, once.endPen.colour) << seed;
    std::uint64_t total = 0;
    for (const auto& [name, bytes] : once.files) total += bytes.size();
    for (const std::uint64_t limit : {total / 10, total / 2, total - 1}) {
      const SweptFiles full = SweepWhole(map, pen, never, limit, 0);
      EXPECT_EQ(full.failure, std::optional<std::string>("Disk full")) << seed << " filled at " << limit;
      EXPECT_TRUE(full.allClosed) << seed << " filled at " << limit;
    }
  }
}

}  // namespace
}  // namespace map2dmf
