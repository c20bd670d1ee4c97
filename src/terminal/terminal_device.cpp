#include "terminal/terminal_device.h"

#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cwchar>

#include "common/failure.h"
#include "terminal/picture_protocol.h"
#include "terminal/terminfo_output.h"

namespace map2dmf {
namespace {

constexpr std::size_t kReadChunk = 4096;

// The terminal's description, loaded for TERM and dropped again; defined
// at the end of the file, after <term.h>, whose capability macros take
// ordinary words such as "columns" and "lines".
bool LoadDescription(int output);
void DropDescription();

int EnvironmentNumber(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return 0;
  const long number = std::strtol(value, nullptr, 10);
  return number > 0 && number < 10000 ? static_cast<int>(number) : 0;
}

}  // namespace

TerminalDevice::TerminalDevice(int input, int output)
    : input_(input), output_(output), inputIsTerminal_(::isatty(input) != 0), outputIsTerminal_(::isatty(output) != 0) {
  if (std::getenv("TERM") == nullptr || !LoadDescription(output)) throw Failure("Device unavailable");
  cursorAddress_ = stringCapability("cup");
  if (cursorAddress_.empty()) {
    DropDescription();
    throw Failure("Device unavailable");
  }
  clear_ = plainCapability("clear");
  showCursor_ = plainCapability("cnorm");
  hideCursor_ = plainCapability("civis");
  enterScreen_ = plainCapability("smcup");
  leaveScreen_ = plainCapability("rmcup");
  // The colours' formats stay as they are until a colour fills them in.
  attributes_ = {plainCapability("sgr0"), plainCapability("bold"),   plainCapability("rev"),
                 plainCapability("smul"), stringCapability("setaf"), stringCapability("setab")};
  lastCellScrolls_ = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  describedRows_ = std::max(tigetnum("lines"), 1);
  describedColumns_ = std::max(tigetnum("cols"), 1);
  const char* colorterm = std::getenv("COLORTERM");
  colourDepth_ = ColourDepthFor(colorterm == nullptr ? "" : colorterm, tigetnum("colors"),
                                !attributes_.foreground.empty() && !attributes_.background.empty());
  takeLine();
  active_ = true;
  write(enterScreen_ + hideCursor_);
}

TerminalDevice::~TerminalDevice() {
  restore();
  DropDescription();
}

std::string TerminalDevice::stringCapability(const char* name) const {
  const char* value = tigetstr(name);
  // (char*) -1 stands for a name that is no string capability.
  if (value == nullptr || reinterpret_cast<std::uintptr_t>(value) == ~std::uintptr_t{0}) return {};
  return value;
}

std::string TerminalDevice::plainCapability(const char* name) const {
  const std::string value = stringCapability(name);
  return TerminfoOutput(value.c_str());
}

// Keys one by one as they are typed, without echo; the break key stays a
// signal. The suspend key is switched off: a program stopped in the middle
// would leave the terminal in these settings.
void TerminalDevice::takeLine() {
  lineFd_ = inputIsTerminal_ ? input_ : (outputIsTerminal_ ? output_ : -1);
  if (lineFd_ < 0) return;
  termios line{};
  if (::tcgetattr(lineFd_, &line) != 0) return;
  savedLine_ = line;
  line.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  line.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  line.c_cc[VMIN] = 1;
  line.c_cc[VTIME] = 0;
  line.c_cc[VSUSP] = _POSIX_VDISABLE;
  ::tcsetattr(lineFd_, TCSADRAIN, &line);
}

void TerminalDevice::restore() {
  if (!active_) return;
  active_ = false;
  try {
    write(attributes_.reset + showCursor_ + leaveScreen_);
  } catch (const Failure&) {
    // A terminal gone away: there is nothing left to put back on it.
  }
  if (savedLine_) ::tcsetattr(lineFd_, TCSADRAIN, &*savedLine_);
}

std::string TerminalDevice::moveTo(int row, int column) const {
  return TerminfoOutput(tiparm(cursorAddress_.c_str(), row, column));
}

std::string_view TerminalDevice::questions() const { return TerminalQuestions(); }

bool TerminalDevice::showsInOneColumn(char32_t glyph) const { return wcwidth(static_cast<wchar_t>(glyph)) == 1; }

std::optional<TerminalSize> WindowSizeOf(int output) {
  winsize window{};
  if (::ioctl(output, TIOCGWINSZ, &window) != 0 || window.ws_row == 0 || window.ws_col == 0) return std::nullopt;
  TerminalSize size;
  size.rows = std::min<int>(window.ws_row, TerminalSize::kMostRows);
  size.columns = std::min<int>(window.ws_col, TerminalSize::kMostColumns);
  // Cut down, the cells keep their size in pixels.
  size.pixelWidth = size.columns == window.ws_col ? window.ws_xpixel : window.ws_xpixel / window.ws_col * size.columns;
  size.pixelHeight = size.rows == window.ws_row ? window.ws_ypixel : window.ws_ypixel / window.ws_row * size.rows;
  return size;
}

// The kernel's idea of the window first; what the environment or the
// terminal's description says when there is none (output to a file).
TerminalSize TerminalDevice::size() const {
  if (const std::optional<TerminalSize> window = WindowSizeOf(output_)) return *window;
  TerminalSize size;
  size.rows =
      std::min(EnvironmentNumber("LINES") > 0 ? EnvironmentNumber("LINES") : describedRows_, TerminalSize::kMostRows);
  size.columns = std::min(EnvironmentNumber("COLUMNS") > 0 ? EnvironmentNumber("COLUMNS") : describedColumns_,
                          TerminalSize::kMostColumns);
  return size;
}

void TerminalDevice::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(output_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{output_, POLLOUT, 0};
      ::poll(&ready, 1, -1);
      continue;
    }
    throw Failure("Device I/O error");
  }
}

TerminalDevice::Input TerminalDevice::read(std::string& into, std::chrono::milliseconds wait) {
  pollfd ready{input_, POLLIN, 0};
  const int count = ::poll(&ready, 1, static_cast<int>(wait.count()));
  if (count <= 0) return Input::kNothing;  // nothing, or a signal came
  char buffer[kReadChunk];
  const ssize_t got = ::read(input_, buffer, sizeof buffer);
  if (got > 0) {
    into.append(buffer, static_cast<std::size_t>(got));
    return Input::kBytes;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return Input::kNothing;
  // The end of the keys, or a terminal that has gone (EIO).
  return Input::kEnded;
}

}  // namespace map2dmf

#include <term.h>

namespace map2dmf {
namespace {

bool LoadDescription(int output) {
  int error = 0;
  return setupterm(nullptr, output, &error) == OK;
}

void DropDescription() {
  if (cur_term != nullptr) del_curterm(cur_term);
}

}  // namespace
}  // namespace map2dmf
