#pragma once
// The clock door: the date and the time of day with hundredths.

namespace map2dmf {

struct ClockDate {
  int day = 1;
  int month = 1;
  int year = 1980;
};

struct ClockTime {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockDate today() = 0;
  virtual ClockTime timeOfDay() = 0;
};

}  // namespace map2dmf
