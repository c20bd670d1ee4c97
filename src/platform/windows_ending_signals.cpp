// The ending signals on Windows: Ctrl-C and Ctrl-Break, and the console
// window closing, reach the program through its console control handler,
// which runs on a thread of its own.

#include <windows.h>

#include <atomic>

#include "platform/ending_signals.h"

namespace map2dmf {
namespace {

std::atomic<bool> gSecondEndsAtOnce{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // Not handled: the system's own handler ends the process at once.
      if (gSecondEndsAtOnce.load() && InterruptRequested()) return FALSE;
      RequestInterrupt();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends as soon as this handler returns, so it waits: the
      // program sees the flag, writes out and closes its files and exits
      // (which ends this thread too) within the few seconds the system
      // grants.
      RequestInterrupt();
      Sleep(INFINITE);
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

EndingSignals::EndingSignals(Second second) {
  gSecondEndsAtOnce.store(second == Second::kEndsAtOnce);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

EndingSignals::~EndingSignals() { SetConsoleCtrlHandler(OnConsoleEvent, FALSE); }

}  // namespace map2dmf
