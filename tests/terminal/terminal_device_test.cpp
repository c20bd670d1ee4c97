#include "terminal/terminal_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "terminal/terminfo_output.h"

namespace map2dmf {
namespace {

// The delay marks of a description are for tputs, never for the terminal:
// what it puts out has neither the marks nor padding in their place.
TEST(TerminfoOutput, DelayMarksNeverReachTheTerminal) {
  struct Case {
    const char* text;
    std::string out;
  };
  const Case cases[] = {
      {"\x1b[H\x1b[J$<50>", "\x1b[H\x1b[J"}, {"\x1b[m\x0f$<2>", "\x1b[m\x0f"},
      {"a$<5/>b$<2*>c$<1.5*/>", "abc"},                             // mandatory and proportional delays
      {"\x1b[38;5;124m", "\x1b[38;5;124m"},  {"$5 <x>", "$5 <x>"},  // no mark: as it is
  };
  for (const Case& c : cases) EXPECT_EQ(TerminfoOutput(c.text), c.out) << c.text;
  EXPECT_EQ(TerminfoOutput(nullptr), "");
}

// A description that pads every string (vt100's does): the device's
// strings, its cursor moves and its colours' attributes come without.
TEST(TerminfoOutput, TheDeviceSendsItsStringsWithoutDelays) {
  const char* term = std::getenv("TERM");
  const std::optional<std::string> savedTerm = term == nullptr ? std::nullopt : std::optional<std::string>(term);
  ::setenv("TERM", "vt100", 1);
  const int nowhere = ::open("/dev/null", O_WRONLY);
  {
    const TerminalDevice device(nowhere, nowhere);
    EXPECT_EQ(device.moveTo(3, 4), "\x1b[4;5H");
    EXPECT_EQ(device.clearAll(), "\x1b[H\x1b[J");
    EXPECT_EQ(device.attributes().reset, "\x1b[m\x0f");
    EXPECT_EQ(device.attributes().bold, "\x1b[1m");
    EXPECT_EQ(device.attributes().reverse, "\x1b[7m");
    EXPECT_EQ(device.attributes().underline, "\x1b[4m");
  }
  ::close(nowhere);
  if (savedTerm) {
    ::setenv("TERM", savedTerm->c_str(), 1);
  } else {
    ::unsetenv("TERM");
  }
}

}  // namespace
}  // namespace map2dmf
