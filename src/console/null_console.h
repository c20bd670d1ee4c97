#pragma once
// The console of the batch front end: it shows nothing, keeps nothing and
// never waits. Every key wait is answered at once with Enter and every
// line read is empty, so a conversion runs straight through; the run's stop
// is still honoured wherever the program waits or draws.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/stop_token.h"
#include "console/console_services.h"

namespace map2dmf {

class NullConsole : public ConsoleServices {
 public:
  // stop ends every key wait and drawing with Interrupted once asked for.
  explicit NullConsole(StopToken stop = {}) : stop_(stop) {}

  void clearScreen() override {}
  void setTextSize(int rows) override;
  void selectTextMode() override {}
  void selectGraphicsMode() override {}
  void setColour(int foreground, int background) override;
  void setCursor(int row, int column) override;
  void writeText(std::string_view bytes, bool lineEnd) override;
  std::string pollKey() override;
  std::string readLine() override;
  void plotPoint(std::int16_t x, std::int16_t y, int colour) override;
  void lineTo(std::int16_t x, std::int16_t y, int colour) override;

 private:
  StopToken stop_;
};

}  // namespace map2dmf
