// The host clock on a POSIX host: clock_gettime and the local time zone.

#include <ctime>

#include "platform/system_clock.h"

namespace map2dmf {
namespace {

struct LocalMoment {
  std::tm fields{};
  long nanoseconds = 0;
};

LocalMoment Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  LocalMoment moment;
  localtime_r(&now.tv_sec, &moment.fields);
  moment.nanoseconds = now.tv_nsec;
  return moment;
}

}  // namespace

ClockDate SystemClock::today() {
  const LocalMoment now = Now();
  return ClockDate{now.fields.tm_mday, now.fields.tm_mon + 1, now.fields.tm_year + 1900};
}

ClockTime SystemClock::timeOfDay() {
  const LocalMoment now = Now();
  // A leap second shows as 59, as the PC's clock never shows 60.
  const int seconds = now.fields.tm_sec > 59 ? 59 : now.fields.tm_sec;
  return ClockTime{now.fields.tm_hour, now.fields.tm_min, seconds, static_cast<int>(now.nanoseconds / 10'000'000)};
}

}  // namespace map2dmf
