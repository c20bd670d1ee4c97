#include "control/screen_model.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "common/failure.h"

namespace map2dmf {

namespace {

constexpr int kMaxRows = 43;
constexpr std::uint8_t kGraphicsTextColour = 15;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kScanHome = 71;
constexpr std::uint8_t kScanEnd = 79;
constexpr std::uint8_t kScanDelete = 83;
constexpr PixelPosition kScreenCentre{320, 175};

[[noreturn]] void FailIllegalFunctionCall() { throw Failure("Illegal function call"); }

void RequireColour(int colour) {
  if (colour < 0 || colour > 15) FailIllegalFunctionCall();
}

const ScreenCell kBlankCell{' ', 7, 0, true};

// Pixel offsets along a line of n steps whose extent on one axis is a
// (0 <= a <= n): step t lies round(t * a / n) from the start, halves away
// from it. The major axis (a == n) gets t itself; both are monotone in t.
std::int64_t LineOffset(std::int64_t t, std::int64_t a, std::int64_t n) {
  return (2 * t * a + n) / (2 * n);
}

// The steps t in [0, n] whose offset lies in [low, high], as [first, last];
// first > last when there are none.
std::pair<std::int64_t, std::int64_t> StepsWithOffsetIn(std::int64_t low, std::int64_t high,
                                                         std::int64_t a, std::int64_t n) {
  std::int64_t lo = 0;
  std::int64_t hi = n + 1;
  while (lo < hi) {  // first t with offset >= low
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (LineOffset(mid, a, n) >= low) hi = mid; else lo = mid + 1;
  }
  const std::int64_t first = lo;
  lo = -1;
  hi = n;
  while (lo < hi) {  // last t with offset <= high
    const std::int64_t mid = hi - (hi - lo) / 2;
    if (LineOffset(mid, a, n) <= high) lo = mid; else hi = mid - 1;
  }
  return {first, lo};
}

// The steps at which a coordinate start + direction * offset lies in
// [0, limit - 1].
std::pair<std::int64_t, std::int64_t> StepsOnScreen(std::int64_t start, int direction,
                                                    std::int64_t a, std::int64_t n,
                                                    std::int64_t limit) {
  if (direction >= 0) return StepsWithOffsetIn(-start, limit - 1 - start, a, n);
  return StepsWithOffsetIn(start - (limit - 1), start, a, n);
}

int Direction(std::int64_t delta) { return delta > 0 ? 1 : (delta < 0 ? -1 : 0); }

}  // namespace

ScreenModel::ScreenModel()
    : cells_(static_cast<std::size_t>(kColumns * kMaxRows), kBlankCell),
      pixels_(static_cast<std::size_t>(kWidth * kHeight), 0) {}

// --- modes and sizes ---------------------------------------------------------

void ScreenModel::clearScreen() {
  blankAll();
  changed();
}

void ScreenModel::setTextSize(int rows) {
  if (rows != 25 && rows != 43) FailIllegalFunctionCall();
  if (rows == rows_) return;
  rows_ = rows;
  clearScreen();
}

// A real mode change clears the screen; the mode in force changes nothing.
void ScreenModel::selectTextMode() {
  if (mode_ == ScreenMode::kText) return;
  mode_ = ScreenMode::kText;
  clearScreen();
}

void ScreenModel::selectGraphicsMode() {
  if (mode_ == ScreenMode::kGraphics) return;
  mode_ = ScreenMode::kGraphics;
  clearScreen();
}

void ScreenModel::blankAll() {
  std::fill(cells_.begin(), cells_.end(), kBlankCell);
  std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0});
  cursor_ = CursorPosition{};
  drawingPosition_ = kScreenCentre;
}

// --- text --------------------------------------------------------------------

void ScreenModel::setColour(int foreground, int background) {
  RequireColour(foreground);
  RequireColour(background);
  foreground_ = foreground;
  background_ = background;
}

void ScreenModel::setCursor(int row, int column) {
  if (row < 1 || row > rows_ || column < 1 || column > kColumns) FailIllegalFunctionCall();
  cursor_ = CursorPosition{row, column};
  changed();
}

void ScreenModel::writeText(std::string_view bytes, bool lineEnd) {
  for (const char byte : bytes) putCharacter(static_cast<std::uint8_t>(byte));
  if (lineEnd) newLine();
  changed();
}

const ScreenCell& ScreenModel::cell(int row, int column) const {
  if (row < 1 || row > rows_ || column < 1 || column > kColumns) {
    throw std::out_of_range("ScreenModel::cell: no such cell");
  }
  return cells_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
}

ScreenCell& ScreenModel::cellAt(int row, int column) {
  return cells_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
}

std::string ScreenModel::rowText(int row) const {
  std::string text;
  text.reserve(kColumns);
  for (int column = 1; column <= kColumns; ++column) {
    text.push_back(static_cast<char>(cell(row, column).byte));
  }
  return text;
}

// Every byte is a glyph of the PC character set; none acts as a control.
// After column 80 the cursor wraps to the next row at once, as the PC's
// teletype output does.
void ScreenModel::putCharacter(std::uint8_t byte) {
  placeCharacter(cursor_.row, cursor_.column, byte);
  if (cursor_.column < kColumns) {
    ++cursor_.column;
  } else {
    newLine();
  }
}

// Text on the graphics screen is always colour 15 on 0 and replaces all the
// pixels of its cell.
void ScreenModel::placeCharacter(int row, int column, std::uint8_t byte) {
  ScreenCell& target = cellAt(row, column);
  if (mode_ == ScreenMode::kGraphics) {
    target = ScreenCell{byte, kGraphicsTextColour, 0, true};
    paintCellPixels(row, column);
  } else {
    target = ScreenCell{byte, static_cast<std::uint8_t>(foreground_),
                        static_cast<std::uint8_t>(background_), true};
  }
}

void ScreenModel::paintCellPixels(int row, int column) {
  const ScreenCell& source = cellAt(row, column);
  const auto& glyph = Glyph(source.byte);
  const int height = cellHeight();
  // A 14-row cell shows the 8-row glyph in its middle.
  const int glyphTop = (height - 8) / 2;
  const int top = (row - 1) * height;
  const int left = (column - 1) * 8;
  for (int line = 0; line < height; ++line) {
    const int glyphLine = line - glyphTop;
    const std::uint8_t bits =
        glyphLine >= 0 && glyphLine < 8 ? glyph[static_cast<std::size_t>(glyphLine)] : 0;
    std::uint8_t* out = &pixels_[static_cast<std::size_t>((top + line) * kWidth + left)];
    for (int bit = 0; bit < 8; ++bit) {
      out[bit] = (bits & (0x80 >> bit)) != 0 ? source.foreground : source.background;
    }
  }
}

void ScreenModel::newLine() {
  cursor_.column = 1;
  if (cursor_.row < rows_) {
    ++cursor_.row;
  } else {
    scrollUp();
  }
}

// The text rows move up by one; on the graphics screen their pixels move
// with them, while the pixel rows below the last text row stay.
void ScreenModel::scrollUp() {
  std::copy(cells_.begin() + kColumns, cells_.begin() + rows_ * kColumns, cells_.begin());
  ScreenCell blank = kBlankCell;
  if (mode_ == ScreenMode::kText) blank.background = static_cast<std::uint8_t>(background_);
  std::fill(cells_.begin() + (rows_ - 1) * kColumns, cells_.begin() + rows_ * kColumns, blank);
  if (mode_ != ScreenMode::kGraphics) return;
  const std::ptrdiff_t rowPixels = static_cast<std::ptrdiff_t>(cellHeight()) * kWidth;
  const std::ptrdiff_t textPixels = rowPixels * rows_;
  std::copy(pixels_.begin() + rowPixels, pixels_.begin() + textPixels, pixels_.begin());
  std::fill(pixels_.begin() + (textPixels - rowPixels), pixels_.begin() + textPixels,
            std::uint8_t{0});
}

// --- graphics ----------------------------------------------------------------

std::uint8_t ScreenModel::pixel(int x, int y) const {
  if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return 0;
  return pixels_[static_cast<std::size_t>(y * kWidth + x)];
}

void ScreenModel::setPixel(int x, int y, std::uint8_t colour) {
  pixels_[static_cast<std::size_t>(y * kWidth + x)] = colour;
  const int textRow = y / cellHeight();
  if (textRow < rows_) cells_[static_cast<std::size_t>(textRow * kColumns + x / 8)].showsText = false;
}

void ScreenModel::requireGraphics(int colour) const {
  if (mode_ != ScreenMode::kGraphics) FailIllegalFunctionCall();
  RequireColour(colour);
}

void ScreenModel::plotPoint(std::int16_t x, std::int16_t y, int colour) {
  requireGraphics(colour);
  drawingPosition_ = PixelPosition{x, y};
  if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) {
    setPixel(x, y, static_cast<std::uint8_t>(colour));
    changed();
  }
}

// Only the steps of the whole line that fall on the screen are visited, so
// a line reaching far off the screen costs no more than one across it, and
// its visible part is the same pixels as if it had been drawn in full.
void ScreenModel::lineTo(std::int16_t x, std::int16_t y, int colour) {
  requireGraphics(colour);
  const std::int64_t x0 = drawingPosition_.x;
  const std::int64_t y0 = drawingPosition_.y;
  drawingPosition_ = PixelPosition{x, y};
  const std::int64_t ax = std::llabs(x - x0);
  const std::int64_t ay = std::llabs(y - y0);
  const int dirX = Direction(x - x0);
  const int dirY = Direction(y - y0);
  const std::int64_t n = std::max({ax, ay, std::int64_t{1}});
  const std::int64_t steps = std::max(ax, ay);
  auto [firstX, lastX] = StepsOnScreen(x0, dirX, ax, n, kWidth);
  auto [firstY, lastY] = StepsOnScreen(y0, dirY, ay, n, kHeight);
  const std::int64_t first = std::max(firstX, firstY);
  const std::int64_t last = std::min({lastX, lastY, steps});
  for (std::int64_t t = first; t <= last; ++t) {
    setPixel(static_cast<int>(x0 + dirX * LineOffset(t, ax, n)),
             static_cast<int>(y0 + dirY * LineOffset(t, ay, n)), static_cast<std::uint8_t>(colour));
  }
  if (first <= last) changed();
}

// --- keys --------------------------------------------------------------------

void ScreenModel::pushKey(std::string key) {
  const bool ordinary = key.size() == 1;
  const bool extended = key.size() == 2 && key[0] == '\0';
  if (!ordinary && !extended) throw std::invalid_argument("ScreenModel::pushKey: not a key");
  keys_.push_back(std::move(key));
}

void ScreenModel::pushKeys(std::string_view text) {
  for (const char c : text) keys_.emplace_back(1, c);
}

void ScreenModel::pushExtendedKey(std::uint8_t scanCode) {
  keys_.push_back(std::string{'\0', static_cast<char>(scanCode)});
}

std::string ScreenModel::takeKey() {
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  emptyPolls_ = 0;
  return key;
}

std::string ScreenModel::pollKey() {
  if (keys_.empty() && keySource_) keySource_();
  if (!keys_.empty()) return takeKey();
  if (!keySource_ && ++emptyPolls_ > kEmptyPollLimit) throw NoKeyWaiting();
  return {};
}

std::string ScreenModel::waitKey() {
  while (keys_.empty()) {
    if (!keySource_) throw NoKeyWaiting();
    keySource_();
  }
  return takeKey();
}

// The line is edited in place: printable and other ordinary keys insert at
// the edit point, Backspace and Delete remove, Left, Right, Home and End
// move, Escape empties the line, Enter ends it.
std::string ScreenModel::readLine() {
  LineEditor editor{cursor_, {}, 0, 0};
  for (;;) {
    const std::string key = waitKey();
    if (key.size() == 2) {
      editExtended(editor, static_cast<std::uint8_t>(key[1]));
    } else if (static_cast<std::uint8_t>(key[0]) == kEnter) {
      break;
    } else {
      editOrdinary(editor, static_cast<std::uint8_t>(key[0]));
    }
    showLine(editor);
  }
  editor.point = editor.text.size();
  showLine(editor);
  newLine();
  changed();
  return editor.text;
}

void ScreenModel::editOrdinary(LineEditor& editor, std::uint8_t key) {
  if (key == kBackspace) {
    if (editor.point == 0) return;
    editor.text.erase(--editor.point, 1);
  } else if (key == kEscape) {
    editor.text.clear();
    editor.point = 0;
  } else if (editor.text.size() < kMaxLineLength) {
    editor.text.insert(editor.point++, 1, static_cast<char>(key));
  }
}

void ScreenModel::editExtended(LineEditor& editor, std::uint8_t scanCode) {
  switch (scanCode) {
    case kScanLeft:
      if (editor.point > 0) --editor.point;
      break;
    case kScanRight:
      if (editor.point < editor.text.size()) ++editor.point;
      break;
    case kScanHome:
      editor.point = 0;
      break;
    case kScanEnd:
      editor.point = editor.text.size();
      break;
    case kScanDelete:
      if (editor.point < editor.text.size()) editor.text.erase(editor.point, 1);
      break;
    default:
      break;
  }
}

// Redraws the line from where it began, blanking what a shorter line left,
// and puts the cursor at the edit point; the screen scrolls first when the
// line would run past its end.
void ScreenModel::showLine(LineEditor& editor) {
  const int cellsOnScreen = rows_ * kColumns;
  int start = (editor.start.row - 1) * kColumns + (editor.start.column - 1);
  while (start + static_cast<int>(editor.text.size()) >= cellsOnScreen) {
    scrollUp();
    start -= kColumns;
  }
  const int shown = static_cast<int>(std::max(editor.text.size(), editor.shown));
  for (int i = 0; i < shown; ++i) {
    const int index = start + i;
    if (index >= cellsOnScreen) break;
    const std::uint8_t byte =
        i < static_cast<int>(editor.text.size()) ? static_cast<std::uint8_t>(editor.text[i]) : ' ';
    placeCharacter(index / kColumns + 1, index % kColumns + 1, byte);
  }
  editor.shown = editor.text.size();
  editor.start = CursorPosition{start / kColumns + 1, start % kColumns + 1};
  const int point = start + static_cast<int>(editor.point);
  cursor_ = CursorPosition{point / kColumns + 1, point % kColumns + 1};
  changed();
}

}  // namespace map2dmf

namespace map2dmf {

const std::array<std::uint8_t, 8>& ScreenModel::Glyph(std::uint8_t byte) {
  static const std::array<std::array<std::uint8_t, 8>, 256> font{};
  return font[byte];
}

}  // namespace map2dmf
