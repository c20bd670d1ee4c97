// map2dmf in a pseudo-terminal that answers as a given terminal emulator
// does: what it sends must suit that terminal, whatever its description
// says, and nothing of the description meant for the terminfo library
// itself may reach the screen.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/terminal_pty.h"
#include "support/missing_tool.h"
#include "support/test_files.h"

namespace map2dmf {
namespace {

namespace fs = std::filesystem;

class TerminalEmulatorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string build = FromEnvironment("MAP2DMF_BUILD_DIR");
    const std::string source = FromEnvironment("MAP2DMF_SOURCE_DIR");
    if (build.empty() || source.empty()) {
      return SkipOrFailWithoutTool("run through ctest, which says where the build and the sources are");
    }
    program_ = fs::path(build) / "src/app/map2dmf";
    ASSERT_FALSE(directory_.path().empty());
    root_ = directory_.path();
    fs::create_directories(root_ / "maps");
    fs::copy_file(fs::path(source) / "samples/MAPFJORD.map", root_ / "maps/MAPFJORD.map");
  }

  // Everything the program writes from its start to the first tile's key
  // wait, the tile shown in cells.
  std::string runToFirstTile(PtyProgram& program) {
    EXPECT_TRUE(program.started());
    EXPECT_TRUE(program.readUntil("directory?"));
    program.type("maps\r");
    EXPECT_TRUE(program.readUntil("USE"));
    program.type("\r");
    EXPECT_TRUE(program.readUntil("continue"));
    program.type("x");
    EXPECT_TRUE(program.readUntil("VUZAZ"));
    program.readUntilQuiet();
    return program.output();
  }

  TemporaryDirectory directory_{"map2dmf-emulators"};
  fs::path program_;
  fs::path root_;
};

// vt100's description asks for a delay after nearly every string: cursor
// moves, the clear, the attributes.
TEST_F(TerminalEmulatorsTest, Vt100GetsNoDelayMarksNorPadding) {
  PtyProgram program(program_, root_, {"TERM=vt100", "MAP2DMF_PICTURE=cells"}, kNoPixels);
  const std::string output = runToFirstTile(program);
  EXPECT_NE(output.find("\x1b[1m"), std::string::npos);  // bold for the bright colours
  EXPECT_EQ(output.find("$<"), std::string::npos);
  EXPECT_EQ(output.find('\0'), std::string::npos);
}

// Where neither TERM nor COLORTERM promises 24-bit colour, the terminal
// is asked whether it keeps one; only an answer holding the very colour set
// brings the PC's exact colours (light grey as 170,170,170), any other
// keeps what the description offers.
TEST_F(TerminalEmulatorsTest, ColoursAsTheTerminalKeepsThem) {
  const std::string attributes = "\x1b[?64;22c";
  const std::string exact = "\x1b[38;2;170;170;170";
  struct Case {
    const char* what;
    std::string term;
    std::string answer;
    std::string lightGrey;  // what sets the text's usual colour
  };
  const Case cases[] = {
      {"xterm, colons", "xterm", "\x1bP1$r0;38:2::1:2:3m\x1b\\" + attributes, exact},
      {"xterm, semicolons", "xterm", "\x1bP1$r0;38;2;1;2;3m\x1b\\" + attributes, exact},
      {"colons without a colour space", "xterm", "\x1bP1$r38:2:1:2:3m\x1b\\" + attributes, exact},
      {"256 colours told more", "xterm-256color", "\x1bP1$r0;38;2;1;2;3m\x1b\\" + attributes, exact},
      {"the nearest palette entry", "xterm", "\x1bP1$r0;38;5;16m\x1b\\" + attributes, "\x1b[37m"},
      {"the question refused", "xterm", "\x1bP0$r\x1b\\" + attributes, "\x1b[37m"},
      {"no answer", "xterm", attributes, "\x1b[37m"},
      {"no answer, 256 colours", "xterm-256color", attributes, "\x1b[38;5;248"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyProgram program(program_, root_, {"TERM=" + c.term}, kNoPixels);
    program.answerWith(c.answer);
    EXPECT_TRUE(program.readUntil("directory?"));
    program.type("maps\r");
    EXPECT_TRUE(program.readUntil("USE"));
    const std::string& output = program.output();
    EXPECT_NE(output.find(c.lightGrey), std::string::npos);
    if (c.lightGrey != exact) {
      EXPECT_EQ(output.find(exact), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace map2dmf
