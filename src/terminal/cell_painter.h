#pragma once
// Keeps what the terminal shows, cell by cell, and writes only what has to
// change to make it show a new grid: the cursor moved where the next
// changed cell is, the colours set when they differ, the glyph in UTF-8.

#include <string>
#include <vector>

#include "terminal/colour_sequences.h"
#include "terminal/picture_cells.h"

namespace map2dmf {

class TerminalPort;

class CellPainter {
 public:
  // In the colours of the terminal's depth, or of the depth given.
  explicit CellPainter(const TerminalPort& device);
  CellPainter(const TerminalPort& device, ColourDepth depth);

  // The terminal's screen is not known any more (a new size, an image
  // drawn over the cells): the next paint clears it and draws every cell.
  void forget() { known_ = false; }

  // Appends to out what makes the terminal show cells, a grid of rows x
  // columns row after row. The glyphs must be one column wide each.
  // Without a cursor on the screen (whose colour may come from the cell
  // under it), a cell may go out in another form that shows the same
  // pixels, where that asks less change of the colours.
  void paint(const std::vector<TerminalCell>& cells, int rows, int columns, bool cursorShown, std::string& out);

 private:
  void startOver(int rows, int columns, std::string& out);
  TerminalCell cheapestForm(const TerminalCell& cell, int colours) const;
  std::size_t changeCost(const TerminalCell& cell, int colours) const;

  const TerminalPort& device_;
  ColourSequences colours_;
  bool coloursApart_;  // each colour can change alone, attributes untouched
  std::vector<TerminalCell> shown_;
  int rows_ = 0;
  int columns_ = 0;
  bool known_ = false;
};

}  // namespace map2dmf
