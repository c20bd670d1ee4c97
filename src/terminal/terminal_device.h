#pragma once
// The terminal itself: its description from the terminfo database, its
// line settings (keys one by one, no echo, the break key still a signal),
// its alternate screen, its size, and the bytes going out to it and coming
// in from the keyboard. Nothing here knows what is drawn.

#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/colour_sequences.h"
#include "terminal/terminal_port.h"

namespace map2dmf {

// The kernel's idea of the window of the terminal on output, no more than
// TerminalSize::kMostRows by kMostColumns cells (the pixels cut down with
// them); nothing when output is no terminal, or one that tells no size.
std::optional<TerminalSize> WindowSizeOf(int output);

class TerminalDevice final : public TerminalPort {
 public:
  // Takes over the terminal that TERM describes, writing to output and
  // reading keys from input (which may be a pipe of keys rather than the
  // terminal). Fails with "Device unavailable" when TERM names no terminal
  // or one that cannot place the cursor (such as "dumb").
  TerminalDevice(int input, int output);
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  // Puts the line settings and the screen back as they were; safe to call
  // more than once. Writing fails on nothing afterwards.
  void restore() override;

  bool inputIsTerminal() const { return inputIsTerminal_; }
  bool outputIsTerminal() const { return outputIsTerminal_; }
  // Keys and answers come back on the same terminal the questions go to.
  bool canAsk() const override { return inputIsTerminal_ && outputIsTerminal_; }
  // Every one of TerminalQuestions.
  std::string_view questions() const override;

  ColourDepth colourDepth() const override { return colourDepth_; }
  const AttributeStrings& attributes() const override { return attributes_; }
  // Whether writing the screen's bottom right cell would scroll it.
  bool lastCellScrolls() const override { return lastCellScrolls_; }

  std::string moveTo(int row, int column) const override;  // both from 0
  const std::string& clearAll() const override { return clear_; }
  const std::string& showCursor() const override { return showCursor_; }
  const std::string& hideCursor() const override { return hideCursor_; }

  // As the locale's character classes have it.
  bool showsInOneColumn(char32_t glyph) const override;

  TerminalSize size() const override;

  // All the bytes, however many writes that takes. A terminal that takes
  // no more fails with "Device I/O error".
  void write(std::string_view bytes) override;

  // Waits up to `wait` for keys and appends what came; kEnded once the
  // keyboard has nothing more to give, ever (the end of a pipe or file).
  Input read(std::string& into, std::chrono::milliseconds wait) override;

 private:
  std::string stringCapability(const char* name) const;
  // A string that takes no parameters, as it goes to the terminal.
  std::string plainCapability(const char* name) const;
  void takeLine();

  int input_;
  int output_;
  bool inputIsTerminal_ = false;
  bool outputIsTerminal_ = false;
  bool active_ = false;
  int lineFd_ = -1;  // the terminal whose line settings were changed
  std::optional<termios> savedLine_;
  ColourDepth colourDepth_ = ColourDepth::kMonochrome;
  AttributeStrings attributes_;
  bool lastCellScrolls_ = false;
  std::string cursorAddress_;
  std::string clear_;
  std::string showCursor_;
  std::string hideCursor_;
  std::string enterScreen_;
  std::string leaveScreen_;
  int describedRows_ = 24;
  int describedColumns_ = 80;
};

}  // namespace map2dmf
