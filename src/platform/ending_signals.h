#pragma once
// The signals that end a run from outside: the break key (SIGINT), the
// quit key Ctrl-\ (SIGQUIT), a polite kill (SIGTERM) and a terminal that
// closes (SIGHUP). Both front ends catch them here, in one way: a handler
// only raises the interrupt flag, and the program checks it where it reads
// files, draws or waits for keys and ends through Interrupted, so that
// every file written so far is flushed and closed and the terminal is
// given back. A closed pipe (SIGPIPE) and a file-size limit (SIGXFSZ) are
// ignored here, so that they fail the write that met them instead of
// killing the process.

#include <atomic>

#include "common/failure.h"

namespace map2dmf {

inline std::atomic<bool>& InterruptFlag() {
  static std::atomic<bool> flag{false};
  return flag;
}

inline void RequestInterrupt() { InterruptFlag().store(true, std::memory_order_relaxed); }

inline bool InterruptRequested() { return InterruptFlag().load(std::memory_order_relaxed); }

inline void CheckInterrupt() {
  if (InterruptRequested()) throw Interrupted();
}

// Catches the ending signals, and ignores SIGPIPE and SIGXFSZ, while it
// lives; puts back what was there before when it goes. Handlers do not restart system calls, so that a
// wait for a key returns at once.
class EndingSignals {
 public:
  enum class Second {
    kCaughtAgain,  // every signal only raises the flag
    kEndsAtOnce,   // a second signal of the same kind ends the process at once
  };

  explicit EndingSignals(Second second = Second::kCaughtAgain);
  ~EndingSignals();
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;
};

}  // namespace map2dmf
