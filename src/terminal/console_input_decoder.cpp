#include "terminal/console_input_decoder.h"

#include <string_view>

#include "common/pc_character_set.h"

namespace map2dmf {
namespace {

// The console's virtual key codes of the keys that type no character.
constexpr std::uint16_t kVkClear = 0x0C;
constexpr std::uint16_t kVkEscape = 0x1B;
constexpr std::uint16_t kVkPageUp = 0x21;
constexpr std::uint16_t kVkPageDown = 0x22;
constexpr std::uint16_t kVkEnd = 0x23;
constexpr std::uint16_t kVkHome = 0x24;
constexpr std::uint16_t kVkLeft = 0x25;
constexpr std::uint16_t kVkUp = 0x26;
constexpr std::uint16_t kVkRight = 0x27;
constexpr std::uint16_t kVkDown = 0x28;
constexpr std::uint16_t kVkInsert = 0x2D;
constexpr std::uint16_t kVkDelete = 0x2E;
constexpr std::uint16_t kVkF1 = 0x70;
constexpr std::uint16_t kVkF12 = 0x7B;

// The final letter of "ESC [ A" and its kind, for the keys that have one.
char LetterOf(std::uint16_t virtualKey) {
  switch (virtualKey) {
    case kVkUp: return 'A';
    case kVkDown: return 'B';
    case kVkRight: return 'C';
    case kVkLeft: return 'D';
    case kVkHome: return 'H';
    case kVkEnd: return 'F';
    case kVkClear: return 'E';
    default: return 0;
  }
}

// The number of "ESC [ n ~" for the keys that have one; 0 for none.
int NumberOf(std::uint16_t virtualKey) {
  static constexpr int kFunctionNumbers[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  switch (virtualKey) {
    case kVkInsert: return 2;
    case kVkDelete: return 3;
    case kVkPageUp: return 5;
    case kVkPageDown: return 6;
    default: break;
  }
  if (virtualKey >= kVkF1 && virtualKey <= kVkF12) return kFunctionNumbers[virtualKey - kVkF1];
  return 0;
}

// xterm's modifier parameter: 1, plus 1 for Shift, 2 for Alt, 4 for Ctrl.
int ModifierOf(std::uint32_t controlKeys) {
  int modifier = 1;
  if ((controlKeys & ConsoleInputEvent::kShift) != 0) modifier += 1;
  if ((controlKeys & (ConsoleInputEvent::kLeftAlt | ConsoleInputEvent::kRightAlt)) != 0) modifier += 2;
  if ((controlKeys & (ConsoleInputEvent::kLeftCtrl | ConsoleInputEvent::kRightCtrl)) != 0) modifier += 4;
  return modifier;
}

// The sequence a terminal sends for a key that types no character; empty
// for a key it sends nothing for.
std::string SequenceOf(const ConsoleInputEvent& event) {
  if (event.virtualKey == kVkEscape) return "\x1b";
  const int modifier = ModifierOf(event.controlKeys);
  if (const char letter = LetterOf(event.virtualKey)) {
    if (modifier == 1) return std::string("\x1b[") + letter;
    return "\x1b[1;" + std::to_string(modifier) + letter;
  }
  if (const int number = NumberOf(event.virtualKey)) {
    std::string sequence = "\x1b[" + std::to_string(number);
    if (modifier != 1) sequence += ";" + std::to_string(modifier);
    return sequence + "~";
  }
  return {};
}

// Alt with a key goes as Escape and the key, as a terminal sends it; not
// AltGr, which the console reports as right Alt and left Ctrl, nor Ctrl
// and Alt together, both of which type a character of the layout.
std::string_view AltPrefix(std::uint32_t controlKeys) {
  const bool alt = (controlKeys & (ConsoleInputEvent::kLeftAlt | ConsoleInputEvent::kRightAlt)) != 0;
  const bool ctrl = (controlKeys & (ConsoleInputEvent::kLeftCtrl | ConsoleInputEvent::kRightCtrl)) != 0;
  return alt && !ctrl ? "\x1b" : "";
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

bool ConsoleInputDecoder::take(const ConsoleInputEvent& event, std::string& bytes) {
  if (event.kind == ConsoleInputEvent::Kind::kWindowSize) return true;
  // A key held down comes as one event with a count; its release types
  // nothing.
  if (event.kind != ConsoleInputEvent::Kind::kKey || !event.keyDown) return false;
  const int times = event.repeatCount == 0 ? 1 : event.repeatCount;
  if (event.character != 0) {
    character(event.character, AltPrefix(event.controlKeys), times, bytes);
    return false;
  }
  highSurrogate_ = 0;
  const std::string sequence = SequenceOf(event);
  for (int time = 0; time < times; ++time) bytes += sequence;
  return false;
}

// What AltGr or Ctrl with a key typed arrives as the character itself: the
// console has applied the keyboard's layout.
void ConsoleInputDecoder::character(char16_t unit, std::string_view prefix, int times, std::string& bytes) {
  if (IsHighSurrogate(unit)) {
    highSurrogate_ = unit;
    return;
  }
  char32_t value = unit;
  if (IsLowSurrogate(unit)) {
    if (highSurrogate_ == 0) return;  // half a pair: dropped
    value = 0x10000 + ((char32_t{highSurrogate_} - 0xD800) << 10) + (char32_t{unit} - 0xDC00);
  }
  highSurrogate_ = 0;
  for (int time = 0; time < times; ++time) {
    bytes += prefix;
    AppendUtf8(value, bytes);
  }
}

}  // namespace map2dmf
