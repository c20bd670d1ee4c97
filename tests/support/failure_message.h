#pragma once
// The message of the Failure an operation raises, for tests that check
// which of the program's messages a fault gives.

#include <functional>
#include <string>

#include "common/failure.h"

namespace map2dmf {

// "(no failure)" when the operation raises none.
inline std::string FailureMessage(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const Failure& failure) {
    return failure.message();
  }
  return "(no failure)";
}

}  // namespace map2dmf
