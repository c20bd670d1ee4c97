#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "common/shown_name.h"
#include "interactive/terminal_window.h"
#include "terminal/terminal_device.h"

namespace map2dmf {
namespace {

bool IsLargeEnough(const TerminalSize& size) { return WindowIsLargeEnough(size.columns, size.rows); }

// Whether a key read from the terminal's line (whole lines, as the line
// is still cooked) says to go on: Enter, or the keyboard's end.
bool EnterPressed() {
  char line[256];
  const ssize_t got = ::read(STDIN_FILENO, line, sizeof line);
  if (got <= 0) return got == 0;
  return std::string_view(line, static_cast<std::size_t>(got)).find('\n') != std::string_view::npos;
}

}  // namespace

void SayWhenTerminalIsTooSmall() {
  const std::optional<TerminalSize> size = WindowSizeOf(STDOUT_FILENO);
  if (!size || IsLargeEnough(*size)) return;
  TellTheTerminalIsTooSmall(size->columns, size->rows);
}

bool WaitForAWindowLargeEnough(StopToken stop) {
  if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0) return true;
  const std::optional<TerminalSize> size = WindowSizeOf(STDOUT_FILENO);
  if (!size || IsLargeEnough(*size)) return true;
  TellTheWindowIsTooSmallWhileWaiting(size->columns, size->rows);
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

// When TERM names no terminal the program can drive.
std::string UnavailableTerminalWords() {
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

}  // namespace map2dmf
