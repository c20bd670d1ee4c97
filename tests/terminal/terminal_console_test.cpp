#include "terminal/terminal_console.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "terminal/picture_cells.h"
#include "terminal/terminal_glyphs.h"

namespace map2dmf {
namespace {

TEST(TerminalGlyphs, PcCharacterSetShowsNoControlCharacters) {
  const std::array<std::pair<std::uint8_t, char32_t>, 12> known{{
      {0x00, U' '},
      {0x01, U'\u263A'},
      {0x07, U'\u2022'},
      {0x1B, U'\u2190'},
      {0x41, U'A'},
      {0x7F, U'\u2302'},
      {0x80, U'\u00C7'},
      {0xB3, U'\u2502'},
      {0xC9, U'\u2554'},
      {0xDB, U'\u2588'},
      {0xE1, U'\u00DF'},
      {0xFF, U' '},
  }};
  for (const auto& [byte, glyph] : known) EXPECT_EQ(Cp437ToUnicode(byte), glyph) << int{byte};

  std::set<char32_t> seen;
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "byte " << byte << " is sent raw";
    if (byte == 0 || byte == 0x20 || byte == 0xFF) continue;
    EXPECT_TRUE(seen.insert(glyph).second) << "byte " << byte << " shares its glyph";
    EXPECT_EQ(UnicodeToCp437(glyph), byte);
  }
  EXPECT_EQ(UnicodeToCp437(U'\u4E00'), std::nullopt);
}

TEST(TerminalColours, PcPaletteAndItsNearestTerminalColours) {
  EXPECT_EQ(PcColourRgb(6), (Rgb{0xAA, 0x55, 0x00}));  // brown, not dark yellow
  EXPECT_EQ(PcColourRgb(14), (Rgb{0xFF, 0xFF, 0x55}));
  const std::array<std::pair<int, int>, 7> nearest{
      {{0, 16}, {6, 130}, {7, 248}, {8, 240}, {12, 203}, {14, 227}, {15, 231}}};
  for (const auto& [pc, xterm] : nearest) EXPECT_EQ(NearestXterm256(PcColourRgb(pc)), xterm) << pc;
  const std::array<std::pair<int, int>, 6> ansi{{{1, 4}, {3, 6}, {4, 1}, {6, 3}, {9, 12}, {14, 11}}};
  for (const auto& [pc, terminal] : ansi) EXPECT_EQ(AnsiColourOf(pc), terminal) << pc;
}

TEST(TerminalKeys, TerminalKeysInThePcForm) {
  struct Case {
    std::uint32_t value;
    bool keyCode;
    std::string key;
  };
  auto ext = [](int scan) { return std::string{'\0', static_cast<char>(scan)}; };
  const Case cases[] = {
      {KEY_UP, true, ext(72)},    {KEY_DOWN, true, ext(80)},
      {KEY_LEFT, true, ext(75)},  {KEY_RIGHT, true, ext(77)},
      {KEY_HOME, true, ext(71)},  {KEY_END, true, ext(79)},
      {KEY_PPAGE, true, ext(73)}, {KEY_NPAGE, true, ext(81)},
      {KEY_IC, true, ext(82)},    {KEY_DC, true, ext(83)},
      {KEY_F(1), true, ext(59)},  {KEY_F(10), true, ext(68)},
      {KEY_ENTER, true, "\r"},    {KEY_BACKSPACE, true, "\b"},
      {KEY_MOUSE, true, ""},      {'\n', false, "\r"},
      {'\r', false, "\r"},        {127, false, "\b"},
      {8, false, "\b"},           {'a', false, "a"},
      {27, false, "\x1b"},        {0, false, ""},
      {0xE9, false, "\x82"},      {0x4E00, false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PcKeyFromTerminal(c.value, c.keyCode), c.key) << c.value;
}

// --- the graphics screen as cells ---------------------------------------------

ScreenModel Picture() {
  ScreenModel screen;
  screen.setTextSize(43);
  screen.selectGraphicsMode();
  return screen;
}

std::array<int, 16> CellColours(const ScreenModel& screen, int row, int column) {
  std::array<int, 16> counts{};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) ++counts[screen.pixel(column * 8 + x, row * 8 + y)];
  }
  return counts;
}

// Every cell with more than one colour shows two of its own colours and a
// shape that is not plain, whatever the drawing.
void ExpectFaithfulCells(const ScreenModel& screen, const std::vector<TerminalCell>& cells) {
  ASSERT_EQ(cells.size(), 80u * 43u);
  for (int row = 0; row < 43; ++row) {
    for (int column = 0; column < 80; ++column) {
      const TerminalCell& cell = cells[static_cast<std::size_t>(row * 80 + column)];
      const std::array<int, 16> counts = CellColours(screen, row, column);
      int colours = 0;
      for (int count : counts) colours += count > 0 ? 1 : 0;
      if (colours == 1) {
        EXPECT_EQ(cell.foreground, cell.background);
        EXPECT_EQ(counts[cell.background], 64);
        continue;
      }
      SCOPED_TRACE("cell " + std::to_string(row) + "," + std::to_string(column));
      EXPECT_NE(cell.glyph, U' ');
      EXPECT_NE(cell.glyph, U'\u2588');
      EXPECT_NE(cell.foreground, cell.background);
      EXPECT_GT(counts[cell.foreground], 0);
      EXPECT_GT(counts[cell.background], 0);
    }
  }
}

TEST(TerminalPicture, ThinLinesKeepTheirColoursAndNeverVanish) {
  ScreenModel screen = Picture();
  screen.plotPoint(0, 20, 14);
  screen.lineTo(639, 20, 14);  // one pixel row through text row 3
  screen.plotPoint(100, 0, 6);
  screen.lineTo(100, 349, 6);   // one pixel column, brown
  screen.plotPoint(3, 300, 5);  // a lone pixel
  screen.plotPoint(0, 0, 11);
  screen.lineTo(639, 349, 11);
  screen.plotPoint(0, 346, 12);  // below the rows the terminal shows
  PictureCells picture;
  const std::vector<TerminalCell>& cells = picture.convert(screen);
  ExpectFaithfulCells(screen, cells);
  EXPECT_EQ(cells[2 * 80 + 40], (TerminalCell{U'\u2500', 14, 0}));
  EXPECT_EQ(cells[30 * 80 + 12], (TerminalCell{U'\u2502', 6, 0}));
  EXPECT_EQ(cells[37 * 80 + 0].foreground, 5);
}

TEST(TerminalPicture, CrowdedCellsTakeTheirOwnColours) {
  ScreenModel screen = Picture();
  // A dense tangle of lines in many colours, from a fixed sequence.
  std::uint32_t state = 12345;
  auto next = [&](std::uint32_t range) {
    state = state * 1103515245u + 12345u;
    return static_cast<std::int16_t>((state >> 16) % range);
  };
  screen.plotPoint(next(640), next(344), 1);
  for (int line = 0; line < 400; ++line) screen.lineTo(next(640), next(344), next(16));
  PictureCells picture;
  ExpectFaithfulCells(screen, picture.convert(screen));
  screen.clearScreen();
  const std::vector<TerminalCell>& blank = picture.convert(screen);
  for (const TerminalCell& cell : blank) EXPECT_EQ(cell, (TerminalCell{U' ', 0, 0}));
}

}  // namespace
}  // namespace map2dmf
