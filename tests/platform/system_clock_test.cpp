#include "platform/system_clock.h"

#include <gtest/gtest.h>

namespace map2dmf {
namespace {

// The calendar fields come from a structure counting months from 0 and
// years from 1900; this catches either offset going missing.
TEST(SystemClockTest, GivesACalendarDateAndATimeOfDayInRange) {
  SystemClock clock;
  const ClockDate date = clock.today();
  EXPECT_GE(date.year, 2024);
  EXPECT_LE(date.year, 9999);
  EXPECT_GE(date.month, 1);
  EXPECT_LE(date.month, 12);
  EXPECT_GE(date.day, 1);
  EXPECT_LE(date.day, 31);

  const ClockTime time = clock.timeOfDay();
  EXPECT_GE(time.hours, 0);
  EXPECT_LE(time.hours, 23);
  EXPECT_GE(time.minutes, 0);
  EXPECT_LE(time.minutes, 59);
  EXPECT_GE(time.seconds, 0);
  EXPECT_LE(time.seconds, 59);
  EXPECT_GE(time.hundredths, 0);
  EXPECT_LE(time.hundredths, 99);
}

}  // namespace
}  // namespace map2dmf
