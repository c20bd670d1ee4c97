#pragma once
// The break key. A signal handler only raises the flag; the program checks
// it where it reads files, draws or waits for keys, and ends through
// Interrupted, so that every file written so far is flushed and closed.

#include <atomic>

#include "common/failure.h"

namespace map2dmf {

inline std::atomic<bool>& InterruptFlag() {
  static std::atomic<bool> flag{false};
  return flag;
}

inline void RequestInterrupt() { InterruptFlag().store(true, std::memory_order_relaxed); }

inline void CheckInterrupt() {
  if (InterruptFlag().load(std::memory_order_relaxed)) throw Interrupted();
}

}  // namespace map2dmf
