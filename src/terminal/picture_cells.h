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
// map stays visible. A cell of one colour needs no libchafa; the others go
// to it packed side by side, each cell's shape depending on its own pixels
// only, so that converting a few cells costs only those few.
class PictureCells {
 public:
  static constexpr int kRows = 43;
  static constexpr int kCellPixels = 8;

  PictureCells();
  ~PictureCells();
  PictureCells(const PictureCells&) = delete;
  PictureCells& operator=(const PictureCells&) = delete;

  // Cells row after row, 80 of them per row, brought up to date with the
  // screen: only the cells whose blocks the screen marks as changed are
  // converted again, and the marks are forgotten.
  const std::vector<TerminalCell>& update(ScreenModel& screen);
  // Every cell converted afresh, whatever the marks say.
  const std::vector<TerminalCell>& convert(const ScreenModel& screen);

 private:
  struct Mixed {
    std::size_t cell;
    std::array<int, 16> counts;
  };

  void convertCells(std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> which);
  void convertMixed(std::span<const std::uint8_t> pixels);
  ChafaCanvas* canvasFor(int rows);
  TerminalCell cellAt(ChafaCanvas* canvas, int slot, std::span<const std::uint8_t> pixels, const Mixed& mixed) const;

  std::vector<ChafaCanvas*> canvases_;  // by the number of rows of cells they convert
  std::vector<Mixed> mixed_;
  std::vector<std::uint8_t> rgb_;
  std::vector<TerminalCell> cells_;
};

}  // namespace map2dmf
