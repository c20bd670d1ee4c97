#pragma once
// The console as a PC shows it, held in memory: the 80-column text grid of
// 25 or 43 rows with its cursor and colours, the 640x350 graphics screen
// with its drawing position, and the keyboard queue. Every rule of clearing,
// scrolling, clipping and text over graphics lives here; front ends only
// render a model and feed it keys, and tests drive it directly.

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console_services.h"
#include "console/framebuffer.h"
#include "console/key_queue.h"

namespace map2dmf {

// One character cell of the text grid.
struct ScreenCell {
  std::uint8_t byte = ' ';
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  // On the graphics screen: the cell still shows the glyph of its byte as
  // written, with no drawing over it since. Always true in text mode.
  bool showsText = true;

  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

struct CursorPosition {
  int row = 1;     // from 1
  int column = 1;  // from 1

  friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

enum class ScreenMode { kText, kGraphics };

// Raised when something waits for a key that can never come: the queue is
// empty and no key source is attached (a test that forgot its keys).
class NoKeyWaiting : public std::logic_error {
 public:
  NoKeyWaiting() : std::logic_error("ScreenModel: a key was awaited but none is queued") {}
};

class LineEditor;

class ScreenModel : public ConsoleServices {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kWidth = Framebuffer::kWidth;
  static constexpr int kHeight = Framebuffer::kHeight;
  static constexpr std::size_t kMaxLineLength = 255;
  // Consecutive polls of an empty queue, without a key source and with no
  // change to the screen between them, after which pollKey decides that
  // the caller waits in vain.
  static constexpr int kEmptyPollLimit = 10000;

  // The start-up console: text mode, 25 rows, colours 7 on 0, blank.
  ScreenModel();

  // ConsoleServices. Every byte written is a glyph, none a control; the
  // cursor wraps to the next row as soon as column 80 is written. A cursor
  // off the screen, a colour outside 0-15 and drawing outside graphics mode
  // fail with "Illegal function call". On the graphics screen text is
  // always colour 15 on 0 and replaces the whole of each cell it covers.
  void clearScreen() override;
  void setTextSize(int rows) override;
  void selectTextMode() override;
  void selectGraphicsMode() override;
  void setColour(int foreground, int background) override;
  void setCursor(int row, int column) override;
  void writeText(std::string_view bytes, bool lineEnd) override;
  std::string pollKey() override;
  std::string readLine() override;
  void plotPoint(std::int16_t x, std::int16_t y, int colour) override;
  void lineTo(std::int16_t x, std::int16_t y, int colour) override;
  // Whether plotPoint and lineTo take the colour now, rather than fail
  // with "Illegal function call": in graphics mode, colours 0 to 15.
  bool canDraw(int colour) const { return mode_ == ScreenMode::kGraphics && IsColour(colour); }
  static bool IsColour(int colour) { return colour >= 0 && colour <= 15; }

  // Keys. A key is one character, or "\0" followed by a scan code.
  void pushKey(std::string key) { keys_.push(std::move(key)); }
  // Each character of text as one ordinary key.
  void pushKeys(std::string_view text) { keys_.pushKeys(text); }
  void pushExtendedKey(std::uint8_t scanCode) { keys_.pushExtended(scanCode); }
  std::size_t queuedKeys() const { return keys_.size(); }
  // Called whenever a key is wanted and none is queued (once per pollKey,
  // repeatedly inside readLine); it may push keys. A front end renders and
  // fetches the terminal's keys here.
  void setKeySource(std::function<void()> source) { keySource_ = std::move(source); }

  // What the screen shows.
  ScreenMode mode() const { return mode_; }
  int rows() const { return rows_; }
  const ScreenCell& cell(int row, int column) const;  // both from 1
  // The bytes of one text row, all 80 of them.
  std::string rowText(int row) const;
  CursorPosition cursor() const { return cursor_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  // Pixel rows per text row on the graphics screen: 8 with 43 rows, 14 with 25.
  int cellHeight() const { return rows_ == 25 ? 14 : 8; }
  std::uint8_t pixel(int x, int y) const { return framebuffer_.pixel(x, y); }  // 0 off the screen
  // All pixels, row after row, for renderers.
  std::span<const std::uint8_t> pixels() const { return framebuffer_.pixels(); }
  PixelPosition drawingPosition() const { return drawingPosition_; }
  // Grows with every change to what the screen shows; a renderer redraws
  // when it differs from the value it last drew.
  std::uint64_t changeCount() const { return changes_; }

 private:
  // Where readLine's line stands on the screen.
  struct LineOnScreen {
    CursorPosition start;
    std::size_t length = 0;  // characters shown from start
  };

  ScreenCell& cellAt(int row, int column);
  void blankAll();
  void putCharacter(std::uint8_t byte);
  void placeCharacter(int row, int column, std::uint8_t byte);
  void paintCellPixels(int row, int column);
  void newLine();
  void scrollUp();
  void requireGraphics(int colour) const;
  // What sets the pixels of one drawing call in the colour.
  struct Painter;
  Painter painter(int colour);
  std::string takeKey();
  std::string waitKey();
  void showLine(const LineEditor& editor, LineOnScreen& shown);
  void changed() { ++changes_; }

  ScreenMode mode_ = ScreenMode::kText;
  int rows_ = 25;
  int foreground_ = 7;
  int background_ = 0;
  CursorPosition cursor_;
  std::vector<ScreenCell> cells_;
  Framebuffer framebuffer_;
  PixelPosition drawingPosition_{320, 175};
  KeyQueue keys_;
  std::function<void()> keySource_;
  int emptyPolls_ = 0;
  std::uint64_t changesAtEmptyPoll_ = 0;
  std::uint64_t changes_ = 0;
};

}  // namespace map2dmf
