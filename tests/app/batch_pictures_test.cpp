// The batch front end's pictures, its coverage lines and the names it
// refuses, run as the real executable.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/batch_workspace.h"
#include "common/grid_units.h"
#include "console/screen_model.h"
#include "convert/map_conversion.h"
#include "mapbuild/map_builder.h"
#include "platform/fixed_clock.h"
#include "platform/memory_file_system.h"
#include "support/decoded_png.h"
#include "support/test_files.h"

namespace map2dmf {
namespace {

namespace fs = std::filesystem;

// At 49 N, 125 W (five bands of three columns, band 1 from x 1,980,000 to
// 2,195,205): a polyline of colour 3 across tiles aa and ab, one of colour
// 0 in ba, a counted label in aa and a short label in ec.
MapBuilder HarbourMap() {
  MapBuilder map;
  map.mapName("Harbour").edges(1'980'000, 2'195'205, 1'476'000, 1'656'000);
  map.polyline(3, {{2'000'000, 1'480'000}, {2'040'000, 1'500'000}, {2'060'000, 1'505'000}, {2'070'000, 1'510'000}})
      .polyline(0x10, {{2'000'000, 1'520'000}, {2'010'000, 1'530'000}})
      .label(1'998'000, 1'494'000, 12, "PORT")
      .shortLabel(2'150'000, 1'640'000, "SEAVIEW");
  return map;
}

class BatchPicturesTest : public BatchWorkspace {
 protected:
  void SetUp() override {
    BatchWorkspace::SetUp();
    fs::create_directory(root_ / "png");
  }

  void addMap(const std::string& name, const MapBuilder& map) { WriteFile(root_ / "maps" / name, map.bytes()); }
};

// The screen model's pixels at every key wait on the graphics screen (each
// tile's status line), from a conversion that answers every wait with a
// key, as an operator would.
std::vector<std::vector<std::uint8_t>> ScreensAtTheStatusLines(const MapBuilder& map) {
  MemoryFileSystem files;
  files.addFile("MAPHARB.MAP", map.bytes());
  ScreenModel screen;
  std::vector<std::vector<std::uint8_t>> screens;
  screen.setKeySource([&] {
    if (screen.mode() == ScreenMode::kGraphics) screens.emplace_back(screen.pixels().begin(), screen.pixels().end());
    screen.pushKey("\r");
  });
  FixedClock clock({}, {});
  PenCarry pen;
  ConvertMap("MAPHARB .MAP", screen, files, clock, pen);
  return screens;
}

TEST_F(BatchPicturesTest, EveryTilesPictureIsItsPreviewAtTheStatusLinePixelForPixel) {
  addMap("mapharb.map", HarbourMap());
  const Outcome outcome = run("-o out --png png maps/mapharb.map");
  ASSERT_EQ(outcome.status, 0) << outcome.err;

  const std::vector<std::vector<std::uint8_t>> screens = ScreensAtTheStatusLines(HarbourMap());
  ASSERT_EQ(screens.size(), 15u);
  std::vector<std::string> expectedNames{"HARB-MAP.PNG"};
  for (const char band : std::string("ABCDE")) {
    for (const char column : std::string("ABC")) expectedNames.push_back(std::string("HARB") + band + column + ".PNG");
  }
  std::sort(expectedNames.begin(), expectedNames.end());
  ASSERT_EQ(FileNamesIn(root_ / "png"), expectedNames);

  std::size_t tile = 0;
  for (const char band : std::string("ABCDE")) {
    for (const char column : std::string("ABC")) {
      const std::string name = std::string("HARB") + band + column + ".PNG";
      const DecodedPng png = DecodePng(ReadFile(root_ / "png" / name));
      ASSERT_TRUE(png.decoded) << name << ": " << png.message;
      ASSERT_EQ(png.width, kScreenWidth) << name;
      ASSERT_EQ(png.height, kScreenHeight) << name;
      EXPECT_TRUE(png.paletted) << name;
      const std::vector<std::uint8_t>& screen = screens[tile++];
      int wrong = 0;
      for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
          wrong += png.at(x, y) == PcColourRgb(screen[static_cast<std::size_t>(y * kScreenWidth + x)]) ? 0 : 1;
        }
      }
      EXPECT_EQ(wrong, 0) << name;
    }
  }
  // The screens compared hold something: tile aa's status line on pixel
  // rows 336 to 343, in colour 15.
  EXPECT_NE(std::count(screens[0].begin() + 336 * kScreenWidth, screens[0].begin() + 344 * kScreenWidth, 15), 0);

  const DecodedPng overview = DecodePng(ReadFile(root_ / "png" / "HARB-MAP.PNG"));
  ASSERT_TRUE(overview.decoded) << overview.message;
  EXPECT_EQ(overview.width, 960);
  EXPECT_EQ(overview.height, 720);
  EXPECT_NE(outcome.out.find("  pictures: 15 tiles and HARB-MAP.PNG in png\n"), std::string::npos) << outcome.out;

  // Pictures or not, the tiles and the log are the same.
  fs::create_directory(root_ / "plain");
  ASSERT_EQ(run("-o plain maps/mapharb.map").status, 0);
  for (const std::string& name : FileNamesIn(root_ / "plain")) {
    if (name.ends_with(".LOG")) continue;
    EXPECT_EQ(ReadFile(root_ / "out" / name), ReadFile(root_ / "plain" / name)) << name;
  }
}

TEST_F(BatchPicturesTest, TheSummarySaysWhatTheTilesTakeAndWarnsOfWhatTheyDoNot) {
  addMap("mapharb.map", HarbourMap());
  MapBuilder beyond = HarbourMap();
  // Far east of the grid, and south of it.
  beyond.polyline(5, {{2'400'000, 1'500'000}, {2'410'000, 1'500'000}, {2'000'000, 1'700'000}})
      .shortLabel(2'000'000, 1'700'000, "SOUTH");
  addMap("mapfar.map", beyond);
  const Outcome outcome = run("-o out maps/mapharb.map maps/mapfar.map");
  ASSERT_EQ(outcome.status, 0) << outcome.err;

  const std::string tiles = "the tiles cover 49 N to 44 N, 125 W to 119.0221 W, ";
  EXPECT_NE(outcome.out.find("\n  in the tiles: 6 of 6 point records (100 %), 2 of 2 labels (100 %); " + tiles),
            std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("\n  in the tiles: 6 of 9 point records (66.7 %), 2 of 3 labels (66.7 %); " + tiles),
            std::string::npos)
      << outcome.out;
  const std::string warning =
      "map2dmf-batch: maps/mapfar.map: warning: the map reaches beyond its tiles: 3 of 9 point records (33.3 %) "
      "and 1 of 3 labels (33.3 %) lie in no tile (the tiles cover 49 N to 44 N, 125 W to 119.0221 W)\n";
  EXPECT_NE(outcome.err.find(warning), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.err.find("mapharb.map: warning"), std::string::npos) << outcome.err;
}

// The picker never offers these, so the batch front end takes none of them
// and converts nothing of the run.
TEST_F(BatchPicturesTest, NamesThePickerWouldNotOfferAreRefusedBeforeAnythingIsConverted) {
  addMap("mapharb.map", HarbourMap());
  for (const std::string name : {"stopx.map", "STOP.MAP", "Stopover.map", "notes.txt", "mapharb.map.bak", "mapdata"}) {
    addMap(name, HarbourMap());
    for (const std::string options : {"", "--any-name "}) {
      const Outcome outcome = run("-o out " + options + "maps/mapharb.map maps/" + name);
      const bool stop = name.starts_with("stop") || name.starts_with("STOP") || name.starts_with("Stop");
      if (!stop && !options.empty()) {
        EXPECT_EQ(outcome.status, 0) << name << ": " << outcome.err;
        continue;
      }
      EXPECT_EQ(outcome.status, 2) << options << name;
      EXPECT_NE(outcome.err.find(stop ? "begins with STOP" : "not a map file name"), std::string::npos) << outcome.err;
      EXPECT_TRUE(FileNamesIn(root_ / "out").empty()) << options << name;
    }
    fs::remove(root_ / "maps" / name);
    for (const auto& entry : fs::directory_iterator(root_ / "out")) fs::remove(entry.path());
  }
  // With --any-name a text file converts under its own base name.
  addMap("notes.txt", HarbourMap());
  ASSERT_EQ(run("-o out --any-name maps/notes.txt").status, 0);
  EXPECT_TRUE(fs::exists(root_ / "out" / "ESAA.DMF"));
}

}  // namespace
}  // namespace map2dmf
