// The POSIX host's terminal: the one TERM describes, on standard input
// and output.

#include <unistd.h>

#include <clocale>
#include <memory>

#include "terminal/terminal_device.h"
#include "terminal/terminal_port.h"

namespace map2dmf {

std::unique_ptr<TerminalPort> OpenTerminalPort() {
  // Only the character classes, for the widths of glyphs: numbers are the
  // program's own business.
  std::setlocale(LC_CTYPE, "");
  return std::make_unique<TerminalDevice>(STDIN_FILENO, STDOUT_FILENO);
}

bool StandardStreamsRedirected() { return ::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0; }

}  // namespace map2dmf
