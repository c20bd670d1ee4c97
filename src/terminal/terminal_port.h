#pragma once
// What the console on a terminal needs of the terminal below it: its size,
// the strings that move and clear and show or hide the cursor, how many
// colours it shows, the bytes going out to it and the keys and answers
// coming back as the bytes a terminal sends. A POSIX terminal and the
// Windows console each have one; the build chooses which, and nothing
// above this knows.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "terminal/colour_sequences.h"

namespace map2dmf {

struct TerminalSize {
  // The most rows and columns taken from the window: the screen uses 43 by
  // 80 of them, and a window said to be larger is kept as large as this,
  // so that nothing held cell by cell grows with what the terminal says.
  static constexpr int kMostRows = 1024;
  static constexpr int kMostColumns = 2048;

  int rows = 24;
  int columns = 80;
  // The window's size in pixels, when the terminal tells; 0 when not.
  int pixelWidth = 0;
  int pixelHeight = 0;

  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

class TerminalPort {
 public:
  virtual ~TerminalPort() = default;

  // Puts the terminal back as it was found; safe to call more than once.
  // Writing fails on nothing afterwards.
  virtual void restore() = 0;

  // Keys and answers come back on the same terminal the questions go to.
  virtual bool canAsk() const = 0;
  // What to ask the terminal of itself at the start: the questions of
  // TerminalQuestions that it takes without harm.
  virtual std::string_view questions() const = 0;

  virtual ColourDepth colourDepth() const = 0;
  virtual const AttributeStrings& attributes() const = 0;
  // Whether writing the screen's bottom right cell would scroll it.
  virtual bool lastCellScrolls() const = 0;

  virtual std::string moveTo(int row, int column) const = 0;  // both from 0
  virtual const std::string& clearAll() const = 0;
  virtual const std::string& showCursor() const = 0;
  virtual const std::string& hideCursor() const = 0;
  // Whether the glyph takes exactly one column.
  virtual bool showsInOneColumn(char32_t glyph) const = 0;

  virtual TerminalSize size() const = 0;

  // All the bytes (UTF-8 text and control sequences), however many writes
  // that takes. A terminal that takes no more fails with "Device I/O error".
  virtual void write(std::string_view bytes) = 0;

  enum class Input { kBytes, kNothing, kEnded };
  // Waits up to `wait` for keys and appends what came, in the bytes a
  // terminal sends for them; kEnded once the keyboard has nothing more to
  // give, ever (the end of a pipe or file).
  virtual Input read(std::string& into, std::chrono::milliseconds wait) = 0;
};

// This host's terminal on the program's standard input and output. Fails
// with "Device unavailable" when there is none the program can drive.
std::unique_ptr<TerminalPort> OpenTerminalPort();

// True when standard input or output is not a terminal.
bool StandardStreamsRedirected();

}  // namespace map2dmf
