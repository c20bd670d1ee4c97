#pragma once
// A terminal that takes the standard virtual-terminal sequences and 24-bit
// colour, as the Windows console does in its VT mode: the strings the cell
// painter needs, fixed rather than read from a description. The Windows
// console's port is one; the tests' ports below a console are others, so
// that they paint with the very strings the console gets.

#include <string>

#include "terminal/terminal_port.h"

namespace map2dmf {

class VtTerminalPort : public TerminalPort {
 public:
  ColourDepth colourDepth() const override { return ColourDepth::kDirect; }
  const AttributeStrings& attributes() const override { return attributes_; }
  // Whether the terminal wraps at once after the last column or, as xterm,
  // only at the next character differs between consoles: taken as at once.
  bool lastCellScrolls() const override { return true; }
  std::string moveTo(int row, int column) const override {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
  }
  const std::string& clearAll() const override { return clear_; }
  const std::string& showCursor() const override { return showCursor_; }
  const std::string& hideCursor() const override { return hideCursor_; }

 private:
  AttributeStrings attributes_{"\x1b[0m", "\x1b[1m", "\x1b[7m", "\x1b[4m", "\x1b[38;5;%p1%dm", "\x1b[48;5;%p1%dm"};
  std::string clear_ = "\x1b[H\x1b[2J";
  std::string showCursor_ = "\x1b[?25h";
  std::string hideCursor_ = "\x1b[?25l";
};

}  // namespace map2dmf
