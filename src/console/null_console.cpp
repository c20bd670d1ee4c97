/*
 * Discards output and answers input at once, checking the stop token in key polls and drawing
 * calls.
 */
#include "console/null_console.h"

namespace map2dmf {

void NullConsole::setTextSize(int) {}
void NullConsole::setColour(int, int) {}
void NullConsole::setCursor(int, int) {}
void NullConsole::writeText(std::string_view, bool) {}

std::string NullConsole::pollKey() {
  // Checked before answering, so a stopped run gets Interrupted instead of another Enter.
  stop_.throwIfStopped();
  return "\r";
}

std::string NullConsole::readLine() { return {}; }

void NullConsole::plotPoint(std::int16_t, std::int16_t, int) { stop_.throwIfStopped(); }

void NullConsole::lineTo(std::int16_t, std::int16_t, int) { stop_.throwIfStopped(); }

}  // namespace map2dmf
