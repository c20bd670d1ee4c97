/*
 * Hands drawing to the screen model and answers input without waiting, testing for an interrupt at
 * each key poll, point and line.
 */
#include "pictures/picture_console.h"

#include "platform/ending_signals.h"

namespace map2dmf {

std::string PictureConsole::pollKey() {
  CheckInterrupt();
  return "\r";
}

std::string PictureConsole::readLine() { return {}; }

void PictureConsole::plotPoint(std::int16_t x, std::int16_t y, int colour) {
  CheckInterrupt();
  screen_.plotPoint(x, y, colour);
}

void PictureConsole::lineTo(std::int16_t x, std::int16_t y, int colour) {
  CheckInterrupt();
  screen_.lineTo(x, y, colour);
}

}  // namespace map2dmf
