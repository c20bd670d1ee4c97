#pragma once
// The batch front end's console when it makes pictures: the screen model,
// drawn into as the interactive program's screen is, with every key wait
// answered at once by Enter and every line read empty, like the console
// that draws nowhere. What the model holds at a tile's key wait is the
// tile's preview with its status line, and it stays so until the next
// tile clears it.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/stop_token.h"
#include "console/console_services.h"
#include "console/screen_model.h"

namespace map2dmf {

class PictureConsole : public ConsoleServices {
 public:
  // stop ends every key wait and drawing with Interrupted once asked for.
  explicit PictureConsole(StopToken stop = {}) : stop_(stop) {}

  void clearScreen() override { screen_.clearScreen(); }
  void setTextSize(int rows) override { screen_.setTextSize(rows); }
  void selectTextMode() override { screen_.selectTextMode(); }
  void selectGraphicsMode() override { screen_.selectGraphicsMode(); }
  void setColour(int foreground, int background) override { screen_.setColour(foreground, background); }
  void setCursor(int row, int column) override { screen_.setCursor(row, column); }
  void writeText(std::string_view bytes, bool lineEnd) override { screen_.writeText(bytes, lineEnd); }
  // Enter, at once; the stop is honoured here and at every drawing.
  std::string pollKey() override;
  std::string readLine() override;
  void plotPoint(std::int16_t x, std::int16_t y, int colour) override;
  void lineTo(std::int16_t x, std::int16_t y, int colour) override;

  const ScreenModel& screen() const { return screen_; }

 private:
  StopToken stop_;
  ScreenModel screen_;
};

}  // namespace map2dmf
