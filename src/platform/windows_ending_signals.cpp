// The ending signals on Windows: Ctrl-C and Ctrl-Break, and the console
// window closing, reach the program through its console control handler,
// which runs on a thread of its own.

#include <windows.h>

#include <atomic>

#include "platform/ending_signals.h"

namespace map2dmf {
namespace {

std::atomic<bool> gSecondEndsAtOnce{false};
// The one global left: the console control handler is handed nothing but
// the event, so the run's stop is reached from here, set while
// EndingSignals lives.
std::atomic<StopSource*> gStop{nullptr};

bool StopRequested() {
  const StopSource* const stop = gStop.load();
  return stop != nullptr && stop->stopRequested();
}

void RequestStop() {
  if (StopSource* const stop = gStop.load()) stop->requestStop();
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // Not handled: the system's own handler ends the process at once.
      if (gSecondEndsAtOnce.load() && StopRequested()) return FALSE;
      RequestStop();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends as soon as this handler returns, so it waits: the
      // program sees the stop, writes out and closes its files and exits
      // (which ends this thread too) within the few seconds the system
      // grants.
      RequestStop();
      Sleep(INFINITE);
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

std::string_view EndingSignalsInWords() { return "Ctrl-C, Ctrl-Break, the console closing"; }

EndingSignals::EndingSignals(StopSource& stop, Second second) {
  gStop.store(&stop);
  gSecondEndsAtOnce.store(second == Second::kEndsAtOnce);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

EndingSignals::~EndingSignals() {
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  gStop.store(nullptr);
}

}  // namespace map2dmf
