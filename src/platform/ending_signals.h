#pragma once
// The signals that end a run from outside: the break key (SIGINT), the
// quit key Ctrl-\ (SIGQUIT), a polite kill (SIGTERM) and a terminal that
// closes (SIGHUP). Both front ends catch them here, in one way: a handler
// only asks the run's StopSource to stop, and the program checks its token
// where it reads files, draws or waits for keys and ends through
// Interrupted, so that every file written so far is flushed and closed and
// the terminal is given back. A closed pipe (SIGPIPE) and a file-size limit
// (SIGXFSZ) are ignored here, so that they fail the write that met them
// instead of killing the process.

#include <string_view>

#include "common/stop_token.h"

namespace map2dmf {

// Catches the ending signals for stop, and ignores SIGPIPE and SIGXFSZ,
// while it lives; puts back what was there before when it goes. Handlers
// do not restart system calls, so that a wait for a key returns at once.
// One lives at a time, and stop must outlive it.
// The ways of ending a run from outside on this host, for the help texts:
// "Ctrl-C, Ctrl-\\, SIGTERM, SIGHUP" on POSIX hosts.
std::string_view EndingSignalsInWords();

class EndingSignals {
 public:
  enum class Second {
    kCaughtAgain,  // every signal only asks for the stop
    kEndsAtOnce,   // a second signal of the same kind ends the process at once
  };

  explicit EndingSignals(StopSource& stop, Second second = Second::kCaughtAgain);
  ~EndingSignals();
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;
};

}  // namespace map2dmf
