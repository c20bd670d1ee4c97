// The PC character set in Unicode: a text's bytes and the screen's glyphs
// part only where the PC shows a symbol for a control byte, 0x7F or 0xFF.
#include "common/pc_character_set.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <tuple>

namespace map2dmf {
namespace {

TEST(PcCharacterSet, TextCharactersAndGlyphs) {
  const std::array<std::tuple<std::uint8_t, char32_t, char32_t>, 9> cases{{
      {0x01, U'\u0001', U'\u263A'},
      {0x0A, U'\n', U'\u25D9'},
      {0x1F, U'\u001F', U'\u25BC'},
      {0x41, U'A', U'A'},
      {0x7F, U'\u007F', U'\u2302'},
      {0x80, U'\u00C7', U'\u00C7'},
      {0xE1, U'\u00DF', U'\u00DF'},
      {0xFE, U'\u25A0', U'\u25A0'},
      {0xFF, U'\u00A0', U' '},
  }};
  for (const auto& [byte, text, glyph] : cases) {
    EXPECT_EQ(PcTextCharacter(byte), text) << int{byte};
    EXPECT_EQ(PcGlyph(byte), glyph) << int{byte};
  }
  for (int byte = 0x80; byte < 0xFF; ++byte) {
    EXPECT_EQ(PcTextCharacter(static_cast<std::uint8_t>(byte)), PcGlyph(static_cast<std::uint8_t>(byte))) << byte;
  }
}

TEST(PcCharacterSet, Utf8OfEveryLength) {
  std::string out;
  for (const char32_t character : {U'A', U'\u00C7', U'\u2588', U'\U0001F600'}) AppendUtf8(character, out);
  EXPECT_EQ(out, "A\xC3\x87\xE2\x96\x88\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace map2dmf
