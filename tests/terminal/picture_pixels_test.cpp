#include "terminal/picture_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal/key_decoder.h"
#include "terminal/picture_protocol.h"

namespace map2dmf {
namespace {

std::optional<std::vector<std::uint8_t>> StrictBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t at = 0; at < text.size(); at += 4) {
    std::uint32_t group = 0;
    int padding = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = text[at + i];
      const bool last = at + 4 == text.size();
      if (c == '=' && last && i >= 2 && (i == 3 || text[at + 3] == '=')) {
        ++padding;
        group <<= 6;
        continue;
      }
      const std::size_t value = alphabet.find(c);
      if (value == std::string_view::npos || padding > 0) return std::nullopt;
      group = group << 6 | static_cast<std::uint32_t>(value);
    }
    for (int i = 0; i < 3 - padding; ++i) bytes.push_back(static_cast<std::uint8_t>(group >> (16 - 8 * i)));
  }
  return bytes;
}

// Payloads that end on each of the three base64 tails, and that fill one
// chunk exactly, just less or just more: the chunks joined are the
// payload, each at most 4096 characters, each but the last saying more
// follow, the first naming the format and asking for no answer.
TEST(KittyImages, ChunksJoinToThePayloadExactly) {
  for (const std::size_t size : {1u, 2u, 3u, 3071u, 3072u, 3073u, 6144u, 6145u, 20000u}) {
    SCOPED_TRACE(size);
    std::vector<std::uint8_t> payload(size);
    for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    std::string out;
    AppendKittyPng(payload, out);
    std::string joined;
    std::size_t chunks = 0;
    for (std::size_t at = 0; at < out.size(); ++chunks) {
      ASSERT_EQ(out.compare(at, 3, "\x1b_G"), 0);
      const std::size_t end = out.find("\x1b\\", at);
      ASSERT_NE(end, std::string::npos);
      const std::string chunk = out.substr(at + 3, end - at - 3);
      const std::size_t semicolon = chunk.find(';');
      ASSERT_NE(semicolon, std::string::npos);
      const std::string control = chunk.substr(0, semicolon);
      const bool last = end + 2 == out.size();
      EXPECT_EQ(control.find("m=1") != std::string::npos, !last) << control;
      EXPECT_NE(control.find("q=2"), std::string::npos);
      if (chunks == 0) {
        EXPECT_EQ(control.substr(0, 17), "a=T,f=100,C=1,q=2");
      }
      EXPECT_LE(chunk.size() - semicolon - 1, kKittyChunk);
      joined += chunk.substr(semicolon + 1);
      at = end + 2;
    }
    EXPECT_EQ(chunks, (size + 3071) / 3072);
    EXPECT_EQ(StrictBase64(joined), payload);
  }
}

// What the terminal says of the largest sixel image it shows, through the
// decoder as it comes, and the scale that keeps within it; nothing said,
// or nothing that makes sense, keeps to 1000x1000.
TEST(SixelLimit, TheTerminalsLimitOrTheCommonOne) {
  struct Case {
    std::string answer;
    int width;
    int height;
    int scale;
  };
  const Case cases[] = {
      {"\x1b[?2;0;1000;780S", 1000, 780, 1},  // xterm's default
      {"\x1b[?2;0;1280;700S", 1280, 700, 2},
      {"\x1b[?2;0;4096;4096S", 4096, 2800, 6},  // tall enough for 8, wide enough for 6
      {"\x1b[?2;0;99999;99999S", 0, 0, 1},      // more than a size can be
      {"\x1b[?2;0;639;350S", 639, 350, 0},      // not even the screen
      {"\x1b[?2;3;0S", 0, 0, 1},                // an error: nothing told
      {"\x1b[?2;0;1280S", 0, 0, 1},
      {"\x1b[?2;0;12a0;700S", 0, 0, 1},
      {"\x1b[?1;0;1280;700S", 0, 0, 1},  // the colour registers, not the size
      {"", 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.answer));
    TerminalAnswers answers;
    KeyDecoder decoder([](const std::string&) {}, [&](const TerminalReply& reply) { answers.take(reply); });
    decoder.feed(c.answer);
    EXPECT_EQ(answers.sixelPixelWidth, c.width);
    EXPECT_EQ(answers.sixelPixelHeight, c.height);
    EXPECT_EQ(LargestSixelScale(answers), c.scale);
  }
}

// A window of 1400x1000 pixels in cells of 14x20 holds the screen twice:
// kitty takes that, sixel only what the terminal shows.
TEST(SixelLimit, OnlySixelImagesKeepWithinIt) {
  const TerminalSize window{50, 100, 100 * 14, 50 * 20};
  TerminalAnswers told;
  told.sixelPixelWidth = 1280;
  told.sixelPixelHeight = 700;
  TerminalAnswers tiny;
  tiny.sixelPixelWidth = 600;
  tiny.sixelPixelHeight = 600;
  struct Case {
    PictureProtocol protocol;
    TerminalAnswers answers;
    std::optional<PictureGeometry> geometry;
  };
  const Case cases[] = {
      {PictureProtocol::kKitty, {}, PictureGeometry{2, 14, 20}},
      {PictureProtocol::kSixel, {}, PictureGeometry{1, 14, 20}},
      {PictureProtocol::kSixel, told, PictureGeometry{2, 14, 20}},
      {PictureProtocol::kSixel, tiny, std::nullopt},
      {PictureProtocol::kKitty, tiny, PictureGeometry{2, 14, 20}},
  };
  for (const Case& c : cases) EXPECT_EQ(PictureGeometryFor(window, c.answers, c.protocol), c.geometry);
}

}  // namespace
}  // namespace map2dmf
