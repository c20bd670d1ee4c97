#pragma once
// The host's clock in local time.

#include "platform/clock.h"

namespace map2dmf {

class SystemClock : public Clock {
 public:
  ClockDate today() override;
  // Hundredths are the sub-second part, cut (not rounded) to hundredths.
  ClockTime timeOfDay() override;
};

}  // namespace map2dmf
