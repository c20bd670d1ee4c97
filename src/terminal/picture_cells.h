#pragma once
// The graphics screen as terminal cells, for terminals that show no images:
// each 8x8 block of pixels becomes one character cell, a block or line
// symbol in two of the PC colours the block holds.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "console/screen_model.h"
#include "terminal/worker_thread.h"

namespace map2dmf {

// One cell of the terminal picture: a character in two PC colours.
struct TerminalCell {
  char32_t glyph = U' ';
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;

  friend bool operator==(const TerminalCell&, const TerminalCell&) = default;
};

// Turns the graphics screen into 80x43 cells over its top 344 pixel rows.
// A block of one colour is a blank in it. Any other block takes, of the
// block and line symbols every terminal font has, the one whose shape in
// two of the block's own colours gets the most of its 64 pixels right:
// the colours are always exact PC colours present in the block, and a
// block of more than one colour never shows as one plain colour, so that
// a one-pixel line of a map stays visible. The picture is flat colours, so
// counting pixels that match is the whole measure; it is exact and cheap
// enough for every block of every frame.
class PictureCells {
 public:
  static constexpr int kRows = 43;
  static constexpr int kCellPixels = 8;

  // With a worker, every other row is converted on it.
  explicit PictureCells(WorkerThread* worker = nullptr);

  // Cells row after row, 80 of them per row, brought up to date with the
  // screen: only the blocks whose pixels differ from those converted last
  // time are converted again. Comparing costs far less than converting,
  // and nothing while drawing.
  const std::vector<TerminalCell>& update(const ScreenModel& screen);
  // Every cell converted afresh.
  const std::vector<TerminalCell>& convert(const ScreenModel& screen);

 private:
  void convertCells(std::span<const std::uint8_t> pixels, bool all);
  void convertRows(std::span<const std::uint8_t> pixels, bool all, int firstRow, int rowStep);

  WorkerThread* worker_;
  std::vector<TerminalCell> cells_;
  std::vector<std::uint8_t> converted_;  // the pixels the cells were made from
};

}  // namespace map2dmf
