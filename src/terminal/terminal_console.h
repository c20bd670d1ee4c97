#pragma once
// The console on a terminal: a ScreenModel holds every rule of the screen,
// and this front end shows the model with ncurses and feeds it the
// terminal's keys in the PC's form. Bytes are shown as the PC character set
// in Unicode, never sent raw; the graphics screen is shown as 80x43 cells
// of block and line characters in the PC's 16 colours, with the text rows
// written over it shown as text.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "console/console_services.h"
#include "console/screen_model.h"
#include "terminal/picture_cells.h"

struct screen;

namespace map2dmf {

class TerminalConsole : public ConsoleServices {
 public:
  // Takes over the terminal on standard input and output; fails with
  // "Device unavailable" when there is none to take.
  TerminalConsole();
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void clearScreen() override;
  // A size or mode needing more rows or columns than the terminal has fails
  // with "Illegal function call": 80x25 for 25-row text, 80x43 for 43-row
  // text and for the graphics screen.
  void setTextSize(int rows) override;
  void selectTextMode() override;
  void selectGraphicsMode() override;
  void setColour(int foreground, int background) override;
  void setCursor(int row, int column) override;
  void writeText(std::string_view bytes, bool lineEnd) override;
  // Shows the screen, then waits briefly for a key, so that a loop of polls
  // does not spin.
  std::string pollKey() override;
  std::string readLine() override;
  void plotPoint(std::int16_t x, std::int16_t y, int colour) override;
  void lineTo(std::int16_t x, std::int16_t y, int colour) override;

  // Gives the terminal back as it was found: safe to call more than once
  // and from the front end's last catch. Later calls change only the model;
  // waiting for a key afterwards fails with NoKeyWaiting.
  void restore();

  // True when standard input or output is not a terminal.
  static bool isRedirected();

  const ScreenModel& model() const { return model_; }

 private:
  enum class Palette { kMonochrome, kEight, kSixteen, kXterm256, kRedefined, kDirect };

  void setUpColours();
  void requireTerminalFor(ScreenMode mode, int rows);
  void afterChange();
  void fetchKeys();
  void readAvailableKeys(int firstWaitMilliseconds);
  void render();
  void drawText();
  void drawPicture();
  void putCell(int row, int column, TerminalCell cell, char32_t fallback);
  int colourNumber(int pcColour) const;
  int pairFor(int foreground, int background);
  bool displayable(char32_t glyph);

  ScreenModel model_;
  std::unique_ptr<PictureCells> picture_;
  ::screen* terminal_ = nullptr;
  bool active_ = false;
  bool editingLine_ = false;
  bool shownEditing_ = false;
  bool redrawAll_ = true;
  Palette palette_ = Palette::kMonochrome;
  std::array<bool, 256> pairReady_{};
  std::unordered_map<char32_t, bool> displayable_;
  std::uint64_t shownChanges_ = ~std::uint64_t{0};
  std::chrono::steady_clock::time_point nextFrame_{};
  std::chrono::steady_clock::duration frameInterval_ = std::chrono::milliseconds(33);
};

}  // namespace map2dmf
