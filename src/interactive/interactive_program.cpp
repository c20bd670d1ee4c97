#include "interactive/interactive_program.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "common/exit_status.h"
#include "common/failure.h"
#include "common/stop_token.h"
#include "interactive/main_driver.h"
#include "interactive/terminal_window.h"
#include "platform/ending_signals.h"
#include "platform/host.h"
#include "platform/system_clock.h"
#include "terminal/terminal_console.h"

namespace map2dmf {
namespace {

struct Outcome {
  int status = kExitSuccess;
  std::string report;      // the failure report line, shown again once the terminal is back
  std::string plainWords;  // what the report means and what to do
  std::string error;       // anything else that went wrong
};

Outcome RunOnTerminal(std::optional<TerminalConsole>& console, StopToken stop) {
  Outcome outcome;
  try {
    const std::unique_ptr<FileSystem> fileSystem = MakeHostFileSystem();
    SystemClock clock;
    console.emplace(stop);
    // After a failure a key still held down must not answer the prompt.
    const auto shortPause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); };
    MainDriver driver(*console, *fileSystem, clock, TerminalConsole::isRedirected(), shortPause);
    outcome.status = driver.run();
    outcome.report = driver.failureReport();
    outcome.plainWords = driver.plainWords();
  } catch (const Interrupted&) {
    outcome.status = kExitInterrupted;
  } catch (const Failure& failure) {
    // Only a failure before the run began, such as no terminal to take.
    outcome.status = kExitFailure;
    outcome.report = MainDriver::ReportLineFor(failure.message(), failure.placeText());
    if (failure.message() == "Device unavailable") outcome.plainWords = UnavailableTerminalWords();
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
  if (!WaitForAWindowLargeEnough(stop.token())) {
    std::fputs("map2dmf: interrupted\n", stderr);
    return kExitInterrupted;
  }
  std::optional<TerminalConsole> console;
  const Outcome outcome = RunOnTerminal(console, stop.token());
  FlushAllOpenFiles();
  if (console) console->restore();

  if (!outcome.report.empty()) std::printf("%s\n", outcome.report.c_str());
  if (!outcome.plainWords.empty()) std::printf("map2dmf: %s\n", outcome.plainWords.c_str());
  if (!outcome.error.empty()) std::fprintf(stderr, "map2dmf: %s\n", outcome.error.c_str());
  if (outcome.status == kExitInterrupted) std::fputs("map2dmf: interrupted\n", stderr);
  SayWhenTerminalIsTooSmall();
  std::fflush(stdout);
  return outcome.status;
}

}  // namespace map2dmf
