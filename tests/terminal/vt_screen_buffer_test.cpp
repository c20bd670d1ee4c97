#include "terminal/vt_screen_buffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "terminal/cell_painter.h"
#include "terminal/vt_terminal_port.h"

namespace map2dmf {
namespace {

// A port with the standard VT strings and 24-bit colour, as the Windows
// console has them: the painter only needs its strings.
class VtPort : public VtTerminalPort {
 public:
  void restore() override {}
  bool canAsk() const override { return false; }
  std::string_view questions() const override { return ""; }
  bool showsInOneColumn(char32_t) const override { return true; }
  TerminalSize size() const override { return {}; }
  void write(std::string_view) override {}
  Input read(std::string&, std::chrono::milliseconds) override { return Input::kNothing; }

 private:
};

// Whatever the painter sends, frame after frame, the console's cells come
// out as the grid asked for (but the bottom right cell, which the painter
// leaves alone where writing it would scroll), a character outside the
// basic plane as '?'.
TEST(VtScreenBuffer, ShowsWhatThePainterPaints) {
  constexpr int kRows = 6;
  constexpr int kColumns = 9;
  const VtPort port;
  CellPainter painter(port);
  VtScreenBuffer buffer;
  buffer.resize(kRows, kColumns);
  std::mt19937 random(7);
  const std::u32string glyphs = U" A\u2588\u2580\u2502\u00E9\U0001F600";
  std::vector<TerminalCell> cells(kRows * kColumns);
  for (int frame = 0; frame < 20; ++frame) {
    for (TerminalCell& cell : cells) {
      if (frame > 0 && random() % 3 != 0) continue;  // a few cells change at a time
      cell = {glyphs[random() % glyphs.size()], static_cast<std::uint8_t>(random() % 16),
              static_cast<std::uint8_t>(random() % 16)};
    }
    std::string bytes;
    painter.paint(cells, kRows, kColumns, frame % 2 == 0, bytes);
    buffer.feed(bytes);
    for (int at = 0; at + 1 < kRows * kColumns; ++at) {
      const TerminalCell& wanted = cells[static_cast<std::size_t>(at)];
      const ConsoleCell& shown = buffer.cells()[static_cast<std::size_t>(at)];
      const char16_t glyph = wanted.glyph < 0x10000 ? static_cast<char16_t>(wanted.glyph) : u'?';
      const ConsoleCell asked{glyph, static_cast<std::uint16_t>(wanted.foreground + 16 * wanted.background)};
      // An upper half block may go out as a lower one in the colours swapped.
      const ConsoleCell complement{u'\u2584', static_cast<std::uint16_t>(wanted.background + 16 * wanted.foreground)};
      EXPECT_TRUE(shown == asked || (glyph == u'\u2580' && shown == complement)) << "frame " << frame << " cell " << at;
    }
  }
}

TEST(VtScreenBuffer, SequencesItKnowsAndSkipsTheRest) {
  VtScreenBuffer buffer;
  buffer.resize(3, 4);
  ASSERT_TRUE(buffer.takeChangedRows());
  buffer.feed("\x1b[2;3H\x1b[0;38;2;170;85;0;48;2;0;0;170mAB");  // brown on blue, wrapping
  buffer.feed("\x1bPq#0;2;0;0;0~~\x1b\\\x1b_Ga=d\x1b\\\x1b[38;2;1;2;3mC\xE2\x94\x82\x1b[?25l");
  EXPECT_EQ(buffer.cells()[6], (ConsoleCell{u'A', 0x16}));
  EXPECT_EQ(buffer.cells()[7], (ConsoleCell{u'B', 0x16}));
  EXPECT_EQ(buffer.cells()[8], (ConsoleCell{u'C', 0x16}));  // a colour not the PC's changes nothing
  EXPECT_EQ(buffer.cells()[9], (ConsoleCell{u'\u2502', 0x16}));
  EXPECT_FALSE(buffer.cursorVisible());
  EXPECT_EQ(buffer.takeChangedRows(), (std::pair<int, int>{1, 2}));
  EXPECT_EQ(buffer.takeChangedRows(), std::nullopt);
  buffer.feed("\x1b[0m\x1b[H\x1b[2J");
  EXPECT_EQ(buffer.cells()[9], (ConsoleCell{u' ', 7}));
  EXPECT_EQ(buffer.cursorRow(), 0);
  EXPECT_EQ(buffer.cursorColumn(), 0);
}

}  // namespace
}  // namespace map2dmf
