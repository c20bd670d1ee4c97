/*
 * Drives a ScreenModel through its public calls and compares the pixels, cells, cursor and keys it
 * then reports. Line tests plot a start point in colour 0 to set the drawing position, call
 * lineTo, and read the screen back. The result is held against hand-written pixel sets, against
 * the distance to the ideal line, or against the integer formula in RulePixels. Key tests queue
 * keys or install a source before a blocking read, since a read with neither throws, and check the
 * returned text and often the screen as well.
 */
#include "console/screen_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "common/grid_units.h"
#include "console/pc_font.h"

namespace map2dmf {
namespace {

using Pixel = std::pair<int, int>;

// Every pixel of the screen that is not colour 0.
std::set<Pixel> LitPixels(const ScreenModel& screen) {
  // Collecting into a set makes the comparison independent of drawing order and of pixels drawn
  // twice.
  std::set<Pixel> lit;
  for (int y = 0; y < ScreenModel::kHeight; ++y) {
    for (int x = 0; x < ScreenModel::kWidth; ++x) {
      if (screen.pixel(x, y) != 0) lit.insert({x, y});
    }
  }
  return lit;
}

// The row count is set in text mode and carries over into graphics mode. With 43 rows the cells
// are 8 pixels high and end at pixel row 343, leaving rows 344 to 349 outside the text; with 25
// rows of 14 pixels the text covers all 350.
ScreenModel GraphicsScreen(int rows = 43) {
  ScreenModel screen;
  screen.setTextSize(rows);
  screen.clearScreen();
  screen.selectGraphicsMode();
  return screen;
}

// The message is compared because Failure also carries other errors, such as an overflow. An
// exception of another type is not caught here and fails the test through the framework.
void ExpectIllegalFunctionCall(const std::function<void()>& call) {
  try {
    call();
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "Illegal function call");
  }
}

// --- lines -------------------------------------------------------------------

struct LineCase {
  const char* name;
  Pixel from;
  Pixel to;
  std::set<Pixel> expected;
};

// Both ends are included and x0 must not exceed x1, or the set is empty; a line drawn backwards is
// therefore still listed from left to right.
std::set<Pixel> Run(int x0, int x1, int y) {
  std::set<Pixel> pixels;
  for (int x = x0; x <= x1; ++x) pixels.insert({x, y});
  return pixels;
}
std::set<Pixel> Column(int x, int y0, int y1) {
  std::set<Pixel> pixels;
  for (int y = y0; y <= y1; ++y) pixels.insert({x, y});
  return pixels;
}

class LinePixels : public testing::TestWithParam<LineCase> {};

TEST_P(LinePixels, DrawsBothEndsAndOnlyTheVisiblePart) {
  const LineCase& c = GetParam();
  ScreenModel screen = GraphicsScreen();
  // Colour 0 on a blank screen moves the drawing position without lighting a pixel, so the start
  // pixel found below can only come from lineTo.
  screen.plotPoint(static_cast<std::int16_t>(c.from.first), static_cast<std::int16_t>(c.from.second), 0);
  screen.lineTo(static_cast<std::int16_t>(c.to.first), static_cast<std::int16_t>(c.to.second), 14);
  EXPECT_EQ(LitPixels(screen), c.expected);
  // The position becomes the end that was asked for, not the last visible pixel: the line to the
  // south edge leaves it at row 350 although row 349 is the last one drawn.
  EXPECT_EQ(screen.drawingPosition(),
            (PixelPosition{static_cast<std::int16_t>(c.to.first), static_cast<std::int16_t>(c.to.second)}));
}

// In pastACorner x + y is -15 at both ends and so all along the line. No step has both coordinates
// on the screen, although the line's bounding box overlaps it, so a box test alone would not be
// enough to reject it.
INSTANTIATE_TEST_SUITE_P(ScreenModel, LinePixels,
                         testing::Values(LineCase{"horizontal", {10, 20}, {15, 20}, Run(10, 15, 20)},
                                         LineCase{"horizontalBackwards", {15, 20}, {10, 20}, Run(10, 15, 20)},
                                         LineCase{"vertical", {7, 3}, {7, 0}, Column(7, 0, 3)},
                                         LineCase{"diagonal", {0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
                                         LineCase{"antiDiagonal", {639, 0}, {637, 2}, {{639, 0}, {638, 1}, {637, 2}}},
                                         LineCase{"singlePixel", {5, 5}, {5, 5}, {{5, 5}}},
                                         LineCase{"leftPartOff", {-5, 10}, {5, 10}, Run(0, 5, 10)},
                                         LineCase{"rightPartOff", {635, 10}, {700, 10}, Run(635, 639, 10)},
                                         LineCase{"throughTheWholeWidth",
                                                  {kSmallestCoordinate, 100},
                                                  {kLargestCoordinate, 100},
                                                  Run(0, kScreenWidth - 1, 100)},
                                         LineCase{"toTheSouthEdgeStopsAtRow349",
                                                  {100, 340},
                                                  {100, kScreenHeight},
                                                  Column(100, 340, kScreenHeight - 1)},
                                         LineCase{"whollyAbove", {-10, -10}, {700, -1}, {}},
                                         LineCase{"whollyBelow", {0, kScreenHeight}, {kScreenWidth - 1, 400}, {}},
                                         LineCase{"pastACorner", {-20, 5}, {5, -20}, {}}),
                         [](const testing::TestParamInfo<LineCase>& param) { return std::string(param.param.name); });

// Clipped lines with far-off ends must still be straight: one pixel per
// step along the major axis, each within half a pixel of the ideal line,
// none outside the segment.
struct FarLine {
  Pixel from;
  Pixel to;
};

class ClippedLineShape : public testing::TestWithParam<FarLine> {};

TEST_P(ClippedLineShape, StaysOnTheIdealLine) {
  const auto [from, to] = GetParam();
  ScreenModel screen = GraphicsScreen();
  screen.plotPoint(static_cast<std::int16_t>(from.first), static_cast<std::int16_t>(from.second), 0);
  screen.lineTo(static_cast<std::int16_t>(to.first), static_cast<std::int16_t>(to.second), 9);
  const std::set<Pixel> lit = LitPixels(screen);
  ASSERT_FALSE(lit.empty());

  // Held as doubles so that the slope below is a true quotient and not an integer division.
  const double dx = to.first - from.first;
  const double dy = to.second - from.second;
  // The axis with the larger extent advances by one pixel per step, and equal extents count as
  // x-major. The two lambdas let the rest of the test treat both directions alike.
  const bool xMajor = std::abs(dx) >= std::abs(dy);
  auto major = [&](const Pixel& p) { return xMajor ? p.first : p.second; };
  auto minor = [&](const Pixel& p) { return xMajor ? p.second : p.first; };
  const double major0 = major(from);
  const double minor0 = minor(from);
  const double slope = xMajor ? dy / dx : dx / dy;
  const int majorLow = std::min(major(from), major(to));
  const int majorHigh = std::max(major(from), major(to));
  const int majorLimit = xMajor ? ScreenModel::kWidth : ScreenModel::kHeight;
  const int minorLimit = xMajor ? ScreenModel::kHeight : ScreenModel::kWidth;

  // Counts the lit pixels at each position on the major axis; a gap shows up as 0 and a doubled
  // step as 2.
  std::vector<int> perMajor(static_cast<std::size_t>(majorLimit), 0);
  for (const Pixel& p : lit) {
    // For the line from (-30000, -20000) to (30000, 20000) the slope is 2/3, so at x = 300 the
    // ideal y is -20000 + 30300 * 2/3 = 200.
    const double ideal = minor0 + (major(p) - major0) * slope;
    EXPECT_LE(std::abs(minor(p) - ideal), 0.5) << p.first << "," << p.second;
    EXPECT_GE(major(p), majorLow);
    EXPECT_LE(major(p), majorHigh);
    ++perMajor[static_cast<std::size_t>(major(p))];
  }
  // Visits the positions that lie both on the segment and on the screen. Near the minor axis's
  // borders rounding decides whether a pixel is still visible, so those positions are skipped and
  // no exact count is asked of them.
  for (int m = std::max(majorLow, 0); m <= std::min(majorHigh, majorLimit - 1); ++m) {
    const double ideal = minor0 + (m - major0) * slope;
    if (ideal < 1 || ideal > minorLimit - 2) continue;  // leaves the screen near here
    EXPECT_EQ(perMajor[static_cast<std::size_t>(m)], 1) << "at " << m;
  }
}

// The first line's x extent is 60000, more than a signed 16-bit value holds, so clipping has to
// work in a wider type. The last line has both ends on the screen and holds the unclipped path to
// the same shape.
INSTANTIATE_TEST_SUITE_P(ScreenModel, ClippedLineShape,
                         testing::Values(FarLine{{-30000, -20000}, {30000, 20000}},
                                         FarLine{{kLargestCoordinate, 10}, {kSmallestCoordinate, 300}},
                                         FarLine{{300, kSmallestCoordinate}, {340, kLargestCoordinate}},
                                         FarLine{{-1000, kScreenHeight - 1}, {1200, -3}},
                                         FarLine{{320, 175}, {kSmallestCoordinate, kLargestCoordinate}},
                                         FarLine{{0, 0}, {kScreenWidth - 1, kScreenHeight - 1}}));

// The rule every line follows, whichever way the model draws it: step t of
// a line of n steps lies round(t * a / n) from the start on an axis of
// extent a, halves away from the start; only the steps on the screen show.
std::vector<Pixel> RulePixels(Pixel from, Pixel to) {
  // The products below need 64 bits for far-off ends: with an extent of 60000, 2 * t * ax reaches
  // 7.2 billion at the last step.
  const std::int64_t ax = std::abs(to.first - from.first);
  const std::int64_t ay = std::abs(to.second - from.second);
  // The direction is kept apart from the extent so that rounding works on magnitudes. Halves then
  // move away from the start whichever way the line runs; a direction of 0 holds that axis still.
  const int dirX = to.first > from.first ? 1 : (to.first < from.first ? -1 : 0);
  const int dirY = to.second > from.second ? 1 : (to.second < from.second ? -1 : 0);
  const std::int64_t steps = std::max(ax, ay);
  // A line whose ends coincide has no steps. Raising the divisor to 1 avoids a division by zero,
  // and the loop still runs once and yields the start pixel.
  const std::int64_t n = std::max<std::int64_t>(steps, 1);
  std::vector<Pixel> pixels;
  for (std::int64_t t = 0; t <= steps; ++t) {
    // Adding n before dividing by 2n rounds to the nearest integer with halves upwards. From (0,
    // 0) to (4, 2), step 1 gives y = (2 * 1 * 2 + 4) / 8 = 1 for an exact value of 0.5; towards
    // (4, -2) the same step gives -1.
    const auto x = static_cast<int>(from.first + dirX * ((2 * t * ax + n) / (2 * n)));
    const auto y = static_cast<int>(from.second + dirY * ((2 * t * ay + n) / (2 * n)));
    // Steps off the screen are dropped, not moved to its edge, so the visible pixels are the same
    // as those of the unclipped line.
    if (x >= 0 && x < ScreenModel::kWidth && y >= 0 && y < ScreenModel::kHeight) pixels.push_back({x, y});
  }
  return pixels;
}

// Lines with both ends on the screen are stepped through directly, others
// are clipped first: random lines of both kinds must set exactly the
// pixels of the rule. Each line's pixels are checked, then blanked again,
// and now and then the whole screen must be blank.
TEST(ScreenModelDrawing, EveryLineSetsExactlyThePixelsOfTheRule) {
  ScreenModel screen = GraphicsScreen();
  // The fixed seed gives the same lines on every run, so a failing line can be reproduced.
  std::mt19937 random(4242);
  auto coordinate = [&random](int limit) {
    const auto range = static_cast<std::mt19937::result_type>(limit);
    // For a width of 640 this gives -1280 to 1279, of which only 0 to 639 are visible. The cast to
    // int comes before the subtraction, because an unsigned difference would wrap around instead
    // of going negative.
    if (random() % 8 == 0) return static_cast<int>(random() % (4 * range)) - 2 * limit;  // off the screen, often
    return static_cast<int>(random() % range);
  };
  auto end = [&]() -> Pixel {
    // One end in four may leave the screen and the others cannot, so both the direct and the
    // clipped way of drawing get many lines.
    if (random() % 4 == 0) return {coordinate(ScreenModel::kWidth), coordinate(ScreenModel::kHeight)};
    return {static_cast<int>(random() % ScreenModel::kWidth), static_cast<int>(random() % ScreenModel::kHeight)};
  };
  for (int i = 0; i < 40000; ++i) {
    const Pixel from = end();
    // Short lines as well as long ones: a converted map draws mostly short.
    Pixel to = end();
    // Offsets run from -10 to 10 on each axis, so a short line may be a single pixel or may cross
    // the screen's edge.
    if (random() % 2 == 0)
      to = {from.first + static_cast<int>(random() % 21) - 10, from.second + static_cast<int>(random() % 21) - 10};
    // Colours 1 to 15 only: a line in colour 0 could not be told from the blank screen.
    const int colour = 1 + static_cast<int>(random() % 15);
    screen.plotPoint(static_cast<std::int16_t>(from.first), static_cast<std::int16_t>(from.second), 0);
    screen.lineTo(static_cast<std::int16_t>(to.first), static_cast<std::int16_t>(to.second), colour);
    const std::vector<Pixel> expected = RulePixels(from, to);
    for (const Pixel& p : expected) {
      ASSERT_EQ(screen.pixel(p.first, p.second), colour)
          << "(" << from.first << "," << from.second << ") to (" << to.first << "," << to.second << ") at " << p.first
          << "," << p.second;
    }
    // Only the pixels of the rule are blanked. A pixel that the line set elsewhere stays lit for
    // the full scan below to find.
    for (const Pixel& p : expected) {
      screen.plotPoint(static_cast<std::int16_t>(p.first), static_cast<std::int16_t>(p.second), 0);
    }
    // Scanning all 224000 pixels after each line would be slow. The line named in the message is
    // the one after which the scan ran; the stray pixel may come from any line since the previous
    // scan.
    if (i % 64 == 0) {
      const auto pixels = screen.pixels();
      ASSERT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t c) { return c == 0; }))
          << "a pixel off the rule, by line " << i << ": (" << from.first << "," << from.second << ") to (" << to.first
          << "," << to.second << ")";
    }
  }
}

TEST(ScreenModelDrawing, PositionStartsAtTheCentreAndFollowsEveryCall) {
  ScreenModel screen = GraphicsScreen();
  EXPECT_EQ(screen.drawingPosition(), (PixelPosition{320, 175}));
  // A line before any point starts from the centre.
  screen.lineTo(320, 178, 15);
  // The start pixel (320, 175) is lit as well, which makes four pixels; the count of 4 further
  // down shows that the off-screen calls added none.
  EXPECT_EQ(LitPixels(screen), Column(320, 175, 178));

  screen.plotPoint(-5, 400, 15);  // off the screen: nothing drawn, yet the position moves
  EXPECT_EQ(screen.drawingPosition(), (PixelPosition{-5, 400}));
  screen.lineTo(-5, 500, 15);
  EXPECT_EQ(screen.drawingPosition(), (PixelPosition{-5, 500}));
  EXPECT_EQ(LitPixels(screen).size(), 4u);

  // Clearing moves the drawing position back to the centre as well as blanking the pixels, so a
  // caller must plot a new start point afterwards.
  screen.clearScreen();
  EXPECT_EQ(screen.drawingPosition(), (PixelPosition{320, 175}));
  EXPECT_TRUE(LitPixels(screen).empty());
}

TEST(ScreenModelDrawing, LaterDrawingReplacesPixelsAndColourZeroBlanksThem) {
  ScreenModel screen = GraphicsScreen();
  screen.plotPoint(0, 5, 14);
  screen.lineTo(9, 5, 14);
  screen.plotPoint(4, 0, 5);
  screen.lineTo(4, 9, 5);
  EXPECT_EQ(screen.pixel(4, 5), 5);
  EXPECT_EQ(screen.pixel(3, 5), 14);
  // Colour 0 draws like any other colour: it blanks all of row 5 up to x = 9, the crossing at (4,
  // 5) included, while the vertical line keeps its pixels in the other rows.
  screen.plotPoint(0, 5, 0);
  screen.lineTo(9, 5, 0);
  EXPECT_EQ(screen.pixel(3, 5), 0);
  EXPECT_EQ(screen.pixel(4, 4), 5);
}

TEST(ScreenModelDrawing, RefusesTextModeAndColoursOutsideThePalette) {
  // A new model is in text mode, where drawing is refused even with a valid colour. The graphics
  // screen below is refused only for 16 and -1, the values just outside the palette.
  ScreenModel text;
  ExpectIllegalFunctionCall([&] { text.plotPoint(1, 1, 15); });
  ExpectIllegalFunctionCall([&] { text.lineTo(1, 1, 15); });
  ScreenModel graphics = GraphicsScreen();
  ExpectIllegalFunctionCall([&] { graphics.plotPoint(1, 1, 16); });
  ExpectIllegalFunctionCall([&] { graphics.lineTo(1, 1, -1); });
}

// --- text over graphics ------------------------------------------------------

TEST(ScreenModelGraphicsText, ReplacesWholeCellsAndLeavesTheRest) {
  ScreenModel screen = GraphicsScreen(43);
  // A filled background in colour 4 shows which pixels the text replaces, including the unlit ones
  // of each glyph, which must become 0.
  for (std::int16_t y = 320; y < kScreenHeight; ++y) {
    screen.plotPoint(0, y, 4);
    screen.lineTo(639, y, 4);
  }
  screen.setColour(2, 1);  // graphics text is 15 on 0 whatever the colours
  // With 8-pixel cells, text row 43 starts at pixel row 42 * 8 = 336 and ends at 343.
  screen.setCursor(43, 1);
  screen.writeText("A\xDB", false);

  const auto& glyph = PcFont::Glyph('A');
  for (int y = 336; y < 344; ++y) {
    for (int x = 0; x < 16; ++x) {
      // The highest bit of a glyph byte is its leftmost pixel. The second cell holds the full
      // block, 0xDB, so all its pixels are lit.
      const bool on = x < 8 ? (glyph[static_cast<std::size_t>(y - 336)] & (0x80 >> x)) != 0 : true;
      EXPECT_EQ(screen.pixel(x, y), on ? 15 : 0) << x << "," << y;
    }
  }
  EXPECT_EQ(screen.pixel(16, 340), 4);                                         // the next cell keeps the drawing
  EXPECT_EQ(screen.pixel(3, 335), 4);                                          // so does the row above
  for (int y = 344; y < kScreenHeight; ++y) EXPECT_EQ(screen.pixel(3, y), 4);  // and the rows below text
  // The cell reports the colours actually used, 15 on 0, and not the 2 on 1 that was set before.
  EXPECT_EQ(screen.cell(43, 1), (ScreenCell{'A', 15, 0, true}));
  EXPECT_FALSE(screen.cell(43, 3).showsText);
  EXPECT_EQ(screen.cursor(), (CursorPosition{43, 3}));

  screen.plotPoint(2, 337, 9);  // drawing over a character leaves a picture, not text
  EXPECT_FALSE(screen.cell(43, 1).showsText);
}

TEST(ScreenModelGraphicsText, TwentyFiveRowsGiveFourteenPixelCells) {
  ScreenModel screen = GraphicsScreen(25);
  EXPECT_EQ(screen.cellHeight(), 14);
  // Column 79 leaves the cursor on the last row; writing into column 80 would wrap and scroll the
  // character away.
  screen.setCursor(25, 79);
  screen.writeText("\xDB", false);  // the full block shows the glyph's place in the cell
  // Row 25 starts at pixel row 24 * 14 = 336 and the 8-row glyph sits 3 rows down, at 339 to 346,
  // with 3 blank rows on either side. Column 79 covers x = 624 to 631, so 627 lies inside it.
  for (int y = 336; y < kScreenHeight; ++y) EXPECT_EQ(screen.pixel(627, y), (y >= 339 && y < 347) ? 15 : 0);
}

// --- text, wrapping and scrolling -------------------------------------------

TEST(ScreenModelText, WritesInTheCurrentColoursAndWrapsAtColumn80) {
  ScreenModel screen;
  screen.setColour(4, 0);
  screen.setCursor(1, 78);
  // Three characters fill columns 78 to 80 and the fourth goes to column 1 of the next row.
  screen.writeText("abcd", false);
  EXPECT_EQ(screen.cell(1, 78), (ScreenCell{'a', 4, 0, true}));
  EXPECT_EQ(screen.cell(1, 80).byte, 'c');
  EXPECT_EQ(screen.cell(2, 1).byte, 'd');
  EXPECT_EQ(screen.cursor(), (CursorPosition{2, 2}));
  // The second argument ends the line: even with empty text it moves the cursor to column 1 of the
  // next row.
  screen.writeText("", true);
  EXPECT_EQ(screen.cursor(), (CursorPosition{3, 1}));
  // Bytes are glyphs: controls and escapes are stored, never acted on.
  screen.writeText(std::string("\x1b[2J\r\n\0", 7), false);
  // The explicit length keeps the final zero byte, which would otherwise end the string. All seven
  // bytes take a cell each, so the return and the line feed do not move the cursor.
  EXPECT_EQ(screen.rowText(3).substr(0, 7), std::string("\x1b[2J\r\n\0", 7));
}

class Scrolling : public testing::TestWithParam<int> {};

TEST_P(Scrolling, LineEndOnTheLastRowMovesEverythingUp) {
  const int rows = GetParam();
  ScreenModel screen;
  screen.setTextSize(rows);
  // Each row is written without a line end, because one on the last row would already scroll. The
  // cursor stays behind the last text, which is where the exclamation mark then lands.
  for (int row = 1; row <= rows; ++row) {
    screen.setCursor(row, 1);
    screen.writeText("row " + std::to_string(row), false);
  }
  screen.writeText("!", true);
  EXPECT_EQ(screen.rowText(1).substr(0, 5), "row 2");
  EXPECT_EQ(screen.rowText(rows - 1).substr(0, 7), "row " + std::to_string(rows) + "!");
  EXPECT_EQ(screen.rowText(rows), std::string(80, ' '));
  EXPECT_EQ(screen.cursor(), (CursorPosition{rows, 1}));

  // Writing into the last column of the last row scrolls as well.
  screen.setCursor(rows, 80);
  // The wrap happens as soon as column 80 is filled, not when the next character arrives, so the x
  // has already moved up a row when it is read back.
  screen.writeText("x", false);
  EXPECT_EQ(screen.cell(rows - 1, 80).byte, 'x');
  EXPECT_EQ(screen.cursor(), (CursorPosition{rows, 1}));
}

INSTANTIATE_TEST_SUITE_P(ScreenModel, Scrolling, testing::Values(25, 43));

TEST(ScreenModelGraphicsText, ScrollingMovesTheTextRowsPixelsOnly) {
  ScreenModel screen = GraphicsScreen(43);
  // Pixel row 8 is the top of text row 2, so scrolling by one 8-pixel text row takes it to pixel
  // row 0. Row 345 lies below the 344 rows of text and must stay put.
  screen.plotPoint(10, 8, 3);    // text row 2
  screen.plotPoint(10, 345, 3);  // below the text rows
  screen.setCursor(43, 1);
  screen.writeText("", true);
  EXPECT_EQ(screen.pixel(10, 0), 3);
  EXPECT_EQ(screen.pixel(10, 8), 0);
  EXPECT_EQ(screen.pixel(10, 345), 3);
}

// --- sizes and modes ---------------------------------------------------------

TEST(ScreenModelModes, TextSizeClearsOnlyOnAChange) {
  ScreenModel screen;
  screen.setCursor(3, 4);
  screen.writeText("kept", false);
  // A new model already has 25 rows, so this call changes nothing: text and cursor survive, the
  // cursor at column 4 + 4 = 8.
  screen.setTextSize(25);
  EXPECT_EQ(screen.cell(3, 4).byte, 'k');
  EXPECT_EQ(screen.cursor(), (CursorPosition{3, 8}));

  screen.setTextSize(43);
  EXPECT_EQ(screen.rows(), 43);
  EXPECT_EQ(screen.rowText(3), std::string(80, ' '));
  EXPECT_EQ(screen.cursor(), (CursorPosition{1, 1}));

  // A refused size must leave the screen as it was, which the row count after the loop confirms.
  for (int rows : {0, 24, 26, 42, 50, -25}) {
    ExpectIllegalFunctionCall([&] { screen.setTextSize(rows); });
  }
  EXPECT_EQ(screen.rows(), 43);
}

TEST(ScreenModelModes, RowCountCarriesOverAndReselectingChangesNothing) {
  ScreenModel screen;
  screen.setTextSize(43);
  screen.selectGraphicsMode();
  EXPECT_EQ(screen.mode(), ScreenMode::kGraphics);
  EXPECT_EQ(screen.rows(), 43);
  screen.plotPoint(100, 100, 7);
  screen.setCursor(43, 1);
  screen.writeText("S", false);
  // Selecting the mode already in use must keep pixels, text and drawing position; a real change
  // of mode blanks the screen but keeps the row count.
  screen.selectGraphicsMode();
  EXPECT_EQ(screen.pixel(100, 100), 7);
  EXPECT_EQ(screen.cell(43, 1).byte, 'S');
  EXPECT_EQ(screen.drawingPosition(), (PixelPosition{100, 100}));

  screen.selectTextMode();  // a real change of mode starts blank
  EXPECT_EQ(screen.mode(), ScreenMode::kText);
  EXPECT_EQ(screen.rows(), 43);
  EXPECT_EQ(screen.cell(43, 1).byte, ' ');
  EXPECT_EQ(screen.pixel(100, 100), 0);
}

TEST(ScreenModelModes, ClearBlanksInBackgroundZeroAndHomesTheCursor) {
  ScreenModel screen;
  // A background other than 0 is set first, to show that clearing ignores the current colours.
  screen.setColour(7, 4);
  screen.writeText("xyz", true);
  screen.clearScreen();
  EXPECT_EQ(screen.cell(1, 1).byte, ' ');
  EXPECT_EQ(screen.cell(1, 1).background, 0);
  EXPECT_EQ(screen.cursor(), (CursorPosition{1, 1}));
}

TEST(ScreenModelModes, RejectsCursorsAndColoursOutOfRange) {
  ScreenModel screen;
  ExpectIllegalFunctionCall([&] { screen.setCursor(26, 1); });
  ExpectIllegalFunctionCall([&] { screen.setCursor(1, 81); });
  ExpectIllegalFunctionCall([&] { screen.setCursor(0, 1); });
  ExpectIllegalFunctionCall([&] { screen.setColour(16, 0); });
  ExpectIllegalFunctionCall([&] { screen.setColour(7, -1); });
  screen.setTextSize(43);
  // Row 43 is valid only once the screen has 43 rows, so the limit follows the current size. The
  // call needs no expectation, as a throw would fail the test.
  screen.setCursor(43, 80);
}

TEST(ScreenModelModes, ChangeCountGrowsWithWhatTheScreenShows) {
  ScreenModel screen = GraphicsScreen();
  // Only the growth of the count is compared, since its starting value depends on the calls that
  // set up the screen.
  std::uint64_t before = screen.changeCount();
  // A point off the screen moves the drawing position but shows nothing, so it must not count as a
  // change.
  screen.plotPoint(-1, -1, 3);
  EXPECT_EQ(screen.changeCount(), before);
  screen.plotPoint(1, 1, 3);
  EXPECT_GT(screen.changeCount(), before);
  before = screen.changeCount();
  screen.writeText("a", false);
  EXPECT_GT(screen.changeCount(), before);
}

TEST(ScreenModelFont, EveryByteHasItsOwnGlyph) {
  std::set<std::array<std::uint8_t, 8>> seen;
  for (int byte = 0; byte < 256; ++byte) {
    // These three bytes share the blank glyph, so they are left out of the uniqueness check and
    // tested on their own below.
    if (byte == 0 || byte == ' ' || byte == 0xFF) continue;
    const auto& glyph = PcFont::Glyph(static_cast<std::uint8_t>(byte));
    EXPECT_NE(glyph, (std::array<std::uint8_t, 8>{})) << byte;
    EXPECT_TRUE(seen.insert(glyph).second) << "glyph of " << byte << " repeats another";
  }
  for (const int blank : {0, 0x20, 0xFF}) {
    EXPECT_EQ(PcFont::Glyph(static_cast<std::uint8_t>(blank)), (std::array<std::uint8_t, 8>{}));
  }
}

// --- keys --------------------------------------------------------------------

TEST(ScreenModelKeys, QueueHandsOutOneKeyAtATime) {
  ScreenModel screen;
  EXPECT_EQ(screen.pollKey(), "");
  // pushKeys queues one key for each character, while pushKey takes a single key: either one byte,
  // or a zero byte followed by a scan code. That is why "ab" is refused although it has two bytes.
  screen.pushKeys("a\r");
  screen.pushExtendedKey(kScanUp);
  // The length is given because the leading zero byte would otherwise make this an empty string.
  screen.pushKey(std::string("\0\x3b", 2));
  EXPECT_EQ(screen.pollKey(), "a");
  EXPECT_EQ(screen.pollKey(), "\r");
  EXPECT_EQ(screen.pollKey(), std::string("\0\x48", 2));
  EXPECT_EQ(screen.pollKey(), std::string("\0\x3b", 2));
  EXPECT_EQ(screen.pollKey(), "");
  EXPECT_THROW(screen.pushKey("ab"), std::invalid_argument);
  EXPECT_THROW(screen.pushKey(""), std::invalid_argument);
}

TEST(ScreenModelKeys, WaitingWithoutKeysOrSourceFailsInsteadOfHanging) {
  ScreenModel screen;
  EXPECT_THROW(WaitForKey(screen), NoKeyWaiting);
  EXPECT_THROW(screen.readLine(), NoKeyWaiting);
}

TEST(ScreenModelKeys, KeySourceIsAskedWhenTheQueueIsEmpty) {
  ScreenModel screen;
  int asked = 0;
  // The source adds keys only on its third call. The poll asks once and returns empty, WaitForKey
  // asks twice more and gets the "o", and readLine finds "k" and Enter already queued, so the
  // count stays at 3.
  screen.setKeySource([&] {
    if (++asked == 3) screen.pushKeys("ok\r");
  });
  EXPECT_EQ(screen.pollKey(), "");
  EXPECT_EQ(WaitForKey(screen), "o");
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(screen.readLine(), "k");
  EXPECT_EQ(asked, 3);
}

struct EditCase {
  const char* name;
  // One element for each key press, without the closing Enter, which the test adds itself.
  std::vector<std::string> keys;
  std::string line;
};

// The braces build the string from a list of characters, so the leading zero byte is kept.
std::string Ext(std::uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }

class LineEditing : public testing::TestWithParam<EditCase> {};

TEST_P(LineEditing, ReturnsTheEditedLineAsShown) {
  const EditCase& c = GetParam();
  ScreenModel screen;
  screen.setCursor(5, 1);
  // The prompt puts the start of the editable text at column 3. Backspace and Left at the start of
  // the line must not reach into it.
  screen.writeText("? ", false);
  for (const std::string& key : c.keys) screen.pushKey(key);
  screen.pushKey("\r");
  screen.pushKey("n");  // the key after Enter stays queued
  EXPECT_EQ(screen.readLine(), c.line);
  // Padding to the full 80 columns makes the comparison cover the cells behind the line too, so
  // characters deleted during editing must also be gone from the screen.
  std::string shown = "? " + c.line;
  shown.resize(80, ' ');
  EXPECT_EQ(screen.rowText(5), shown);
  EXPECT_EQ(screen.cursor(), (CursorPosition{6, 1}));
  EXPECT_EQ(screen.pollKey(), "n");
}

// In homeEndDelete the keys 71, 83 and 79 act as Home, Delete and End: "ab" loses its first
// character and becomes "b", X is inserted in front for "Xb", and Y is added at the end for "XbY".
INSTANTIATE_TEST_SUITE_P(
    ScreenModel, LineEditing,
    testing::Values(EditCase{"empty", {}, ""}, EditCase{"typed", {"C", ":", "\\", " ", "\t"}, "C:\\ \t"},
                    EditCase{"backspaceErasesFromTheScreenToo", {"a", "b", "c", "\b", "\b"}, "a"},
                    EditCase{"backspaceAtTheStart", {"\b", "x"}, "x"},
                    EditCase{"leftThenInsert", {"a", "b", Ext(kScanLeft), "X"}, "aXb"},
                    EditCase{"leftPastTheStart", {"a", Ext(kScanLeft), Ext(kScanLeft), "X"}, "Xa"},
                    EditCase{
                        "rightPastTheEnd", {"a", "b", Ext(kScanLeft), Ext(kScanRight), Ext(kScanRight), "c"}, "abc"},
                    EditCase{"backspaceInTheMiddle", {"a", "b", "c", Ext(kScanLeft), "\b"}, "ac"},
                    EditCase{"homeEndDelete", {"a", "b", Ext(71), Ext(83), "X", Ext(79), "Y"}, "XbY"},
                    EditCase{"escapeEmptiesTheLine", {"a", "b", "\x1b", "c"}, "c"},
                    EditCase{"otherExtendedKeysIgnored", {"a", Ext(kScanUp), Ext(59), "b"}, "ab"}),
    [](const testing::TestParamInfo<EditCase>& param) { return std::string(param.param.name); });

TEST(ScreenModelKeys, LineStopsAt255Characters) {
  ScreenModel screen;
  screen.pushKeys(std::string(300, 'x'));
  screen.pushKey("\r");
  EXPECT_EQ(screen.readLine(), std::string(255, 'x'));
  // The 255 characters fill three rows of 80 and 15 columns of the fourth. The other 45 are taken
  // from the queue and dropped, which is why no key is left at the end.
  EXPECT_EQ(screen.cell(4, 15).byte, 'x');
  EXPECT_EQ(screen.cell(4, 16).byte, ' ');
  EXPECT_EQ(screen.cursor(), (CursorPosition{5, 1}));
  EXPECT_EQ(screen.queuedKeys(), 0u);
}

TEST(ScreenModelKeys, LongLineOnTheLastRowScrollsTheScreen) {
  ScreenModel screen;
  screen.setCursor(25, 1);
  screen.pushKeys(std::string(80, 'a') + std::string(10, 'b') + "\r");
  EXPECT_EQ(screen.readLine(), std::string(80, 'a') + std::string(10, 'b'));
  // The 80th "a" wraps on row 25 and scrolls that line to row 24, and Enter after the ten "b"
  // scrolls once more. The two parts end on rows 23 and 24, with row 25 blank.
  EXPECT_EQ(screen.rowText(23), std::string(80, 'a'));
  EXPECT_EQ(screen.rowText(24).substr(0, 11), std::string(10, 'b') + " ");
  EXPECT_EQ(screen.rowText(25), std::string(80, ' '));
  EXPECT_EQ(screen.cursor(), (CursorPosition{25, 1}));
}

}  // namespace
}  // namespace map2dmf
