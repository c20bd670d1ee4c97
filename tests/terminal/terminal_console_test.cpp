#include "terminal/terminal_console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/grid_units.h"
#include "terminal/colour_sequences.h"
#include "terminal/key_decoder.h"
#include "terminal/picture_cells.h"
#include "terminal/picture_protocol.h"
#include "terminal/terminal_glyphs.h"
#include "terminal/worker_thread.h"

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
    // Neither control range may appear, 0x00 to 0x1F or 0x7F to 0x9F, since a terminal could act
    // on such a character instead of showing it.
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "byte " << byte << " is sent raw";
    // Three bytes show as a blank, 0, 0x20 and 0xFF, so the way back from a space cannot name all
    // of them; the other 253 must each have a glyph of their own.
    if (byte == 0 || byte == 0x20 || byte == 0xFF) continue;
    EXPECT_TRUE(seen.insert(glyph).second) << "byte " << byte << " shares its glyph";
    EXPECT_EQ(UnicodeToCp437(glyph), byte);
  }
  EXPECT_EQ(UnicodeToCp437(U'\u4E00'), std::nullopt);
}

TEST(TerminalColours, PcPaletteAndItsNearestTerminalColours) {
  EXPECT_EQ(PcColourRgb(6), (Rgb{0xAA, 0x55, 0x00}));  // brown, not dark yellow
  EXPECT_EQ(PcColourRgb(14), (Rgb{0xFF, 0xFF, 0x55}));
  // The nearest entry may lie in the colour cube or the grey ramp. Colour 6, AA5500, is closest to
  // cube levels 3, 1, 0: 16 + 36 * 3 + 6 * 1 = 130. Colour 7, AAAAAA, is closer to the grey 168 at
  // 232 + 16 = 248 than to the cube's 175.
  const std::array<std::pair<int, int>, 7> nearest{
      {{0, 16}, {6, 130}, {7, 248}, {8, 240}, {12, 203}, {14, 227}, {15, 231}}};
  for (const auto& [pc, xterm] : nearest) EXPECT_EQ(NearestXterm256(PcColourRgb(pc)), xterm) << pc;
  // PC numbers hold blue in bit 0 and red in bit 2, terminal numbers the reverse, so 1 and 4
  // change places, and so do 3 and 6. The bright bit stays, which takes 14 (8 + 6) to 11 (8 + 3).
  const std::array<std::pair<int, int>, 6> ansi{{{1, 4}, {3, 6}, {4, 1}, {6, 3}, {9, 12}, {14, 11}}};
  for (const auto& [pc, terminal] : ansi) EXPECT_EQ(AnsiColourOf(pc), terminal) << pc;
}

// --- keys ----------------------------------------------------------------------

struct Decoded {
  std::vector<std::string> keys;
  std::vector<TerminalReply> replies;
};

// Each element of reads is fed as one read, so a test can cut a sequence anywhere. Without flush,
// a sequence left unfinished stays in the decoder and gives no key.
Decoded Decode(const std::vector<std::string_view>& reads, bool flush = false) {
  Decoded decoded;
  KeyDecoder decoder([&](std::string key) { decoded.keys.push_back(std::move(key)); },
                     [&](const TerminalReply& reply) { decoded.replies.push_back(reply); });
  for (const std::string_view bytes : reads) decoder.feed(bytes);
  if (flush) decoder.flush();
  return decoded;
}

// A key without a character is two bytes, zero and the scan code: Up is 0, 72. The string is built
// from a list because a plain literal would end at the zero.
std::string Ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

TEST(TerminalKeys, SequencesAndCharactersBecomePcKeys) {
  struct Case {
    std::string_view bytes;
    std::vector<std::string> keys;
  };
  // Several spellings of one key must come out alike: ESC [ A, ESC O A and ESC [ 1;5 A are all Up.
  // The case with a zero byte gives its length, since a string_view made from a plain literal
  // would stop at the zero and be empty.
  const Case cases[] = {
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {Ext(72), Ext(80), Ext(77), Ext(75)}},
      {"\x1bOA\x1bOD", {Ext(72), Ext(75)}},  // application cursor keys
      {"\x1b[1;5A", {Ext(72)}},              // with a modifier
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {Ext(71), Ext(79), Ext(71), Ext(79), Ext(71), Ext(79)}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {Ext(82), Ext(83), Ext(73), Ext(81)}},
      {"\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[23~\x1b[24~", {Ext(59), Ext(62), Ext(63), Ext(68), Ext(133), Ext(134)}},
      {"\x1b[[A\x1b[[E", {Ext(59), Ext(63)}},  // the Linux console's F1, F5
      {"\x1bOM\r\n", {"\r", "\r", "\r"}},
      {"a\x7f\x08", {"a", "\b", "\b"}},
      {"\xc3\xa9\xe2\x95\x94", {"\x82", "\xc9"}},  // UTF-8 in, PC bytes out
      {"\xe4\xb8\x80", {}},                        // not in the PC character set
      {std::string_view("\0x", 2), {"x"}},         // a zero byte is no key
      {"\xff", {}},                                // not UTF-8
      {"\x1bx", {"\x1b", "x"}},                    // Alt and a key
  };
  for (const Case& c : cases) EXPECT_EQ(Decode({c.bytes}).keys, c.keys) << testing::PrintToString(c.bytes);
}

TEST(TerminalKeys, SequencesSplitAcrossReadsAndEscapeAlone) {
  EXPECT_EQ(Decode({"\x1b", "[", "A"}).keys, std::vector<std::string>{Ext(72)});
  EXPECT_EQ(Decode({"\xc3", "\xa9"}).keys, std::vector<std::string>{"\x82"});
  // ESC may be the Escape key or the start of a sequence, so the decoder holds it back. flush
  // settles it, and what was held then comes out key by key, as ESC and [ do below.
  EXPECT_TRUE(Decode({"\x1b"}).keys.empty());  // still waiting for the rest
  EXPECT_EQ(Decode({"\x1b"}, true).keys, std::vector<std::string>{"\x1b"});
  EXPECT_EQ(Decode({"\x1b["}, true).keys, (std::vector<std::string>{"\x1b", "["}));
}

// Answers to the start-up questions, and reports a terminal sends unasked,
// never reach the keyboard, wherever they fall among the keys.
TEST(TerminalKeys, TerminalAnswersAreKeptFromTheKeys) {
  // The three reads hold seven replies between four typed letters. The two size reports give
  // height before width: 4;700;1280 is a window 1280 wide and 6;20;10 a cell 10 wide.
  const Decoded decoded = Decode({"a\x1b[?62;4;22c", "b\x1b_Gi=31;OK\x1b\\\x1b[4;700;1280t\x1b]11;rgb:0/0/0\x07",
                                  "\x1b[6;20;10tc\x1b[?1;2$y\x1bP1$r0m\x1b\\d"});
  EXPECT_EQ(decoded.keys, (std::vector<std::string>{"a", "b", "c", "d"}));
  ASSERT_EQ(decoded.replies.size(), 7u);
  TerminalAnswers answers;
  for (const TerminalReply& reply : decoded.replies) answers.take(reply);
  EXPECT_TRUE(answers.complete);
  EXPECT_TRUE(answers.sixel);
  EXPECT_TRUE(answers.kitty);
  EXPECT_EQ(answers.windowPixelWidth, 1280);
  EXPECT_EQ(answers.windowPixelHeight, 700);
  EXPECT_EQ(answers.cellPixelWidth, 10);
  EXPECT_EQ(answers.cellPixelHeight, 20);
  // The answers offer both sixel and kitty graphics, and kitty wins.
  EXPECT_EQ(ProtocolFor(answers), PictureProtocol::kKitty);
}

TEST(TerminalPictureProtocol, AnswersChooseTheProtocol) {
  struct Case {
    std::vector<std::string_view> answers;
    PictureProtocol protocol;
  };
  // Sixel is ability 4 in the answer that ends in c, and must match as a whole number. That answer
  // alone makes the set complete, as the first three cases show. A kitty answer other than OK does
  // not count as support.
  const Case cases[] = {
      {{"\x1b[?1;2c"}, PictureProtocol::kCells},       // a VT100-like terminal (tmux says this)
      {{"\x1b[?64;1;4;9c"}, PictureProtocol::kSixel},  // sixel among the abilities
      {{"\x1b[?64;14c"}, PictureProtocol::kCells},     // 14 is not 4
      {{"\x1b_Gi=31;ENOTSUPPORTED:x\x1b\\", "\x1b[?62c"}, PictureProtocol::kCells},
      {{"\x1b_Gi=31;OK\x1b\\", "\x1b[?62;4c"}, PictureProtocol::kKitty},
  };
  for (const Case& c : cases) {
    TerminalAnswers answers;
    const Decoded decoded = Decode(c.answers);
    for (const TerminalReply& reply : decoded.replies) answers.take(reply);
    EXPECT_TRUE(answers.complete);
    EXPECT_EQ(ProtocolFor(answers), c.protocol) << testing::PrintToString(c.answers);
  }
  EXPECT_EQ(PictureProtocolNamed("sixel"), PictureProtocol::kSixel);
  EXPECT_EQ(PictureProtocolNamed("kitty"), PictureProtocol::kKitty);
  EXPECT_EQ(PictureProtocolNamed("cells"), PictureProtocol::kCells);
  EXPECT_EQ(PictureProtocolNamed("Sixel"), std::nullopt);
  EXPECT_EQ(PictureProtocolNamed(""), std::nullopt);
}

// --- colours ---------------------------------------------------------------------

TEST(TerminalColours, DepthFromTheEnvironmentAndTheDescription) {
  struct Case {
    std::string_view colorterm;
    int colours;
    bool canSet;
    ColourDepth depth;
  };
  // A colorterm of truecolor or 24bit wins over the count, even a count of 8, and capitals do not
  // matter; the word yes changes nothing. Without it the count decides, with 1 << 24 enough for
  // direct colour. Where colours cannot be set, or the count is -1, the result is monochrome.
  const Case cases[] = {
      {"truecolor", 256, true, ColourDepth::kDirect}, {"24bit", 8, true, ColourDepth::kDirect},
      {"TrueColor", 256, true, ColourDepth::kDirect}, {"", 1 << 24, true, ColourDepth::kDirect},
      {"", 256, true, ColourDepth::kXterm256},        {"yes", 256, true, ColourDepth::kXterm256},
      {"", 16, true, ColourDepth::kSixteen},          {"", 8, true, ColourDepth::kEight},
      {"", 256, false, ColourDepth::kMonochrome},     {"", -1, true, ColourDepth::kMonochrome},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColourDepthFor(c.colorterm, c.colours, c.canSet), c.depth) << c.colorterm << " " << c.colours;
  }
}

// The terminal's own palette is never used where a fixed colour can be had:
// 24-bit colour is exact, and the 256-colour form only names entries 16-255.
TEST(TerminalColours, SequencesNeverNameThePaletteThatUsersChange) {
  // The last two strings set a colour by number in three ranges. In the foreground one, 4 gives
  // ESC [34m, 12 gives ESC [94m and 124 gives ESC [38;5;124m, so only numbers from 16 up take the
  // indexed form.
  const AttributeStrings xterm{"\x1b[m",
                               "\x1b[1m",
                               "\x1b[7m",
                               "\x1b[4m",
                               "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",
                               "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m"};
  const ColourSequences direct(ColourDepth::kDirect, xterm);
  EXPECT_EQ(direct.sequenceFor(6, 0), "\x1b[m\x1b[38;2;170;85;0m\x1b[48;2;0;0;0m");
  const ColourSequences indexed(ColourDepth::kXterm256, xterm);
  EXPECT_EQ(indexed.sequenceFor(4, 0), "\x1b[m\x1b[38;5;124m\x1b[48;5;16m");
  EXPECT_EQ(indexed.coloursFor(4, 0), "\x1b[38;5;124;48;5;16m");
  EXPECT_EQ(direct.coloursFor(15, 1), "\x1b[38;2;255;255;255;48;2;0;0;170m");
  // The closing [m;] keeps longer numbers out: in 38;5;124 neither 1 nor 12 is followed by m or a
  // semicolon, so only whole numbers from 0 to 15 match.
  const std::regex palette("[34]8;5;([0-9]|1[0-5])[m;]");
  for (int foreground = 0; foreground < 16; ++foreground) {
    for (int background = 0; background < 16; ++background) {
      EXPECT_FALSE(std::regex_search(indexed.sequenceFor(foreground, background), palette));
      EXPECT_FALSE(std::regex_search(indexed.coloursFor(foreground, background), palette));
    }
  }
  const ColourSequences eight(ColourDepth::kEight, xterm);
  // With eight colours the bright half is made with bold. Colour 14 is 8 + 6, so it becomes bold
  // and terminal colour 3, while 8 would be bold black and takes white, 37, instead.
  EXPECT_EQ(eight.sequenceFor(8, 0), "\x1b[m\x1b[1m\x1b[37m\x1b[40m");  // dark grey stays visible on black
  EXPECT_EQ(eight.sequenceFor(14, 1), "\x1b[m\x1b[1m\x1b[33m\x1b[44m");
  EXPECT_EQ(eight.coloursFor(14, 1), "");  // bold comes with the colour: a reset goes first
}

// The terminal is asked back the 24-bit colour 1,2,3 it was set to: only
// that colour, as a foreground in any of its three forms, in a valid
// answer, says that it keeps 24-bit colours.
TEST(TerminalColours, OnlyTheColourSetAndAskedBackMeansDirectColour) {
  struct Case {
    std::string_view answer;
    bool direct;
  };
  const Case cases[] = {
      {"\x1bP1$r0;38:2::1:2:3m\x1b\\", true},
      {"\x1bP1$r0;38;2;1;2;3m\x1b\\", true},
      {"\x1bP1$r38:2:1:2:3m\x1b\\", true},
      {"\x1bP1$r1;38;2;1;2;3;48;5;16m\x07", true},  // more set, the bell ending the answer
      {"\x1bP1$r0;38;5;16m\x1b\\", false},          // the nearest palette entry
      {"\x1bP1$r0;38;2;1;2;4m\x1b\\", false},
      {"\x1bP1$r0;48;2;1;2;3m\x1b\\", false},  // a background
      {"\x1bP1$r0;38:2::1:2m\x1b\\", false},
      {"\x1bP1$r0;38;2;1;2m\x1b\\", false},
      {"\x1bP0$r\x1b\\", false},  // the question refused
      {"\x1bP0$r0;38;2;1;2;3m\x1b\\", false},
      {"\x1bP1$r0;38;2;1;2;3\x1b\\", false},  // no "m"
      {"\x1bP1+r524742\x1b\\", false},
      {"\x1b]11;rgb:0/0/0\x1b\\", false},
  };
  for (const Case& c : cases) {
    TerminalAnswers answers;
    const Decoded decoded = Decode({c.answer});
    for (const TerminalReply& reply : decoded.replies) answers.take(reply);
    EXPECT_EQ(answers.directColour, c.direct) << testing::PrintToString(c.answer);
    EXPECT_TRUE(decoded.keys.empty());
  }
}

// Two colour changes go in one sequence only where both are plain SGR.
TEST(TerminalColours, ColourChangesJoinWhereBothArePlainSgr) {
  struct Case {
    std::string_view first;
    std::string_view second;
    std::string_view joined;
  };
  // Joining turns the first m into a semicolon and drops the second ESC [, which saves two bytes:
  // ESC [31m and ESC [44m become ESC [31;44m.
  const Case cases[] = {
      {"\x1b[38;5;124m", "\x1b[48;5;16m", "\x1b[38;5;124;48;5;16m"},
      {"\x1b[31m", "\x1b[44m", "\x1b[31;44m"},
      {"\x1b[38:5:124m", "\x1b[44m", "\x1b[38:5:124m\x1b[44m"},  // sub-parameters stay as they are
      {"\x1b[m", "\x1b[44m", "\x1b[m\x1b[44m"},                  // a reset is no colour
      {"\x1b(B\x1b[31m", "\x1b[44m", "\x1b(B\x1b[31m\x1b[44m"},
      {"\x1b[31m", "", "\x1b[31m"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinedSgr(c.first, c.second), c.joined) << c.first << " " << c.second;
}

// --- the graphics screen as cells ---------------------------------------------

ScreenModel Picture() {
  // 43 rows of 8 pixels use 344 of the 350 pixel rows, and 80 columns of 8 use all 640.
  ScreenModel screen;
  screen.setTextSize(43);
  screen.selectGraphicsMode();
  return screen;
}

// row and column count from 0 here, unlike setCursor's, which start at 1. Cell 2, 40 covers x 320
// to 327 and y 16 to 23. The sixteen counts add up to 64.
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
      // A blank or a full block would show one colour and lose the other, so neither is allowed,
      // even where a single pixel differs.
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
  // y 20 is the fifth pixel row of cell row 2. The symbol fills the fourth and fifth, so it gets
  // 56 of the 64 pixels right, more than a thicker or misplaced shape would.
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
  screen.plotPoint(next(kScreenWidth), next(344), 1);
  for (int line = 0; line < 400; ++line) screen.lineTo(next(kScreenWidth), next(344), next(16));
  PictureCells picture;
  ExpectFaithfulCells(screen, picture.convert(screen));
  screen.clearScreen();
  const std::vector<TerminalCell>& blank = picture.convert(screen);
  for (const TerminalCell& cell : blank) EXPECT_EQ(cell, (TerminalCell{U' ', 0, 0}));
}

// The symbols a cell may take, in the order in which they win ties, with
// the pixels each fills with its foreground, row by row from the top.
struct CellSymbol {
  char32_t glyph;
  std::array<const char*, 8> rows;
};

// Neither the blank nor the full block is listed, since a block of several colours must show two.
// The order is part of the rule: moving an entry can change which symbol wins a tie.
constexpr std::array<CellSymbol, 23> kCellSymbols{{
    {U'\u2500', {"........", "........", "........", "########", "########", "........", "........", "........"}},
    {U'\u2502', {"...##...", "...##...", "...##...", "...##...", "...##...", "...##...", "...##...", "...##..."}},
    {U'\u253C', {"...##...", "...##...", "...##...", "########", "########", "...##...", "...##...", "...##..."}},
    {U'\u2571', {".......#", "......#.", ".....#..", "....#...", "...#....", "..#.....", ".#......", "#......."}},
    {U'\u2572', {"#.......", ".#......", "..#.....", "...#....", "....#...", ".....#..", "......#.", ".......#"}},
    {U'\u2581', {"........", "........", "........", "........", "........", "........", "........", "########"}},
    {U'\u2594', {"########", "........", "........", "........", "........", "........", "........", "........"}},
    {U'\u258F', {"#.......", "#.......", "#.......", "#.......", "#.......", "#.......", "#.......", "#......."}},
    {U'\u2595', {".......#", ".......#", ".......#", ".......#", ".......#", ".......#", ".......#", ".......#"}},
    {U'\u2580', {"########", "########", "########", "########", "........", "........", "........", "........"}},
    {U'\u2584', {"........", "........", "........", "........", "########", "########", "########", "########"}},
    {U'\u258C', {"####....", "####....", "####....", "####....", "####....", "####....", "####....", "####...."}},
    {U'\u2590', {"....####", "....####", "....####", "....####", "....####", "....####", "....####", "....####"}},
    {U'\u2598', {"####....", "####....", "####....", "####....", "........", "........", "........", "........"}},
    {U'\u259D', {"....####", "....####", "....####", "....####", "........", "........", "........", "........"}},
    {U'\u2596', {"........", "........", "........", "........", "####....", "####....", "####....", "####...."}},
    {U'\u2597', {"........", "........", "........", "........", "....####", "....####", "....####", "....####"}},
    {U'\u259A', {"####....", "####....", "####....", "####....", "....####", "....####", "....####", "....####"}},
    {U'\u259E', {"....####", "....####", "....####", "....####", "####....", "####....", "####....", "####...."}},
    {U'\u259B', {"########", "########", "########", "########", "####....", "####....", "####....", "####...."}},
    {U'\u259C', {"########", "########", "########", "########", "....####", "....####", "....####", "....####"}},
    {U'\u2599', {"####....", "####....", "####....", "####....", "########", "########", "########", "########"}},
    {U'\u259F', {"....####", "....####", "....####", "....####", "########", "########", "########", "########"}},
}};

// The cell for a block by the rule itself, pixel by pixel: a block of one
// colour is a blank in it; otherwise, of the block's colours (its four
// most frequent where it has more), every symbol with every foreground and
// background of two different ones, the most pixels right winning and the
// earliest of equals.
TerminalCell CellByCounting(const ScreenModel& screen, int row, int column) {
  const std::array<int, 16> counts = CellColours(screen, row, column);
  struct Colour {
    int number;
    int total;
  };
  std::vector<Colour> colours;
  for (int colour = 0; colour < 16; ++colour) {
    const int total = counts[static_cast<std::size_t>(colour)];
    if (total > 0) colours.push_back({colour, total});
  }
  if (colours.size() == 1) {
    const auto plain = static_cast<std::uint8_t>(colours[0].number);
    return {U' ', plain, plain};
  }
  // Up to four colours stay in order of their numbers, and that order decides ties. Four colours
  // give 23 * 4 * 3 = 276 candidates, each counted over 64 pixels.
  if (colours.size() > 4) {
    std::partial_sort(colours.begin(), colours.begin() + 4, colours.end(),
                      [](const Colour& a, const Colour& b) { return a.total > b.total; });
    colours.resize(4);
  }
  TerminalCell best;
  // Below any possible count, so the first candidate is taken and best is always filled.
  int bestRight = -1;
  for (const CellSymbol& symbol : kCellSymbols) {
    for (const Colour& foreground : colours) {
      for (const Colour& background : colours) {
        if (foreground.number == background.number) continue;
        int right = 0;
        for (int y = 0; y < 8; ++y) {
          for (int x = 0; x < 8; ++x) {
            const bool filled = symbol.rows[static_cast<std::size_t>(y)][x] == '#';
            right +=
                screen.pixel(column * 8 + x, row * 8 + y) == (filled ? foreground.number : background.number) ? 1 : 0;
          }
        }
        // Only a strictly better count replaces best. ▄ with its colours exchanged scores the same
        // as ▀, which comes earlier, so ▄ never wins; the same holds for the other symbols whose
        // complement is listed before them.
        if (right > bestRight) {
          bestRight = right;
          best = {symbol.glyph, static_cast<std::uint8_t>(foreground.number),
                  static_cast<std::uint8_t>(background.number)};
        }
      }
    }
  }
  return best;
}

// Blocks of two to eight colours, scattered, in stripes and mostly of one
// colour, so that ties and crowded blocks come up often: every cell is the
// one the rule gives.
TEST(TerminalPicture, EveryCellIsTheBestByTheRule) {
  std::uint32_t state = 2024;
  auto next = [&](std::uint32_t range) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) % range);
  };
  for (int drawing = 0; drawing < 3; ++drawing) {
    ScreenModel screen = Picture();
    for (int row = 0; row < 43; ++row) {
      for (int column = 0; column < 80; ++column) {
        std::array<int, 8> palette{};
        // Colours are drawn with repeats, so kinds, from 1 to 8, is only an upper limit on the
        // colours in the block.
        for (int& colour : palette) colour = next(16);
        const int kinds = 1 + next(8);
        const int pattern = next(3);
        for (int pixel = 0; pixel < 64; ++pixel) {
          const int x = pixel % 8;
          const int y = pixel / 8;
          int pick = next(static_cast<std::uint32_t>(kinds));
          // Pattern 1 forces the first colour about three times in four, pattern 2 makes diagonal
          // stripes with edges blurred by one pixel, and pattern 0 leaves pick as drawn.
          if (pattern == 1 && next(4) != 0) pick = 0;
          if (pattern == 2) pick = (x + y + next(2)) % kinds;
          screen.plotPoint(static_cast<std::int16_t>(column * 8 + x), static_cast<std::int16_t>(row * 8 + y),
                           palette[static_cast<std::size_t>(pick)]);
        }
      }
    }
    PictureCells picture;
    const std::vector<TerminalCell>& cells = picture.convert(screen);
    for (int row = 0; row < 43; ++row) {
      for (int column = 0; column < 80; ++column) {
        ASSERT_EQ(cells[static_cast<std::size_t>(row * 80 + column)], CellByCounting(screen, row, column))
            << "drawing " << drawing << ", cell " << row << "," << column;
      }
    }
  }
}

// Converting only the blocks that changed since the last frame gives the
// cells a full conversion gives, frame after frame; so does converting
// half of the rows on a worker thread.
TEST(TerminalPicture, ConvertingTheChangedBlocksMatchesConvertingAll) {
  ScreenModel screen = Picture();
  PictureCells tracked;
  PictureCells full;
  WorkerThread worker;
  PictureCells halves(&worker);
  std::uint32_t state = 99;
  auto next = [&](std::uint32_t range) {
    state = state * 1103515245u + 12345u;
    return static_cast<std::int16_t>((state >> 16) % range);
  };
  for (int frame = 0; frame < 20; ++frame) {
    for (int line = 0; line < frame; ++line) {
      screen.plotPoint(next(kScreenWidth), next(kScreenHeight), next(16));
      screen.lineTo(next(kScreenWidth), next(kScreenHeight), next(16));
    }
    if (frame == 10) screen.clearScreen();
    if (frame == 15) {
      screen.setCursor(43, 1);
      screen.writeText("File:", false);
    }
    ASSERT_EQ(tracked.update(screen), full.convert(screen)) << "frame " << frame;
    ASSERT_EQ(halves.update(screen), full.convert(screen)) << "frame " << frame;
  }
}

}  // namespace
}  // namespace map2dmf
