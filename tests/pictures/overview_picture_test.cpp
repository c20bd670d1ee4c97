#include "pictures/overview_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>

#include "common/grid_units.h"
#include "console/pc_font.h"
#include "mapbuild/map_builder.h"
#include "pictures/coverage_text.h"
#include "pictures/png_writer.h"
#include "platform/memory_file_system.h"
#include "support/decoded_png.h"

namespace map2dmf {
namespace {

// The grid's worked example at 49 N, 125 W: five bands of three columns,
// band 1 from x 1,980,000 to 2,195,205, tile aa to 2,051,735 and y
// 1,512,000.
constexpr std::int32_t kWest = 1'980'000;
constexpr std::int32_t kNorth = 1'476'000;

// A: colour 3, down the middle of tile aa.
// B: colour 9, from inside aa eastward out of band 1's last column: in no
//    tile at its east end, so dimmed, and crossing A.
// C: colour 0, in tile bb: drawn as 14.
// D: colour 12, in tile ba: never written, so dimmed.
// A counted label in aa, one east of the grid, a short label in cb.
MapBuilder Fixture() {
  MapBuilder map;
  map.mapName("Test Harbour").edges(kWest, 2'195'205, kNorth, 1'656'000);
  map.polyline(3, {{2'020'000, 1'480'000}, {2'020'000, 1'505'000}})
      .polyline(9, {{2'010'000, 1'495'000}, {2'300'000, 1'495'000}})
      .polyline(0x10, {{2'060'000, 1'530'000}, {2'100'000, 1'530'000}})
      .polyline(12, {{1'990'000, 1'540'000}, {2'030'000, 1'540'000}})
      .label(2'000'000, 1'500'000, 1, "IN")
      .label(2'300'000, 1'600'000, 2, "OUT")
      .shortLabel(2'090'000, 1'560'000, "SHORT");
  return map;
}

struct Drawn {
  SourceHeader header;
  MapCoverage coverage;
  OverviewLayout layout;
  IndexedImage image{1, 1, {Rgb{}}};

  std::uint8_t at(std::int32_t x, std::int32_t y) const { return image.at(layout.pixelX(x), layout.pixelY(y)); }
};

Drawn Draw(const MapBuilder& map) {
  MemoryFileSystem files;
  files.addFile("MAPTEST.MAP", map.bytes());
  SourceMapReader reader(files);
  reader.Open("MAPTEST.MAP");
  Drawn drawn;
  drawn.header = reader.ReadHeader();
  drawn.coverage = MapCoverage::Measure(reader, drawn.header);
  drawn.layout = OverviewPicture::LayoutFor(drawn.header, drawn.coverage);
  drawn.image = OverviewPicture::Draw(reader, drawn.header, "TEST", drawn.coverage);
  return drawn;
}

constexpr std::uint8_t Dimmed(int colour) { return static_cast<std::uint8_t>(OverviewPicture::kDimmed + colour); }

TEST(OverviewPicture, DrawsTheMapInItsColoursAndDimsWhatNoTileTakes) {
  const Drawn drawn = Draw(Fixture());
  ASSERT_EQ(drawn.image.width(), OverviewPicture::kWidth);
  ASSERT_EQ(drawn.image.height(), OverviewPicture::kHeight);

  EXPECT_EQ(drawn.at(2'020'000, 1'490'000), 3);           // A
  EXPECT_EQ(drawn.at(2'020'000, 1'495'000), 3);           // where dimmed B crosses A
  EXPECT_EQ(drawn.at(2'250'000, 1'495'000), Dimmed(9));   // B, east of the grid
  EXPECT_EQ(drawn.at(2'080'000, 1'530'000), 14);          // C
  EXPECT_EQ(drawn.at(2'010'000, 1'540'000), Dimmed(12));  // D
  EXPECT_EQ(drawn.at(2'000'000, 1'500'000), 15);          // the label in aa
  EXPECT_EQ(drawn.at(2'300'000, 1'600'000), Dimmed(15));  // the label east of the grid
  EXPECT_EQ(drawn.at(2'090'000, 1'560'000), 5);           // the short label
  EXPECT_EQ(drawn.at(2'150'000, 1'650'000), 0);           // nothing there

  // The palette: the PC's colours, then each dimmed, darker but not black.
  const std::vector<Rgb>& palette = drawn.image.palette();
  ASSERT_GT(palette.size(), OverviewPicture::kGrid);
  for (int colour = 1; colour < 16; ++colour) {
    const Rgb bright = palette[static_cast<std::size_t>(colour)];
    const Rgb dim = palette[Dimmed(colour)];
    EXPECT_EQ(bright, PcColourRgb(colour));
    EXPECT_LT(dim.red + dim.green + dim.blue, bright.red + bright.green + bright.blue) << colour;
    EXPECT_GT(dim.red + dim.green + dim.blue, 0) << colour;
  }
}

TEST(OverviewPicture, LaysTheGridWithTheTilesNamesAndALegend) {
  const Drawn drawn = Draw(Fixture());
  // Tile aa's west edge halfway down, and its south edge (ba's north).
  EXPECT_EQ(drawn.at(kWest, 1'494'000), OverviewPicture::kGrid);
  EXPECT_EQ(drawn.at(2'040'000, 1'512'000), OverviewPicture::kGrid);

  // "TESTAA" just inside the tile's north-west corner.
  const int left = drawn.layout.pixelX(kWest) + 3;
  const int top = drawn.layout.pixelY(kNorth) + 3;
  const std::string name = "TESTAA";
  int glyphPixels = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const PcGlyph& glyph = PcFont::Glyph(static_cast<std::uint8_t>(name[i]));
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        if (!((glyph[static_cast<std::size_t>(row)] >> (7 - column)) & 1)) continue;
        ++glyphPixels;
        EXPECT_EQ(drawn.image.at(left + static_cast<int>(i) * 8 + column, top + row), OverviewPicture::kTileName);
      }
    }
  }
  EXPECT_GT(glyphPixels, 100);

  // The legend: the map's name, its corners, and the shares: all 8 point
  // records (B's east end lies in no tile, but tile aa writes it with B's
  // first point), 2 of 3 labels.
  const std::string legend = OverviewPicture::LegendText(drawn.header, drawn.coverage);
  EXPECT_EQ(legend, "Test Harbour  NW 49 N 125 W  SE 44 N 119.0221 W  in tiles: points 100 %, labels 66.7 %");
  const int legendTop = OverviewPicture::kMapHeight;
  EXPECT_EQ(drawn.image.at(OverviewPicture::kWidth - 1, legendTop), OverviewPicture::kLegendBackground);
  // The legend's first glyph, from 4 pixels in and 4 down.
  const PcGlyph& first = PcFont::Glyph('T');
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) {
      const bool set = (first[static_cast<std::size_t>(row)] >> (7 - column)) & 1;
      EXPECT_EQ(drawn.image.at(4 + column, legendTop + 4 + row),
                set ? OverviewPicture::kLegendText : OverviewPicture::kLegendBackground);
    }
  }
}

TEST(OverviewPicture, FitsTheMapAndItsTilesKeepingTheirShape) {
  // A map reaching far east of its grid: the picture holds both.
  MapBuilder map;
  map.edges(kWest, 2'700'000, kNorth, 1'656'000).polyline(3, {{2'000'000, 1'480'000}, {2'700'000, 1'480'000}});
  const Drawn drawn = Draw(map);
  const UnitBox shown = OverviewPicture::ShownBox(drawn.header, drawn.coverage);
  EXPECT_EQ(shown.west, kWest);
  EXPECT_EQ(shown.east, 2'700'000);
  EXPECT_EQ(shown.north, kNorth);
  EXPECT_EQ(shown.south, 1'656'000);

  const OverviewLayout& layout = drawn.layout;
  const double left = layout.toX(shown.west);
  const double right = layout.toX(shown.east);
  const double top = layout.toY(shown.north);
  const double bottom = layout.toY(shown.south);
  // Inside the map's part of the picture, with a margin, centred, and
  // filling it across (the wider side).
  EXPECT_GT(left, 0);
  EXPECT_LT(right, OverviewPicture::kWidth);
  EXPECT_GT(top, 0);
  EXPECT_LT(bottom, OverviewPicture::kMapHeight);
  EXPECT_NEAR(left + right, OverviewPicture::kWidth, 1e-9);
  EXPECT_NEAR(top + bottom, OverviewPicture::kMapHeight, 1e-9);
  EXPECT_GT(right - left, 0.9 * OverviewPicture::kWidth);
  // A degree of longitude is the cosine of the middle latitude (46.5 N)
  // of a degree of latitude.
  const double perUnitX = (right - left) / static_cast<double>(shown.east - shown.west);
  const double perUnitY = (bottom - top) / static_cast<double>(shown.south - shown.north);
  EXPECT_NEAR(perUnitX / perUnitY, std::cos(46.5 * std::acos(-1.0) / 180.0), 1e-9);
}

// The picture as a viewer sees it: written to PNG and decoded again.
DecodedPng AsSeen(const IndexedImage& image) {
  const std::vector<std::uint8_t> bytes = EncodePng(image);
  DecodedPng decoded = DecodePng(std::string(bytes.begin(), bytes.end()));
  EXPECT_TRUE(decoded.decoded) << decoded.message;
  return decoded;
}

int Distance(const Rgb& a, const Rgb& b) {
  return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
}

// Whether the glyphs of text stand at (left, top) in colour, every set
// pixel of them.
bool ShowsText(const DecodedPng& png, int left, int top, const std::string& text, const Rgb& colour) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const PcGlyph& glyph = PcFont::Glyph(static_cast<std::uint8_t>(text[i]));
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        if (!((glyph[static_cast<std::size_t>(row)] >> (7 - column)) & 1)) continue;
        if (png.at(left + static_cast<int>(i) * 8 + column, top + row) != colour) return false;
      }
    }
  }
  return true;
}

// Whether some pixel of the row band [top, top + height) has colour.
bool RowsHold(const DecodedPng& png, int top, int height, const Rgb& colour) {
  for (int y = top; y < top + height; ++y) {
    for (int x = 0; x < png.width; ++x) {
      if (png.at(x, y) == colour) return true;
    }
  }
  return false;
}

TEST(OverviewPicture, AsSeenTheGridKeyAndLabelsStandApart) {
  const Drawn drawn = Draw(Fixture());
  const DecodedPng png = AsSeen(drawn.image);
  const std::vector<Rgb>& palette = drawn.image.palette();
  const Rgb grid = palette[OverviewPicture::kGrid];
  // The grid's colour is far from every colour a record is drawn in,
  // bright or dimmed, and stands on the tile's west edge.
  for (int colour = 0; colour < OverviewPicture::kGrid; ++colour) {
    EXPECT_GE(Distance(grid, palette[static_cast<std::size_t>(colour)]), 120) << colour;
  }
  EXPECT_EQ(png.at(drawn.layout.pixelX(kWest), drawn.layout.pixelY(1'494'000)), grid);

  // The labels' texts beside their marks, bright in the tiles.
  EXPECT_TRUE(
      ShowsText(png, drawn.layout.pixelX(2'000'000) + 3, drawn.layout.pixelY(1'500'000) - 4, "IN", PcColourRgb(15)));
  EXPECT_TRUE(
      ShowsText(png, drawn.layout.pixelX(2'090'000) + 3, drawn.layout.pixelY(1'560'000) - 4, "SHORT", PcColourRgb(5)));

  // The key's row: a swatch of each colour present (3, 9, 14 for C's 0, 5,
  // 15), the dimmed one and the grid's; no swatch of a colour absent.
  const int keyTop = OverviewPicture::kMapHeight + 16;
  for (const int colour : {3, 5, 9, 14, 15}) EXPECT_TRUE(RowsHold(png, keyTop, 10, PcColourRgb(colour))) << colour;
  EXPECT_TRUE(RowsHold(png, keyTop, 10, palette[OverviewPicture::kDimmed + 15]));
  EXPECT_TRUE(RowsHold(png, keyTop, 10, grid));
  EXPECT_FALSE(RowsHold(png, keyTop, 10, PcColourRgb(2)));
  EXPECT_TRUE(ShowsText(png, 4, keyTop + 1, "key:", PcColourRgb(OverviewPicture::kLegendText)));
}

TEST(OverviewPicture, NoNumberOfTheLegendTakesAnExponent) {
  // The west edge 0.010025 degrees west of Greenwich as the header's
  // float holds it, the free form's 1.002502E-02; the east edge .989975 E.
  MapBuilder map;
  map.edges(6'479'639, 6'479'639 + kMapUnitsPerDegree, kNorth, 1'656'000)
      .polyline(3, {{6'479'700, 1'480'000}, {6'480'000, 1'480'000}});
  const Drawn drawn = Draw(map);
  const std::regex exponent("[0-9][ED][-+]?[0-9]");
  const std::string legend = OverviewPicture::LegendText(drawn.header, drawn.coverage);
  EXPECT_FALSE(std::regex_search(legend, exponent)) << legend;
  EXPECT_NE(legend.find("NW 49 N 0.010025 W  SE 44 N 0.989975 E"), std::string::npos) << legend;
  EXPECT_FALSE(std::regex_search(GridExtentText(drawn.coverage.grid), exponent));
}

TEST(OverviewPicture, TheWholeMapShowsEveryWrittenMapsGridAndName) {
  // Two grids, the second five degrees south of the first; a line in each
  // and one south of both.
  MapBuilder map;
  map.mapName("Whole").edges(kWest, 2'195'205, kNorth, 1'476'000 + 11 * kMapUnitsPerDegree);
  map.polyline(3, {{2'020'000, 1'480'000}, {2'020'000, 1'505'000}})
      .polyline(9, {{2'020'000, 1'480'000 + 180'000}, {2'020'000, 1'505'000 + 180'000}})
      .polyline(4, {{2'020'000, 1'480'000 + 370'000}, {2'020'000, 1'505'000 + 370'000}})
      .label(2'000'000, 1'500'000 + 180'000, 1, "SOUTH");
  MemoryFileSystem files;
  files.addFile("MAPTEST.MAP", map.bytes());
  SourceMapReader reader(files);
  reader.Open("MAPTEST.MAP");
  const SourceHeader header = reader.ReadHeader();
  SourceHeader second = header;
  second.northY += 180'000;
  const std::vector<OverviewGrid> grids{{"WHOLE000", TilesOf(header, "LE000")}, {"WHOLE001", TilesOf(second, "LE001")}};
  const IndexedImage image = OverviewPicture::DrawWhole(reader, header, "WHOLE", grids, {});
  const DecodedPng png = AsSeen(image);

  UnitBox shown;
  shown.add(2'020'000, 1'505'000 + 370'000);
  for (const OverviewGrid& grid : grids) {
    for (const Tile& tile : grid.tiles) {
      shown.add(tile.left, tile.top);
      shown.add(tile.right, tile.bottom);
    }
  }
  const OverviewLayout layout = OverviewLayout::Fit(shown, OverviewPicture::kWidth, OverviewPicture::kMapHeight);
  const auto at = [&](std::int32_t x, std::int32_t y) { return png.at(layout.pixelX(x), layout.pixelY(y)); };
  EXPECT_EQ(at(2'020'000, 1'490'000), PcColourRgb(3));
  EXPECT_EQ(at(2'020'000, 1'490'000 + 180'000), PcColourRgb(9));
  EXPECT_EQ(at(2'020'000, 1'490'000 + 370'000), image.palette()[OverviewPicture::kDimmed + 4]);
  const Rgb grid = image.palette()[OverviewPicture::kGrid];
  for (const OverviewGrid& written : grids) {
    const Tile& corner = written.tiles.front();
    EXPECT_TRUE(ShowsText(png, layout.pixelX(corner.left) + 3, layout.pixelY(corner.top) + 3, written.name, grid))
        << written.name;
  }
  EXPECT_TRUE(
      ShowsText(png, layout.pixelX(2'000'000) + 3, layout.pixelY(1'500'000 + 180'000) - 4, "SOUTH", PcColourRgb(15)));
  // The lines' six points, four in the grids; the one label in them.
  EXPECT_TRUE(ShowsText(png, 4, OverviewPicture::kMapHeight + 4,
                        "WHOLE: 2 maps, in their tiles: points 66.7 %, labels 100 %",
                        PcColourRgb(OverviewPicture::kLegendText)));
}

TEST(CoverageText, DegreesAsPeopleReadThem) {
  EXPECT_EQ(LatitudeText(40.0f), "40 N");
  EXPECT_EQ(LatitudeText(-33.5f), "33.5 S");
  EXPECT_EQ(LongitudeText(119.02209f), "119.0221 W");
  EXPECT_EQ(LongitudeText(-4.5f), "4.5 E");
  EXPECT_EQ(LongitudeText(1.002502E-02f), "0.010025 W");
  EXPECT_EQ(OverviewPicture::FileNameFor("bay"), "BAY-MAP.PNG");
}

}  // namespace
}  // namespace map2dmf
