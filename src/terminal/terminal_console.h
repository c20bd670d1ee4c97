#pragma once
// The console on a terminal: a ScreenModel holds every rule of the screen,
// and this front end shows the model on the terminal and feeds it the
// terminal's keys in the PC's form. Bytes are shown as the PC character set
// in Unicode, never sent raw, in the PC's own colours as near as the
// terminal can show them without changing its palette. The graphics screen
// is shown as one image in pixels where the terminal can show images, and
// elsewhere as 80x43 cells of block and line characters, with the text rows
// written over it shown as text.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/stop_token.h"
#include "console/console_services.h"
#include "console/screen_model.h"
#include "terminal/cell_painter.h"
#include "terminal/drawing_queue.h"
#include "terminal/key_decoder.h"
#include "terminal/picture_cells.h"
#include "terminal/picture_pixels.h"
#include "terminal/picture_protocol.h"
#include "terminal/terminal_port.h"
#include "terminal/worker_thread.h"

namespace map2dmf {

class TerminalConsole : public ConsoleServices {
 public:
  // Takes over the terminal on standard output, reading keys from standard
  // input; fails with "Device unavailable" when there is no terminal to
  // take. Asks the terminal whether it shows images unless MAP2DMF_PICTURE
  // says how to show the graphics screen. stop ends every call with
  // Interrupted once asked for.
  explicit TerminalConsole(StopToken stop = {});
  // The same on the terminal port given.
  TerminalConsole(std::unique_ptr<TerminalPort> port, StopToken stop);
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
  // does not spin. Once the keyboard has ended (keys piped in, all used)
  // waiting for another key fails with "Input past end".
  std::string pollKey() override;
  std::string readLine() override;
  // Drawing is painted into the model on a second thread (DrawingQueue);
  // every other call waits for it first.
  void plotPoint(std::int16_t x, std::int16_t y, int colour) override;
  void lineTo(std::int16_t x, std::int16_t y, int colour) override;

  // Gives the terminal back as it was found: safe to call more than once
  // and from the front end's last catch. Later calls change only the model;
  // waiting for a key afterwards fails with NoKeyWaiting.
  void restore();

  // True when standard input or output is not a terminal.
  static bool isRedirected();

  PictureProtocol pictureProtocol() const { return protocol_; }

 private:
  void askTerminal();
  void requireTerminalFor(ScreenMode mode, int rows);
  void afterChange();
  void settle();
  bool canQueue(int colour);
  void fetchKeys();
  void readKeys(std::chrono::milliseconds firstWait);
  void render();
  void fillGrid(const TerminalSize& size);
  void putCell(int row, int column, TerminalCell cell, char32_t fallback);
  bool displayable(char32_t glyph);

  StopToken stop_;
  ScreenModel model_;
  WorkerThread worker_;  // after the model, which it works on to the end
  DrawingQueue drawing_{model_, worker_};
  std::optional<bool> graphicsMode_;  // as the model had it when drawing began
  std::unique_ptr<TerminalPort> device_;
  KeyDecoder decoder_;
  TerminalAnswers answers_;
  PictureProtocol protocol_ = PictureProtocol::kCells;
  std::unique_ptr<PictureCells> pictureCells_;
  std::unique_ptr<PicturePixels> picturePixels_;
  std::unique_ptr<CellPainter> painter_;
  std::vector<TerminalCell> grid_;
  TerminalSize gridSize_;
  std::string frame_;
  std::string readBuffer_;
  bool active_ = false;
  bool inputEnded_ = false;
  bool editingLine_ = false;
  bool shownEditing_ = false;
  bool imageShown_ = false;
  bool framePending_ = false;
  int changesSinceClock_ = 0;
  std::unordered_map<char32_t, bool> displayable_;
  std::uint64_t shownChanges_ = ~std::uint64_t{0};
  TerminalSize shownSize_{0, 0, 0, 0};
  std::chrono::steady_clock::time_point lastInput_{};
  std::chrono::steady_clock::time_point answerStart_{};  // when the sequence in hand began
  std::chrono::steady_clock::time_point nextFrame_{};
  std::chrono::steady_clock::duration frameInterval_ = std::chrono::milliseconds(33);
};

}  // namespace map2dmf
