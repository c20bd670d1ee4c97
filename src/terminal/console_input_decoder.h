#pragma once
// The Windows console's input events turned into the bytes a terminal
// sends for the same keys, so that one KeyDecoder reads both: characters
// in UTF-8 (UTF-16 surrogate pairs joined), the cursor, editing and
// function keys as their escape sequences. Key releases, keys that give
// neither (Shift, Ctrl alone) and mouse, menu and focus events give
// nothing; a change of the window's size is told, for the screen to be
// drawn again at its new size.
//
// The events come in a plain form of our own, with just the fields used,
// so that this is the same on every host; the Windows port fills it from
// the console's own records.

#include <cstdint>
#include <string>
#include <string_view>

namespace map2dmf {

struct ConsoleInputEvent {
  enum class Kind { kKey, kWindowSize, kOther };
  // The console's own flags of the keys held down with a key.
  static constexpr std::uint32_t kRightAlt = 0x0001;
  static constexpr std::uint32_t kLeftAlt = 0x0002;
  static constexpr std::uint32_t kRightCtrl = 0x0004;
  static constexpr std::uint32_t kLeftCtrl = 0x0008;
  static constexpr std::uint32_t kShift = 0x0010;

  Kind kind = Kind::kOther;
  bool keyDown = false;
  std::uint16_t repeatCount = 1;
  std::uint16_t virtualKey = 0;
  char16_t character = 0;  // a UTF-16 unit; 0 for a key that types none
  std::uint32_t controlKeys = 0;
};

class ConsoleInputDecoder {
 public:
  // Appends to bytes what the event stands for; true when it tells of a
  // new window size.
  bool take(const ConsoleInputEvent& event, std::string& bytes);

 private:
  void character(char16_t unit, std::string_view prefix, int times, std::string& bytes);

  char16_t highSurrogate_ = 0;  // the first half of a pair, waiting for its second
};

}  // namespace map2dmf
