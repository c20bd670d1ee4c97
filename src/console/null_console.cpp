/*
 * Discards output and answers input at once, yet calls CheckInterrupt on key polls and drawing so
 * that a long run can still be broken off.
 */
#include "console/null_console.h"

#include "platform/ending_signals.h"

namespace map2dmf {

void NullConsole::setTextSize(int) {}
void NullConsole::setColour(int, int) {}
void NullConsole::setCursor(int, int) {}
void NullConsole::writeText(std::string_view, bool) {}

std::string NullConsole::pollKey() {
  CheckInterrupt();
  // Never empty, so WaitForKey returns after one poll.
  return "\r";
}

std::string NullConsole::readLine() { return {}; }

void NullConsole::plotPoint(std::int16_t, std::int16_t, int) { CheckInterrupt(); }

void NullConsole::lineTo(std::int16_t, std::int16_t, int) { CheckInterrupt(); }

}  // namespace map2dmf
