/*
 * Pads log columns to the next zone and turns one clock reading each into fixed-width date or time
 * text.
 */
#include "output/number_format.h"

namespace map2dmf {
namespace {

constexpr int kZoneWidth = 14;

// Keeps only the last two digits, so 1998 gives "98"; a negative value would not yield digits.
void AppendTwoDigits(std::string& out, int value) {
  out.push_back(static_cast<char>('0' + (value / 10) % 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

// For columns from 0 up the result is 1 to 14, never 0: column 10 gives 4, column 14 gives 14.
int ZoneBlanks(int column) { return kZoneWidth - column % kZoneWidth; }

std::string DateText(Clock& clock) {
  const ClockDate date = clock.today();
  std::string out;
  AppendTwoDigits(out, date.month);
  out.push_back('-');
  AppendTwoDigits(out, date.day);
  out.push_back('-');
  AppendTwoDigits(out, date.year / 100);
  AppendTwoDigits(out, date.year);
  return out;
}

std::string TimeText(Clock& clock) {
  ClockTime time = clock.timeOfDay();
  // Half a second rounds up and may carry twice: 10:59:59.50 reads 11:00:00.
  if (time.hundredths >= 50) {
    ++time.seconds;
    if (time.seconds == 60) {
      time.seconds = 0;
      ++time.minutes;
    }
    if (time.minutes == 60) {
      time.minutes = 0;
      ++time.hours;  // not carried into the day: 23:59:59.50 reads 24:00:00
    }
  }
  std::string out;
  AppendTwoDigits(out, time.hours);
  out.push_back(':');
  AppendTwoDigits(out, time.minutes);
  out.push_back(':');
  AppendTwoDigits(out, time.seconds);
  return out;
}

}  // namespace map2dmf
