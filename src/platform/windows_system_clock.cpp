// The host clock on Windows: the local time the system keeps, to the
// millisecond.

#include <windows.h>

#include "platform/system_clock.h"

namespace map2dmf {

ClockDate SystemClock::today() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return ClockDate{now.wDay, now.wMonth, now.wYear};
}

ClockTime SystemClock::timeOfDay() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return ClockTime{now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

}  // namespace map2dmf
