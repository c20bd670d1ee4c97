#include "terminal/cell_painter.h"

#include "common/pc_character_set.h"
#include "terminal/terminal_port.h"

namespace map2dmf {
namespace {

// Never a real cell: what a cleared screen is taken to hold, so that every
// cell is drawn with its own colours after a clear, whatever the terminal's
// default colours are.
constexpr TerminalCell kUnknownCell{U'\0', 0xFF, 0xFF};

// The block symbols whose complement is among them too: the symbol in two
// colours shows the same pixels as its complement in the two swapped.
char32_t ComplementOf(char32_t glyph) {
  switch (glyph) {
    case U'\u2580': return U'\u2584';  // ▀ ▄
    case U'\u2584': return U'\u2580';
    case U'\u258C': return U'\u2590';  // ▌ ▐
    case U'\u2590': return U'\u258C';
    case U'\u2598': return U'\u259F';  // ▘ ▟
    case U'\u259F': return U'\u2598';
    case U'\u259D': return U'\u2599';  // ▝ ▙
    case U'\u2599': return U'\u259D';
    case U'\u2596': return U'\u259C';  // ▖ ▜
    case U'\u259C': return U'\u2596';
    case U'\u2597': return U'\u259B';  // ▗ ▛
    case U'\u259B': return U'\u2597';
    case U'\u259A': return U'\u259E';  // ▚ ▞
    case U'\u259E': return U'\u259A';
    default: return U'\0';
  }
}

int ColoursOf(const TerminalCell& cell) { return (cell.foreground & 15) * 16 + (cell.background & 15); }

}  // namespace

// Where colours can change one at a time (they carry no attributes), a
// block symbol may go out as its complement in the colours swapped, where
// that asks less change of the colours the terminal writes in: the same
// pixels, and the same again where a terminal shows a selection in
// reverse. (A blank's foreground is not free to take: a selection shows
// it.)
TerminalCell CellPainter::cheapestForm(const TerminalCell& cell, int colours) const {
  const char32_t complement = ComplementOf(cell.glyph);
  if (complement == U'\0') return cell;
  const TerminalCell swapped{complement, cell.background, cell.foreground};
  return changeCost(swapped, colours) < changeCost(cell, colours) ? swapped : cell;
}

// The bytes that make the terminal write in the cell's colours.
std::size_t CellPainter::changeCost(const TerminalCell& cell, int colours) const {
  const int wanted = ColoursOf(cell);
  if (wanted == colours) return 0;
  if (wanted % 16 == colours % 16) return colours_.foregroundFor(cell.foreground).size();
  if (wanted / 16 == colours / 16) return colours_.backgroundFor(cell.background).size();
  return colours_.coloursFor(cell.foreground, cell.background).size();
}

CellPainter::CellPainter(const TerminalPort& device) : CellPainter(device, device.colourDepth()) {}

CellPainter::CellPainter(const TerminalPort& device, ColourDepth depth)
    : device_(device),
      colours_(depth, device.attributes()),
      coloursApart_(!colours_.foregroundFor(0).empty() && !colours_.backgroundFor(0).empty()) {}

void CellPainter::startOver(int rows, int columns, std::string& out) {
  rows_ = rows;
  columns_ = columns;
  shown_.assign(static_cast<std::size_t>(rows * columns), kUnknownCell);
  out += device_.attributes().reset;
  out += device_.clearAll();
  known_ = true;
}

void CellPainter::paint(const std::vector<TerminalCell>& cells, int rows, int columns, bool cursorShown,
                        std::string& out) {
  const bool otherForms = coloursApart_ && !cursorShown;
  if (!known_ || rows != rows_ || columns != columns_) startOver(rows, columns, out);
  // Where the terminal's cursor is, and which colours it writes in; -1 and
  // none when not known.
  int cursorRow = -1;
  int cursorColumn = -1;
  int colours = -1;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const auto index = static_cast<std::size_t>(row * columns + column);
      if (cells[index] == shown_[index]) continue;
      if (device_.lastCellScrolls() && row == rows - 1 && column == columns - 1) continue;
      if (row != cursorRow || column != cursorColumn) out += device_.moveTo(row, column);
      // What is shown is kept as asked for; it goes out in whichever form
      // of the same pixels costs least.
      const TerminalCell cell = colours >= 0 && otherForms ? cheapestForm(cells[index], colours) : cells[index];
      const int wanted = ColoursOf(cell);
      if (wanted != colours) {
        const std::string& foregroundOnly = colours_.foregroundFor(cell.foreground);
        const std::string& backgroundOnly = colours_.backgroundFor(cell.background);
        if (colours >= 0 && colours % 16 == wanted % 16 && !foregroundOnly.empty()) {
          out += foregroundOnly;
        } else if (colours >= 0 && colours / 16 == wanted / 16 && !backgroundOnly.empty()) {
          out += backgroundOnly;
        } else if (colours >= 0 && !foregroundOnly.empty() && !backgroundOnly.empty()) {
          // Nothing but colours was set since the full sequence: no reset.
          out += colours_.coloursFor(cell.foreground, cell.background);
        } else {
          out += colours_.sequenceFor(cell.foreground, cell.background);
        }
        colours = wanted;
      }
      AppendUtf8(cell.glyph, out);
      shown_[index] = cells[index];
      cursorRow = row;
      // After the last column the cursor waits to wrap: where it is, is
      // better not assumed.
      cursorColumn = column + 1 < columns ? column + 1 : -1;
    }
  }
}

}  // namespace map2dmf
