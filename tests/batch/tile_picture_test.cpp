#include "pictures/tile_picture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/grid_units.h"
#include "console/null_console.h"
#include "console/pc_font.h"
#include "convert/map_conversion.h"
#include "mapbuild/map_builder.h"
#include "pictures/picture_console.h"
#include "platform/fixed_clock.h"
#include "platform/memory_file_system.h"

namespace map2dmf {
namespace {

// The grid's worked example at 49 N, 125 W. In tile aa a polyline of
// colour 3 from (dx, dy) = (20000, 4000) to (30000, 14000), which the
// preview draws from pixel (177, 39) to (265, 136), and a label at
// 124.5 W, 48.5 N, marked at (159, 175) in colour 15.
MapBuilder WashMap() {
  MapBuilder map;
  map.edges(1'980'000, 2'195'205, 1'476'000, 1'656'000)
      .polyline(3, {{2'000'000, 1'480'000}, {2'010'000, 1'490'000}})
      .label(1'998'000, 1'494'000, 12, "PORT");
  return map;
}

// Each tile's picture, taken when the tile has ended.
struct PictureTaker : MapObserver {
  explicit PictureTaker(const PictureConsole& screen) : console(screen) {}
  void tileFinished(const Tile& tile, std::int32_t, std::int32_t) override {
    pictures.emplace(TilePictureName(tile), ScreenPicture(console.screen()));
  }
  const PictureConsole& console;
  std::map<std::string, IndexedImage> pictures;
};

TEST(TilePicture, IsThePreviewWithItsStatusLineInThePcPalette) {
  MemoryFileSystem files;
  files.addFile("MAPWASH.MAP", WashMap().bytes());
  PictureConsole console;
  FixedClock clock({}, {});
  PenCarry pen;
  PictureTaker taker(console);
  ConvertMap("MAPWASH .MAP", console, files, clock, pen, &taker);

  ASSERT_EQ(taker.pictures.size(), 15u);
  const IndexedImage& aa = taker.pictures.at("WASHAA.PNG");
  ASSERT_EQ(aa.width(), kScreenWidth);
  ASSERT_EQ(aa.height(), kScreenHeight);
  EXPECT_EQ(aa.palette(), std::vector<Rgb>(kPcPalette.begin(), kPcPalette.end()));
  EXPECT_EQ(aa.at(177, 39), 3);
  EXPECT_EQ(aa.at(265, 136), 3);
  EXPECT_EQ(aa.at(159, 175), 15);
  EXPECT_EQ(aa.at(400, 100), 0);
  // "File:WASHaa.dmf ..." on text row 43, pixel rows 336 to 343: each
  // cell's glyph in colour 15 on 0.
  const std::string status = "File:WASHaa.dmf 49 N 125 W    VUZAZ";
  for (std::size_t cell = 0; cell < status.size(); ++cell) {
    const PcGlyph& glyph = PcFont::Glyph(static_cast<std::uint8_t>(status[cell]));
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        const bool set = (glyph[static_cast<std::size_t>(row)] >> (7 - column)) & 1;
        ASSERT_EQ(aa.at(static_cast<int>(cell) * 8 + column, 336 + row), set ? 15 : 0) << status[cell];
      }
    }
  }
  // The next tile's picture is its own: cleared, then its status line.
  EXPECT_EQ(taker.pictures.at("WASHAB.PNG").at(177, 39), 0);
}

TEST(TilePicture, DrawingIntoTheScreenChangesNoByteOfTheFiles) {
  MemoryFileSystem drawn;
  MemoryFileSystem plain;
  for (MemoryFileSystem* files : {&drawn, &plain}) files->addFile("MAPWASH.MAP", WashMap().bytes());
  FixedClock clock({}, {});
  PictureConsole pictures;
  NullConsole nothing;
  PenCarry penDrawn;
  PenCarry penPlain;
  ConvertMap("MAPWASH .MAP", pictures, drawn, clock, penDrawn);
  ConvertMap("MAPWASH .MAP", nothing, plain, clock, penPlain);
  ASSERT_EQ(drawn.fileNames(), plain.fileNames());
  for (const std::string& name : plain.fileNames()) EXPECT_EQ(drawn.contents(name), plain.contents(name)) << name;
}

}  // namespace
}  // namespace map2dmf
