/*
 * Passes plotting on to the screen and answers input itself, checking for a stop before each
 * stroke.
 */
#include "pictures/picture_console.h"

namespace map2dmf {

// Returns carriage return at once, never waiting for input.
std::string PictureConsole::pollKey() {
  stop_.throwIfStopped();
  return "\r";
}

// Unlike the others, doesn't check for a stop.
std::string PictureConsole::readLine() { return {}; }

void PictureConsole::plotPoint(std::int16_t x, std::int16_t y, int colour) {
  stop_.throwIfStopped();
  screen_.plotPoint(x, y, colour);
}

void PictureConsole::lineTo(std::int16_t x, std::int16_t y, int colour) {
  stop_.throwIfStopped();
  screen_.lineTo(x, y, colour);
}

}  // namespace map2dmf
