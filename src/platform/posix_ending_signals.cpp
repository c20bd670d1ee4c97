// The ending signals on a POSIX host, caught through sigaction.

#include <signal.h>

#include <array>
#include <cstddef>

#include "platform/ending_signals.h"

namespace map2dmf {
namespace {

// The break key, its sibling Ctrl-\, a polite kill and a terminal that
// closes: each ends the run through the interrupt flag.
constexpr std::array kEndingSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP};
// A reader that went away and a file-size limit: by default each kills the
// process where it stands, with the tile in hand unwritten and the
// terminal as it was. Ignored, they make the write fail instead (EPIPE,
// EFBIG), and the run ends through its usual path.
constexpr std::array kIgnoredSignals{SIGPIPE, SIGXFSZ};

struct sigaction gPreviousEndingActions[kEndingSignals.size()];
struct sigaction gPreviousIgnoredActions[kIgnoredSignals.size()];

extern "C" void RaiseInterruptFlag(int) { RequestInterrupt(); }

// Raises the flag, and puts the default action back so that the same
// signal again ends the process at once.
extern "C" void RaiseInterruptFlagOnce(int signal) {
  RequestInterrupt();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

}  // namespace

EndingSignals::EndingSignals(Second second) {
  struct sigaction action {};
  action.sa_handler = second == Second::kEndsAtOnce ? RaiseInterruptFlagOnce : RaiseInterruptFlag;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    sigaction(kEndingSignals[i], &action, &gPreviousEndingActions[i]);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (std::size_t i = 0; i < kIgnoredSignals.size(); ++i) {
    sigaction(kIgnoredSignals[i], &ignore, &gPreviousIgnoredActions[i]);
  }
}

EndingSignals::~EndingSignals() {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    sigaction(kEndingSignals[i], &gPreviousEndingActions[i], nullptr);
  }
  for (std::size_t i = 0; i < kIgnoredSignals.size(); ++i) {
    sigaction(kIgnoredSignals[i], &gPreviousIgnoredActions[i], nullptr);
  }
}

}  // namespace map2dmf
