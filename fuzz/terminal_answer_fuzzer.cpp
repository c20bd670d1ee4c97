// Arbitrary bytes as what a terminal sends: keys and answers mixed, cut
// into reads of a size the first byte gives, with now and then a pause
// (flush) or a long quiet (expire) between reads. The decoder's kept bytes
// never exceed its bounds, every key is a PC key, no answer comes out
// larger than its bound, the sizes taken (the sixel limit among them)
// stay within what a picture can use, and after a quiet the keys typed
// next come out exactly.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/grid_units.h"
#include "fuzz_check.h"
#include "terminal/key_decoder.h"
#include "terminal/picture_pixels.h"
#include "terminal/picture_protocol.h"
#include "terminal/terminal_port.h"

namespace map2dmf {
namespace {

constexpr std::size_t kLongestKept = KeyDecoder::kLongestString + 4;

bool IsPcKey(const std::string& key) { return key.size() == 1 || (key.size() == 2 && key[0] == '\0'); }

void CheckAnswers(const TerminalAnswers& answers) {
  FUZZ_CHECK(answers.windowPixelWidth >= 0 &&
             answers.windowPixelWidth <= kScreenWidth * TerminalAnswers::kLargestScale);
  FUZZ_CHECK(answers.windowPixelHeight >= 0 &&
             answers.windowPixelHeight <= kScreenHeight * TerminalAnswers::kLargestScale);
  FUZZ_CHECK(answers.cellPixelWidth >= 0 && answers.cellPixelWidth <= TerminalAnswers::kLargestCellPixels);
  FUZZ_CHECK(answers.cellPixelHeight >= 0 && answers.cellPixelHeight <= TerminalAnswers::kLargestCellPixels);
  FUZZ_CHECK(answers.sixelPixelWidth >= 0 && answers.sixelPixelWidth <= kScreenWidth * TerminalAnswers::kLargestScale);
  FUZZ_CHECK(answers.sixelPixelHeight >= 0 &&
             answers.sixelPixelHeight <= kScreenHeight * TerminalAnswers::kLargestScale);
  const int sixelScale = LargestSixelScale(answers);
  FUZZ_CHECK(sixelScale >= 0 && sixelScale <= TerminalAnswers::kLargestScale);
  // Whatever the terminal said, with windows of every kind, the image
  // stays within the largest scale and its cells within a font's.
  for (const TerminalSize size : {TerminalSize{50, 100, 0, 0}, TerminalSize{50, 100, 100 * 14, 50 * 20},
                                  TerminalSize{1, 1, 65535, 65535}, TerminalSize{65535, 65535, 65535, 1}}) {
    const auto geometry = PictureGeometryFor(size, answers);
    if (!geometry) continue;
    FUZZ_CHECK(geometry->scale >= 1 && geometry->scale <= TerminalAnswers::kLargestScale);
    FUZZ_CHECK(geometry->cellWidth >= 1 && geometry->cellWidth <= TerminalAnswers::kLargestCellPixels);
    FUZZ_CHECK(geometry->cellHeight >= 1 && geometry->cellHeight <= TerminalAnswers::kLargestCellPixels);
    // A sixel image never goes beyond what the terminal shows.
    const auto sixel = PictureGeometryFor(size, answers, PictureProtocol::kSixel);
    FUZZ_CHECK(!sixel || (sixel->scale >= 1 && sixel->scale <= std::min(geometry->scale, sixelScale)));
  }
}

}  // namespace
}  // namespace map2dmf

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace map2dmf;
  if (size == 0) return 0;
  const std::size_t readSize = 1 + data[0] % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<std::string> keys;
  TerminalAnswers answers;
  KeyDecoder decoder([&](std::string key) { keys.push_back(std::move(key)); },
                     [&](const TerminalReply& reply) {
                       const std::size_t bound = reply.kind == TerminalReply::Kind::kControlSequence
                                                     ? KeyDecoder::kLongestControlSequence + 1
                                                     : KeyDecoder::kLongestString;
                       FUZZ_CHECK(reply.body.size() <= bound);
                       answers.take(reply);
                     });
  std::size_t reads = 0;
  for (std::size_t at = 0; at < bytes.size(); at += readSize, ++reads) {
    decoder.feed(bytes.substr(at, readSize));
    FUZZ_CHECK(decoder.keptBytes() <= kLongestKept);
    // The pauses come from the bits of the first byte, read by read.
    if ((data[0] >> (reads % 8) & 1) != 0) decoder.flush();
    if (reads % 8 == 7 && (data[0] & 0x80) != 0) decoder.expire();
  }
  // Every byte is a key, part of one, or part of an answer; each byte
  // makes one key at most, two when an Escape turns out to stand alone.
  std::size_t escapes = 0;
  for (const char c : bytes) escapes += c == '\x1b' ? 1 : 0;
  FUZZ_CHECK(keys.size() <= bytes.size() + escapes);
  for (const std::string& key : keys) FUZZ_CHECK(IsPcKey(key));
  CheckAnswers(answers);

  // After a long quiet nothing is left over, and the keys typed next are
  // taken exactly.
  decoder.expire();
  FUZZ_CHECK(!decoder.pending() && decoder.keptBytes() == 0);
  keys.clear();
  decoder.feed("maps\r");
  FUZZ_CHECK((keys == std::vector<std::string>{"m", "a", "p", "s", "\r"}));
  return 0;
}
