// The ending signals on a POSIX host, caught through sigaction.

#include <signal.h>

#include <array>
#include <atomic>
#include <cstddef>

#include "platform/ending_signals.h"

namespace map2dmf {
namespace {

// The break key, its sibling Ctrl-\, a polite kill and a terminal that
// closes: each ends the run through its stop.
constexpr std::array kEndingSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP};
// A reader that went away and a file-size limit: by default each kills the
// process where it stands, with the tile in hand unwritten and the
// terminal as it was. Ignored, they make the write fail instead (EPIPE,
// EFBIG), and the run ends through its usual path.
constexpr std::array kIgnoredSignals{SIGPIPE, SIGXFSZ};

struct sigaction gPreviousEndingActions[kEndingSignals.size()];
struct sigaction gPreviousIgnoredActions[kIgnoredSignals.size()];

// The one global left: a signal handler is handed nothing but the signal's
// number, so the run's stop is reached from here, set while EndingSignals
// lives.
std::atomic<StopSource*> gStop{nullptr};
static_assert(std::atomic<StopSource*>::is_always_lock_free);

void RequestStop() {
  if (StopSource* const stop = gStop.load(std::memory_order_relaxed)) stop->requestStop();
}

extern "C" void AskForStop(int) { RequestStop(); }

// Asks for the stop, and puts the default action back so that the same
// signal again ends the process at once.
extern "C" void AskForStopOnce(int signal) {
  RequestStop();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

}  // namespace

std::string_view EndingSignalsInWords() { return "Ctrl-C, Ctrl-\\, SIGTERM, SIGHUP"; }

EndingSignals::EndingSignals(StopSource& stop, Second second) {
  gStop.store(&stop);
  struct sigaction action {};
  action.sa_handler = second == Second::kEndsAtOnce ? AskForStopOnce : AskForStop;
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
  gStop.store(nullptr);
}

}  // namespace map2dmf
