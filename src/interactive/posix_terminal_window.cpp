#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <thread>

#include "common/exit_status.h"
#include "common/failure.h"
#include "common/shown_name.h"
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
  if (!size || (size->columns >= kNeededColumns && size->rows >= kNeededRows)) return;
  std::printf("map2dmf needs a terminal of at least %dx%d; this one is %dx%d.\n", kNeededColumns, kNeededRows,
              size->columns, size->rows);
}

bool IsLargeEnough(const TerminalSize& size) { return size.columns >= kNeededColumns && size.rows >= kNeededRows; }

// Whether a key read from the terminal's line (whole lines, as the line
// is still cooked) says to go on: Enter, or the keyboard's end.
bool EnterPressed() {
  char line[256];
  const ssize_t got = ::read(STDIN_FILENO, line, sizeof line);
  if (got <= 0) return got == 0;
  return std::string_view(line, static_cast<std::size_t>(got)).find('\n') != std::string_view::npos;
}

// Before the banner: a window too small for the tiles is told so, and the
// run waits until the window is large enough, or Enter goes on into the
// failure the size will bring. Only when both keys and screen are the
// terminal: keys piped in are the run's, and nobody is there to resize.
// False when the run is ended from outside meanwhile.
bool WaitForAWindowLargeEnough(StopToken stop) {
  if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0) return true;
  const std::optional<TerminalSize> size = WindowSizeOf(STDOUT_FILENO);
  if (!size || IsLargeEnough(*size)) return true;
  std::printf(
      "map2dmf needs a window of at least %dx%d (columns x rows); this one is %dx%d.\n"
      "Make the window larger and map2dmf goes on by itself, or press Enter to go\n"
      "on as it is (the run then ends with \"Illegal function call\" before the\n"
      "first tile is shown).\n",
      kNeededColumns, kNeededRows, size->columns, size->rows);
  std::fflush(stdout);
  // The size is probed again while waiting: a resize shows within a tenth
  // of a second, with no handler for it to install.
  constexpr int kProbeMilliseconds = 100;
  for (;;) {
    if (stop.stopRequested()) return false;
    pollfd keys{STDIN_FILENO, POLLIN, 0};
    if (::poll(&keys, 1, kProbeMilliseconds) > 0 && EnterPressed()) break;
    const std::optional<TerminalSize> now = WindowSizeOf(STDOUT_FILENO);
    if (!now || IsLargeEnough(*now)) break;
  }
  // What was typed while waiting is not an answer to the prompt to come.
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  return true;
}

// What to do when TERM names no terminal the program can drive.
std::string TermWords() {
  const char* term = std::getenv("TERM");
  const std::string example = "set it to the terminal's type, such as TERM=xterm-256color map2dmf";
  if (term == nullptr || *term == '\0') {
    return "TERM is not set, so map2dmf cannot tell which terminal this is; " + example +
           " (or export TERM=xterm-256color first)";
  }
  return "TERM=" + ShownName(term) +
         " is not a terminal type this system's terminfo knows, or one that cannot place the cursor (such as dumb); " +
         example + " (infocmp TYPE tells whether a type is known)";
}

struct Outcome {
  int status = kExitSuccess;
  std::string report;      // the failure report line, shown again once the terminal is back
  std::string plainWords;  // what the report means and what to do
  std::string error;       // anything else that went wrong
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
    outcome.plainWords = driver.plainWords();
  } catch (const Interrupted&) {
    outcome.status = kExitInterrupted;
  } catch (const Failure& failure) {
    // Only a failure before the run began, such as no terminal to take.
    outcome.status = kExitFailure;
    outcome.report = MainDriver::ReportLineFor(failure.message(), failure.placeText());
    if (failure.message() == "Device unavailable") outcome.plainWords = TermWords();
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
