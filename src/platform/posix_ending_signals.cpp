// The ending signals on a POSIX host, caught through sigaction.

#include <signal.h>

#include <array>
#include <cstddef>

#include "platform/ending_signals.h"

namespace map2dmf {
namespace {

constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP};

struct sigaction gPreviousActions[kEndingSignals.size()];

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
    sigaction(kEndingSignals[i], &action, &gPreviousActions[i]);
  }
}

EndingSignals::~EndingSignals() {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    sigaction(kEndingSignals[i], &gPreviousActions[i], nullptr);
  }
}

}  // namespace map2dmf
