/*
 * Runs the interactive program on a POSIX terminal and turns the way it ended into last words and
 * an exit status. RunOnTerminal does the run and folds its result, or what it catches, into an
 * Outcome without printing. RunInteractiveProgram then flushes the open files, gives the terminal
 * back and only then prints from that Outcome, so the order of its calls matters.
 */
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <thread>

#include "common/exit_status.h"
#include "common/failure.h"
#include "common/stop_token.h"
#include "interactive/interactive_program.h"
#include "interactive/main_driver.h"
#include "platform/ending_signals.h"
#include "platform/host.h"
#include "platform/posix_file_system.h"
#include "platform/system_clock.h"
#include "terminal/terminal_console.h"
#include "terminal/terminal_device.h"

namespace map2dmf {
namespace {

constexpr int kNeededColumns = 80;
constexpr int kNeededRows = 43;

void SayWhenTerminalIsTooSmall() {
  const std::optional<TerminalSize> size = WindowSizeOf(STDOUT_FILENO);
  // An unknown size stays silent. Both limits are inclusive: 80x43 passes, 80x42 is reported.
  if (!size || (size->columns >= kNeededColumns && size->rows >= kNeededRows)) return;
  std::printf("map2dmf needs a terminal of at least %dx%d; this one is %dx%d.\n", kNeededColumns, kNeededRows,
              size->columns, size->rows);
}

struct Outcome {
  int status = kExitSuccess;
  std::string report;  // the failure report line, shown again once the terminal is back
  std::string error;   // anything else that went wrong
};

Outcome RunOnTerminal(std::optional<TerminalConsole>& console, StopToken stop) {
  Outcome outcome;
  try {
    PosixFileSystem fileSystem;
    SystemClock clock;
    // The caller owns the optional, so the console outlives this function. If its constructor
    // throws, the optional stays empty and the caller has nothing to restore.
    console.emplace(stop);
    // After a failure a key still held down must not answer the prompt.
    const auto shortPause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); };
    MainDriver driver(*console, fileSystem, clock, TerminalConsole::isRedirected(), shortPause);
    outcome.status = driver.run();
    // Copied, because the driver and its string end with this block.
    outcome.report = driver.failureReport();
  } catch (const Interrupted&) {
    outcome.status = kExitInterrupted;
  } catch (const Failure& failure) {
    // Only a failure before the run began, such as no terminal to take.
    outcome.status = kExitFailure;
    outcome.report = MainDriver::ReportLineFor(failure.message(), failure.placeText());
  } catch (const std::exception& exception) {
    outcome.status = kExitFailure;
    outcome.error = exception.what();
  }
  return outcome;
}

}  // namespace

int RunInteractiveProgram() {
  StopSource stop;
  const EndingSignals signals(stop);
  std::optional<TerminalConsole> console;
  const Outcome outcome = RunOnTerminal(console, stop.token());
  FlushAllOpenFiles();
  if (console) console->restore();

  if (!outcome.report.empty()) std::printf("%s\n", outcome.report.c_str());
  if (!outcome.error.empty()) std::fprintf(stderr, "map2dmf: %s\n", outcome.error.c_str());
  // A break at the failure report's key prompt leaves both a report and this status, so both lines
  // are printed.
  if (outcome.status == kExitInterrupted) std::fputs("map2dmf: interrupted\n", stderr);
  SayWhenTerminalIsTooSmall();
  std::fflush(stdout);
  return outcome.status;
}

}  // namespace map2dmf
