// map2dmf: the interactive converter on a terminal. It asks for the map
// directory, makes it the current one, lets the operator pick maps and
// converts each into its tile files and log there, until "STOP" is chosen.

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/exit_status.h"
#include "common/failure.h"
#include "common/stop_token.h"
#include "common/version.h"
#include "interactive/main_driver.h"
#include "platform/ending_signals.h"
#include "platform/host.h"
#include "platform/posix_file_system.h"
#include "platform/standard_streams.h"
#include "platform/system_clock.h"
#include "terminal/terminal_console.h"

namespace map2dmf {
namespace {

constexpr int kNeededColumns = 80;
constexpr int kNeededRows = 43;

constexpr std::string_view kUsage =
    "Usage: map2dmf\n"
    "       map2dmf --help | --version\n"
    "\n"
    "Converts winAPRS maps (*.map) into one-degree DOS map files (.dmf) and a\n"
    "processing log (.log) per map. It asks for the directory that holds the\n"
    "maps (Enter keeps the current one) and writes every tile file and log\n"
    "into that directory. It shows the maps found there to pick with the\n"
    "arrow keys and Enter, and ends when STOP is chosen. Every tile is drawn\n"
    "as it is converted; press a key to go on to the next. Ctrl-C (or\n"
    "Ctrl-\\) ends at once, keeping the files written so far.\n"
    "\n"
    "Needs a terminal of at least 80 columns and 43 rows. map2dmf-batch\n"
    "converts maps without the screen.\n"
    "\n"
    "Exit status: 0 when STOP is chosen; 1 after a failure, whose report\n"
    "stays on the screen; 2 for arguments it does not take; 130 when\n"
    "interrupted.\n";

// The size of the terminal on standard output, when there is one.
std::optional<winsize> TerminalSize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return std::nullopt;
  }
  return size;
}

void SayWhenTerminalIsTooSmall() {
  const std::optional<winsize> size = TerminalSize();
  if (!size || (size->ws_col >= kNeededColumns && size->ws_row >= kNeededRows)) return;
  std::printf("map2dmf needs a terminal of at least %dx%d; this one is %dx%d.\n", kNeededColumns, kNeededRows,
              size->ws_col, size->ws_row);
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
    console.emplace(stop);
    // After a failure a key still held down must not answer the prompt.
    const auto shortPause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); };
    MainDriver driver(*console, fileSystem, clock, TerminalConsole::isRedirected(), shortPause);
    outcome.status = driver.run();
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

int Main(int argc, char** argv) {
  ReserveStandardStreams();
  if (argc > 1) {
    const std::string_view argument = argv[1];
    if (argc == 2 && argument == "--version") {
      std::fputs(VersionText("map2dmf").c_str(), stdout);
      return kExitSuccess;
    }
    const bool help = argc == 2 && (argument == "--help" || argument == "-h");
    std::fputs(kUsage.data(), help ? stdout : stderr);
    return help ? kExitSuccess : kExitUsage;
  }

  StopSource stop;
  const EndingSignals signals(stop);
  std::optional<TerminalConsole> console;
  const Outcome outcome = RunOnTerminal(console, stop.token());
  FlushAllOpenFiles();
  if (console) console->restore();

  if (!outcome.report.empty()) std::printf("%s\n", outcome.report.c_str());
  if (!outcome.error.empty()) std::fprintf(stderr, "map2dmf: %s\n", outcome.error.c_str());
  if (outcome.status == kExitInterrupted) std::fputs("map2dmf: interrupted\n", stderr);
  SayWhenTerminalIsTooSmall();
  std::fflush(stdout);
  return outcome.status;
}

}  // namespace
}  // namespace map2dmf

int main(int argc, char** argv) { return map2dmf::Main(argc, argv); }
