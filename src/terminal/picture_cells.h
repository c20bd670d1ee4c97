#pragma once
// The graphics screen as terminal cells: libchafa picks each cell's shape
// from block and line symbols; the colours are then fixed to PC colours
// that the cell really holds.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "console/screen_model.h"

struct ChafaCanvas;

namespace map2dmf {

// One cell of the terminal picture: a character in two PC colours.
struct TerminalCell {
  char32_t glyph = U' ';
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;

  friend bool operator==(const TerminalCell&, const TerminalCell&) = default;
};

// Turns the graphics screen into 80x43 cells over its top 344 pixel rows.
// The shapes come from libchafa's block and line symbols; the colours are
// always exact PC colours present in the cell, and a cell with more than
// one colour never shows as one plain colour, so that a one-pixel line of a
// map stays visible.
class PictureCells {
 public:
  static constexpr int kRows = 43;
  static constexpr int kCellPixels = 8;

  PictureCells();
  ~PictureCells();
  PictureCells(const PictureCells&) = delete;
  PictureCells& operator=(const PictureCells&) = delete;

  // Cells row after row, 80 of them per row.
  const std::vector<TerminalCell>& convert(const ScreenModel& screen);

 private:
  TerminalCell cellAt(std::span<const std::uint8_t> pixels, int row, int column, const std::array<int, 16>& counts);

  ChafaCanvas* canvas_ = nullptr;
  std::vector<std::uint8_t> rgb_;
  std::vector<TerminalCell> cells_;
};

}  // namespace map2dmf
