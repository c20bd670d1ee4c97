/*
 * Console input events pass through two decoders here: ConsoleInputDecoder turns them into the
 * bytes a terminal would send, and KeyDecoder turns those bytes into PC keys or terminal replies.
 * Most cases check the keys at the far end; the others look at the bytes between the two or at a
 * reply.
 */
#include "terminal/console_input_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/key_decoder.h"

namespace map2dmf {
namespace {

using Event = ConsoleInputEvent;

// The repeat count comes last here but third in the event: Down(0x28, 0, 0, 2) is a single event
// that must give Ext(80) twice.
Event Down(std::uint16_t virtualKey, char16_t character, std::uint32_t controlKeys = 0, std::uint16_t repeat = 1) {
  return {Event::Kind::kKey, true, repeat, virtualKey, character, controlKeys};
}
Event Up(std::uint16_t virtualKey, char16_t character) {
  return {Event::Kind::kKey, false, 1, virtualKey, character, 0};
}

// The PC keys a run of console events gives, through the decoder of the
// terminal's bytes.
std::vector<std::string> KeysOf(const std::vector<Event>& events) {
  std::vector<std::string> keys;
  KeyDecoder decoder([&](std::string key) { keys.push_back(std::move(key)); }, [](const TerminalReply&) {});
  ConsoleInputDecoder console;
  std::string bytes;
  // One decoder takes the whole run, since the two halves of a surrogate pair come in separate
  // events.
  for (const Event& event : events) console.take(event, bytes);
  decoder.feed(bytes);
  // Ends the input, as a last Escape byte could also be the start of a longer sequence.
  decoder.flush();
  return keys;
}

// Built from a list of characters so that the leading zero byte counts: Ext(72) is the two bytes 0
// and 72.
std::string Ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

// Recorded from a console: what each key sends, press and release.
TEST(ConsoleInput, KeysBecomePcKeys) {
  constexpr std::uint32_t kNumLock = 0x0020;
  // AltGr shows up as right Alt with left Ctrl; its character must come alone, without the Escape
  // that left Alt puts before a key.
  constexpr std::uint32_t kAltGr = Event::kRightAlt | Event::kLeftCtrl;
  struct Case {
    const char* what;
    std::vector<Event> events;
    std::vector<std::string> keys;
  };
  // Characters beyond ASCII are expected as code page 437 bytes, so U+00E9 becomes 0x82. The
  // joined surrogate pair has no byte there and gives no key.
  const std::vector<Case> cases{
      {"arrows",
       {Down(0x26, 0), Up(0x26, 0), Down(0x28, 0), Down(0x25, 0), Down(0x27, 0, kNumLock)},
       {Ext(72), Ext(80), Ext(75), Ext(77)}},
      {"Ctrl with an arrow", {Down(0x26, 0, Event::kLeftCtrl)}, {Ext(72)}},
      {"editing and function keys",
       {Down(0x24, 0), Down(0x23, 0), Down(0x21, 0), Down(0x22, 0), Down(0x2E, 0), Down(0x70, 0), Down(0x7B, 0)},
       {Ext(71), Ext(79), Ext(73), Ext(81), Ext(83), Ext(59), Ext(134)}},
      {"Enter, Backspace, Escape",
       {Down(0x0D, u'\r'), Up(0x0D, u'\r'), Down(0x08, u'\b'), Down(0x1B, 0x1B)},
       {"\r", "\b", "\x1b"}},
      {"Escape with no character (wine)", {Down(0x1B, 0)}, {"\x1b"}},
      {"typed text, releases ignored",
       {Down(0x43, u'C'), Up(0x43, u'C'), Down(0xBA, u':'), Down(0xDC, u'\\')},
       {"C", ":", "\\"}},
      {"a key held down", {Down(0x41, u'a', 0, 3), Down(0x28, 0, 0, 2)}, {"a", "a", "a", Ext(80), Ext(80)}},
      {"AltGr and a key types its character", {Down(0x11, 0, Event::kLeftCtrl), Down(0x51, u'@', kAltGr)}, {"@"}},
      {"Alt with a key: Escape and the key", {Down(0x58, u'x', Event::kLeftAlt)}, {"\x1b", "x"}},
      {"modifiers alone type nothing", {Down(0x10, 0, Event::kShift), Down(0x11, 0, Event::kLeftCtrl)}, {}},
      {"outside the ASCII range", {Down(0, u'\u00E9'), Down(0, u'\u2502')}, {"\x82", "\xB3"}},
      {"a surrogate pair", {Down(0, 0xD83D), Down(0, 0xDE00), Down(0x41, u'a')}, {"a"}},
      {"half a pair is dropped", {Down(0, 0xDE00), Down(0, 0xD83D), Down(0x42, u'b')}, {"b"}},
  };
  for (const Case& test : cases) EXPECT_EQ(KeysOf(test.events), test.keys) << test.what;
}

TEST(ConsoleInput, PairsJoinIntoOneCharacterAndSizeEventsAreTold) {
  ConsoleInputDecoder console;
  std::string bytes;
  EXPECT_FALSE(console.take(Down(0, 0xD83D), bytes));
  EXPECT_FALSE(console.take(Down(0, 0xDE00), bytes));
  // The halves join as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  EXPECT_EQ(bytes, "\xF0\x9F\x98\x80");  // U+1F600 in UTF-8
  bytes.clear();
  EXPECT_TRUE(console.take({Event::Kind::kWindowSize, false, 0, 0, 0, 0}, bytes));
  // The kind decides: the other fields describe a pressed "a", yet no byte is added.
  EXPECT_FALSE(console.take({Event::Kind::kOther, true, 1, 0x41, u'a', 0}, bytes));
  EXPECT_EQ(bytes, "");
}

// A device's answer arrives as typed characters: it reaches the decoder as
// the sequence it is, never as keys.
TEST(ConsoleInput, AnAnswerTypedInReachesTheDecoderWhole) {
  std::vector<std::string> keys;
  std::vector<TerminalReply> replies;
  KeyDecoder decoder([&](std::string key) { keys.push_back(std::move(key)); },
                     [&](const TerminalReply& reply) { replies.push_back(reply); });
  ConsoleInputDecoder console;
  std::string bytes;
  for (const char16_t unit : std::u16string(u"\x1b[?61;4c")) console.take(Down(0, unit), bytes);
  decoder.feed(bytes);
  // No flush is needed, as the final "c" completes the sequence.
  EXPECT_TRUE(keys.empty());
  // Fatal, so that replies[0] is not read from an empty list.
  ASSERT_EQ(replies.size(), 1U);
  EXPECT_EQ(replies[0].body, "?61;4c");
}

}  // namespace
}  // namespace map2dmf
