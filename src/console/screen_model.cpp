#include "console/screen_model.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "common/failure.h"
#include "console/line_editor.h"
#include "console/pc_font.h"

namespace map2dmf {

// Sets the pixels of one drawing call: each replaces what the screen shows
// there and marks its text cell as drawn over. The buffers and the cell
// height stay fixed for the call, so the loops hold them in registers.
struct ScreenModel::Painter {
  std::uint8_t* pixels;
  ScreenCell* cells;
  int cellHeight;  // 8 or 14: divisions by constants, no divide instruction
  unsigned rows;
  std::uint8_t colour;

  // x and y on the screen, so never negative.
  void set(int x, int y) const {
    const auto column = static_cast<unsigned>(x);
    const auto row = static_cast<unsigned>(y);
    pixels[row * Framebuffer::kWidth + column] = colour;
    const unsigned textRow = cellHeight == 8 ? row / 8 : row / 14;
    if (textRow < rows) cells[textRow * ScreenModel::kColumns + column / 8].showsText = false;
  }
};

namespace {

constexpr int kMaxRows = 43;
constexpr std::uint8_t kGraphicsTextColour = 15;
constexpr PixelPosition kScreenCentre{320, 175};

[[noreturn]] void FailIllegalFunctionCall() { throw Failure("Illegal function call"); }

void RequireColour(int colour) {
  if (colour < 0 || colour > 15) FailIllegalFunctionCall();
}

const ScreenCell kBlankCell{' ', 7, 0, true};

}  // namespace

ScreenModel::ScreenModel() : cells_(static_cast<std::size_t>(kColumns * kMaxRows), kBlankCell) {}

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
  framebuffer_.clear();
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
    target = ScreenCell{byte, static_cast<std::uint8_t>(foreground_), static_cast<std::uint8_t>(background_), true};
  }
}

void ScreenModel::paintCellPixels(int row, int column) {
  const ScreenCell& source = cellAt(row, column);
  const PcGlyph& glyph = PcFont::Glyph(source.byte);
  const int height = cellHeight();
  // A 14-row cell shows the 8-row glyph in its middle.
  const int glyphTop = (height - 8) / 2;
  const int top = (row - 1) * height;
  const int left = (column - 1) * 8;
  for (int line = 0; line < height; ++line) {
    const int glyphLine = line - glyphTop;
    const std::uint8_t bits = glyphLine >= 0 && glyphLine < 8 ? glyph[static_cast<std::size_t>(glyphLine)] : 0;
    std::uint8_t* out = framebuffer_.data() + (top + line) * kWidth + left;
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
  framebuffer_.scrollUp(cellHeight(), cellHeight() * rows_);
}

// --- graphics ----------------------------------------------------------------

void ScreenModel::requireGraphics(int colour) const {
  if (!canDraw(colour)) FailIllegalFunctionCall();
}

void ScreenModel::plotPoint(std::int16_t x, std::int16_t y, int colour) {
  requireGraphics(colour);
  drawingPosition_ = PixelPosition{x, y};
  if (OnScreen(drawingPosition_)) {
    painter(colour).set(x, y);
    changed();
  }
}

void ScreenModel::lineTo(std::int16_t x, std::int16_t y, int colour) {
  requireGraphics(colour);
  const PixelPosition from = drawingPosition_;
  drawingPosition_ = PixelPosition{x, y};
  if (DrawLine(painter(colour), from, drawingPosition_)) changed();
}

ScreenModel::Painter ScreenModel::painter(int colour) {
  return {framebuffer_.data(), cells_.data(), cellHeight(), static_cast<unsigned>(rows_),
          static_cast<std::uint8_t>(colour)};
}

// --- keys --------------------------------------------------------------------

std::string ScreenModel::takeKey() {
  emptyPolls_ = 0;
  return keys_.take();
}

std::string ScreenModel::pollKey() {
  if (keys_.empty() && keySource_) keySource_();
  if (!keys_.empty()) return takeKey();
  if (!keySource_) {
    // Only polls with nothing else happening between them count.
    if (changes_ != changesAtEmptyPoll_) emptyPolls_ = 0;
    changesAtEmptyPoll_ = changes_;
    if (++emptyPolls_ > kEmptyPollLimit) throw NoKeyWaiting();
  }
  return {};
}

std::string ScreenModel::waitKey() {
  while (keys_.empty()) {
    if (!keySource_) throw NoKeyWaiting();
    keySource_();
  }
  return takeKey();
}

// The line is edited in place on the screen, by the editor's rules.
std::string ScreenModel::readLine() {
  LineEditor editor(kMaxLineLength);
  LineOnScreen shown{cursor_, 0};
  while (editor.apply(waitKey())) showLine(editor, shown);
  editor.moveToEnd();
  showLine(editor, shown);
  newLine();
  changed();
  return editor.text();
}

// Redraws the line from where it began, blanking what a shorter line left,
// and puts the cursor at the edit point; the screen scrolls first when the
// line would run past its end.
void ScreenModel::showLine(const LineEditor& editor, LineOnScreen& shown) {
  const std::string& text = editor.text();
  const int cellsOnScreen = rows_ * kColumns;
  int start = (shown.start.row - 1) * kColumns + (shown.start.column - 1);
  while (start + static_cast<int>(text.size()) >= cellsOnScreen) {
    scrollUp();
    start -= kColumns;
  }
  const int length = static_cast<int>(std::max(text.size(), shown.length));
  for (int i = 0; i < length; ++i) {
    const int index = start + i;
    if (index >= cellsOnScreen) break;
    const std::uint8_t byte =
        i < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]) : ' ';
    placeCharacter(index / kColumns + 1, index % kColumns + 1, byte);
  }
  shown.length = text.size();
  shown.start = CursorPosition{start / kColumns + 1, start % kColumns + 1};
  const int point = start + static_cast<int>(editor.point());
  cursor_ = CursorPosition{point / kColumns + 1, point % kColumns + 1};
  changed();
}

}  // namespace map2dmf
