#include "terminal/cell_painter.h"

#include "terminal/terminal_device.h"

namespace map2dmf {
namespace {

// Never a real cell: what a cleared screen is taken to hold, so that every
// cell is drawn with its own colours after a clear, whatever the terminal's
// default colours are.
constexpr TerminalCell kUnknownCell{U'\0', 0xFF, 0xFF};

}  // namespace

void AppendUtf8(char32_t character, std::string& out) {
  const auto value = static_cast<std::uint32_t>(character);
  if (value < 0x80) {
    out.push_back(static_cast<char>(value));
  } else if (value < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (value >> 6)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else if (value < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (value >> 12)));
    out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (value >> 18)));
    out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  }
}

CellPainter::CellPainter(const TerminalDevice& device)
    : device_(device), colours_(device.colourDepth(), device.attributes()) {}

void CellPainter::startOver(int rows, int columns, std::string& out) {
  rows_ = rows;
  columns_ = columns;
  shown_.assign(static_cast<std::size_t>(rows * columns), kUnknownCell);
  out += device_.attributes().reset;
  out += device_.clearAll();
  known_ = true;
}

void CellPainter::paint(const std::vector<TerminalCell>& cells, int rows, int columns, std::string& out) {
  if (!known_ || rows != rows_ || columns != columns_) startOver(rows, columns, out);
  // Where the terminal's cursor is, and which colours it writes in; -1 and
  // none when not known.
  int cursorRow = -1;
  int cursorColumn = -1;
  int colours = -1;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const auto index = static_cast<std::size_t>(row * columns + column);
      const TerminalCell& cell = cells[index];
      if (cell == shown_[index]) continue;
      if (device_.lastCellScrolls() && row == rows - 1 && column == columns - 1) continue;
      if (row != cursorRow || column != cursorColumn) out += device_.moveTo(row, column);
      const int wanted = (cell.foreground & 15) * 16 + (cell.background & 15);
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
      shown_[index] = cell;
      cursorRow = row;
      // After the last column the cursor waits to wrap: where it is, is
      // better not assumed.
      cursorColumn = column + 1 < columns ? column + 1 : -1;
    }
  }
}

}  // namespace map2dmf
