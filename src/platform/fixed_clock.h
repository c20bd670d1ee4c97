#pragma once
// A clock that always tells the same moment, for reproducible runs: the
// fuzzers, the benchmark and the tests.

#include "platform/clock.h"

namespace map2dmf {

class FixedClock : public Clock {
 public:
  FixedClock(ClockDate date, ClockTime time) : date_(date), time_(time) {}
  ClockDate today() override { return date_; }
  ClockTime timeOfDay() override { return time_; }

 private:
  ClockDate date_;
  ClockTime time_;
};

}  // namespace map2dmf
