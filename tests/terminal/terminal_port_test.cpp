#include "terminal/terminal_port.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/failure.h"
#include "terminal/terminal_console.h"
#include "terminal/vt_screen_buffer.h"
#include "terminal/vt_terminal_port.h"

namespace map2dmf {
namespace {

// A terminal of our own below the console, as the Windows console is: the
// standard VT strings, 24-bit colour, the screen kept as console cells and
// keys handed out from a script, each read taking the next.
class ScriptedPort : public VtTerminalPort {
 public:
  ScriptedPort(VtScreenBuffer& screen, std::vector<std::string> reads) : screen_(screen), reads_(std::move(reads)) {
    screen_.resize(size().rows, size().columns);
  }
  void restore() override { restored_ = true; }
  bool canAsk() const override { return true; }
  std::string_view questions() const override { return ""; }
  bool showsInOneColumn(char32_t glyph) const override { return glyph < 0x10000; }
  TerminalSize size() const override { return {50, 100, 0, 0}; }
  void write(std::string_view bytes) override {
    if (restored_) throw Failure("written after restore");
    screen_.feed(bytes);
  }
  Input read(std::string& into, std::chrono::milliseconds) override {
    if (next_ == reads_.size()) return Input::kEnded;
    into += reads_[next_++];
    return Input::kBytes;
  }
  bool restored() const { return restored_; }

 private:
  VtScreenBuffer& screen_;
  std::vector<std::string> reads_;
  std::size_t next_ = 0;
  bool restored_ = false;
};

std::u16string RowOf(const VtScreenBuffer& screen, int row, int columns) {
  std::u16string text;
  for (int column = 0; column < columns; ++column) {
    text += screen.cells()[static_cast<std::size_t>(row * screen.columns() + column)].glyph;
  }
  return text;
}

// Nothing above the port knows which terminal it is: the console shows
// its screen and reads its line through any port alike, the line's keys
// split across reads as a console's events come.
TEST(TerminalPort, TheConsoleRunsOnAPortOfItsOwn) {
  VtScreenBuffer screen;
  auto port = std::make_unique<ScriptedPort>(screen, std::vector<std::string>{"Z:\\ma", "ps\x7fX\r", "\x1b[B"});
  const ScriptedPort& seen = *port;
  TerminalConsole console(std::move(port), StopToken{});
  console.setColour(14, 1);
  console.writeText("Path?", false);
  EXPECT_EQ(console.readLine(), "Z:\\mapX");
  EXPECT_EQ(console.pollKey(), std::string({'\0', 80}));  // Down, read with the line
  EXPECT_THROW(console.pollKey(), Failure);               // the keys have ended
  // The screen is shown before each wait for a key.
  EXPECT_EQ(RowOf(screen, 0, 12), u"Path?Z:\\mapX");
  EXPECT_EQ(screen.cells()[0].attributes, 14 + 16 * 1);
  console.restore();
  EXPECT_TRUE(seen.restored());
}

}  // namespace
}  // namespace map2dmf
