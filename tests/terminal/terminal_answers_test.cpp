// Whatever is on the other end of the terminal may answer anything: huge,
// negative or overflowing sizes, answers megabytes long, or never ending.
// None of it becomes keys, the decoder keeps no more than its bounds, and
// the keys typed after it come out exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "terminal/key_decoder.h"
#include "terminal/picture_pixels.h"
#include "terminal/picture_protocol.h"
#include "terminal/terminal_device.h"

namespace map2dmf {
namespace {

// What the "maps\r" that Answer feeds last must come out as, one string per key; the two change
// together.
const std::vector<std::string> kTyped{"m", "a", "p", "s", "\r"};

// An extended key is a zero byte and then the scan code, 72 being the up arrow. The braces build
// the string from characters, so the zero does not end it.
std::string Ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

std::string Repeated(std::string_view text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

struct Outcome {
  std::vector<std::string> keys;
  TerminalAnswers answers;
  // The peak over all reads, so bytes held in the middle of an answer count even when released by
  // its end.
  std::size_t mostKept = 0;
};

// The answer in reads as the terminal device makes them; a quiet after it
// when asked, then the keys typed.
Outcome Answer(const std::string& answer, bool quietAfter) {
  Outcome outcome;
  KeyDecoder decoder([&](std::string key) { outcome.keys.push_back(std::move(key)); },
                     [&](const TerminalReply& reply) { outcome.answers.take(reply); });
  constexpr std::size_t kRead = 4096;
  // An answer of 5008 bytes goes in as 4096 and 912, so the cut falls wherever the read ends, even
  // inside a sequence.
  for (std::size_t at = 0; at < answer.size(); at += kRead) {
    decoder.feed(std::string_view(answer).substr(at, kRead));
    outcome.mostKept = std::max(outcome.mostKept, decoder.keptBytes());
  }
  // Answers left unfinished need this quiet: after ESC [ 4;100; the m of maps would otherwise read
  // as the final byte of the sequence.
  if (quietAfter) {
    decoder.flush();
    decoder.expire();
  }
  decoder.feed("maps\r");
  return outcome;
}

TEST(HostileTerminal, HostileAnswersAreNoKeysAndKeepNothingLarge) {
  struct Case {
    const char* what;
    std::string answer;
    bool quietAfter;
    bool senseless;
    int windowWidth;
    std::vector<std::string> keysBefore;  // keys the answer itself carries
  };
  // A size comes height first, so 100;64000 is a width of 64000, kept as 640 * 8 = 5120 and not
  // counted senseless. Negative sizes leave the width at 0 and the flag unset, as the overlong
  // answers do.
  const Case cases[] = {
      {"huge window", "\x1b[4;2000000000;2000000000t\x1b[?62;4c", false, true, 0, {}},
      {"overflowing cell", "\x1b[6;99999999999;14t", false, true, 0, {}},
      {"zero window", "\x1b[4;0;0t", false, true, 0, {}},
      {"cell larger than any font", "\x1b[6;1000;1000t", false, true, 0, {}},
      {"too many numbers for a size", "\x1b[4;1;2;3;4t", false, true, 0, {}},
      {"wide window, clamped", "\x1b[4;100;64000t", false, false, 640 * 8, {}},
      {"negative sizes", "\x1b[4;-100;-100t\x1b[6;-20;-10t", false, false, 0, {}},
      {"a megabyte of APC", "\x1b_G" + Repeated("QUFB", 1 << 18) + "\x1b\\", false, false, 0, {}},
      {"200 KB of DCS", "\x1bPq" + Repeated("#0;2;0;0;0", 20000) + "\x1b\\", false, false, 0, {}},
      {"100k parameters", "\x1b[4;" + Repeated("1;", 100000) + "1t", false, false, 0, {}},
      {"100k device attributes", "\x1b[?" + Repeated("4;", 100000) + "c", false, false, 0, {}},
      {"unterminated APC, then a pause", "\x1b_Gi=31;" + Repeated("x", 5000), true, false, 0, {}},
      {"unterminated DCS, then a pause", "\x1bP" + Repeated("q", 300000), true, false, 0, {}},
      {"unfinished size, then a pause", "\x1b[4;100;", true, false, 0, {}},
      {"a string cut off by a key", "\x1b_Gi=31;OK\x1b[A", false, false, 0, {Ext(72)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = Answer(c.answer, c.quietAfter);
    std::vector<std::string> keys = c.keysBefore;
    keys.insert(keys.end(), kTyped.begin(), kTyped.end());
    EXPECT_EQ(outcome.keys, keys);
    EXPECT_LE(outcome.mostKept, KeyDecoder::kLongestString);
    EXPECT_EQ(outcome.answers.senseless, c.senseless);
    EXPECT_EQ(outcome.answers.windowPixelWidth, c.windowWidth);
    EXPECT_FALSE(outcome.answers.kitty);
    // The first case also lists attribute 4, which alone means sixel, but its senseless window
    // size rules pictures out.
    EXPECT_EQ(ProtocolFor(outcome.answers), PictureProtocol::kCells);  // no image protocol was told sensibly
  }
}

TEST(HostileTerminal, PictureGeometryFromSensibleSizesOnly) {
  TerminalAnswers told;
  told.windowPixelWidth = 700;
  told.cellPixelWidth = 14;
  told.cellPixelHeight = 20;
  TerminalAnswers wide;
  wide.windowPixelWidth = 640 * 8;  // what 64000 pixels are clamped to
  wide.cellPixelHeight = 20;
  // 100x50 cells of 14x20 pixels, as the kernel tells them.
  const TerminalSize kCellsOf14x20{50, 100, 100 * 14, 50 * 20};
  // This flag outweighs good sizes: the last case has the kernel's 14x20 cells and still gets no
  // geometry.
  TerminalAnswers senseless;
  senseless.senseless = true;
  struct Case {
    const char* what;
    // Rows, columns, then width and height in pixels, which are 0 where the kernel tells none.
    TerminalSize size;
    TerminalAnswers answers;
    std::optional<PictureGeometry> geometry;
  };
  // The screen is 640x350 and the scale must fit both ways: 1400 / 640 and 1000 / 350 both give 2,
  // while the told width of 700 allows 1. Cell sizes from the kernel are pixels over cells,
  // rounded down: 65535 / 1000 is 65, with the scale held at 8, and 50 / 100 is 0, which gives no
  // geometry. With nothing told, cells count as 8x16.
  const Case cases[] = {
      {"pty tells pixels", kCellsOf14x20, {}, PictureGeometry{2, 14, 20}},
      {"terminal tells pixels", {50, 100, 0, 0}, told, PictureGeometry{1, 14, 20}},
      {"nobody tells", {50, 100, 0, 0}, {}, PictureGeometry{1, 8, 16}},
      {"wide window, rows decide", {200, 100, 0, 0}, wide, PictureGeometry{8, 8, 20}},
      {"huge pty, huge cells", {50, 100, 65535, 65535}, {}, std::nullopt},
      {"huge pty, many cells", {1000, 1000, 65535, 65535}, {}, PictureGeometry{8, 65, 65}},
      {"less than a pixel a cell", {50, 100, 50, 50}, {}, std::nullopt},
      {"screen does not fit", {50, 100, 600, 1000}, {}, std::nullopt},
      {"senseless answers", kCellsOf14x20, senseless, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PictureGeometryFor(c.size, c.answers), c.geometry);
  }
}

}  // namespace
}  // namespace map2dmf
