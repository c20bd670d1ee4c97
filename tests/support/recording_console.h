#pragma once
// A console that shows nothing and never waits, like the batch front end's
// NullConsole, but keeps each call in order, so that tests can check what
// was drawn and written and in which order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/stop_token.h"
#include "console/console_services.h"

namespace map2dmf {

struct ConsoleCall {
  enum class Kind {
    kClearScreen,
    kSetTextSize,
    kSelectTextMode,
    kSelectGraphicsMode,
    kSetColour,
    kSetCursor,
    kWriteText,
    kPollKey,
    kReadLine,
    kPlotPoint,
    kLineTo,
  };
  Kind kind = Kind::kClearScreen;
  // setTextSize: rows; setColour: foreground, background; setCursor: row,
  // column; plotPoint, lineTo: x, y, colour.
  int first = 0;
  int second = 0;
  int colour = 0;
  std::string text;      // writeText's bytes
  bool lineEnd = false;  // writeText's line end

  bool operator==(const ConsoleCall&) const = default;
};

class RecordingConsole : public ConsoleServices {
 public:
  explicit RecordingConsole(StopToken stop = {}) : stop_(stop) {}

  void clearScreen() override;
  void setTextSize(int rows) override;
  void selectTextMode() override;
  void selectGraphicsMode() override;
  void setColour(int foreground, int background) override;
  void setCursor(int row, int column) override;
  void writeText(std::string_view bytes, bool lineEnd) override;
  // Enter, at once. The stop is honoured here and in the drawing calls, as
  // it is wherever the program waits or draws.
  std::string pollKey() override;
  std::string readLine() override;
  void plotPoint(std::int16_t x, std::int16_t y, int colour) override;
  void lineTo(std::int16_t x, std::int16_t y, int colour) override;

  const std::vector<ConsoleCall>& calls() const { return calls_; }
  void clear() { calls_.clear(); }
  // The calls of one kind, in order.
  std::vector<ConsoleCall> callsOf(ConsoleCall::Kind kind) const;
  // The text written, a "\n" standing for each line end.
  std::string textWritten() const;

 private:
  void record(ConsoleCall call);

  StopToken stop_;
  std::vector<ConsoleCall> calls_;
};

// Shorthands for the expected calls of a test.
ConsoleCall PlotCall(int x, int y, int colour);
ConsoleCall LineCall(int x, int y, int colour);
ConsoleCall TextCall(std::string text, bool lineEnd);

}  // namespace map2dmf
