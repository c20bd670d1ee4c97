#include "terminal/key_decoder.h"

#include <optional>

#include "console/console_services.h"
#include "terminal/terminal_glyphs.h"

namespace map2dmf {
namespace {

constexpr char kEscape = '\x1b';
constexpr char kBell = '\x07';

constexpr std::uint8_t kScanHome = 71;
constexpr std::uint8_t kScanPageUp = 73;
constexpr std::uint8_t kScanCentre = 76;
constexpr std::uint8_t kScanEnd = 79;
constexpr std::uint8_t kScanPageDown = 81;
constexpr std::uint8_t kScanInsert = 82;
constexpr std::uint8_t kScanDelete = 83;
constexpr std::uint8_t kScanF1 = 59;
constexpr std::uint8_t kScanF6 = 64;
constexpr std::uint8_t kScanF11 = 133;
constexpr std::uint8_t kScanF12 = 134;

std::string Extended(std::uint8_t scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

// The keys that end in a letter, with or without modifiers in front.
std::optional<std::uint8_t> LetterKey(char final) {
  switch (final) {
    case 'A': return kScanUp;
    case 'B': return kScanDown;
    case 'C': return kScanRight;
    case 'D': return kScanLeft;
    case 'H': return kScanHome;
    case 'F': return kScanEnd;
    case 'E': return kScanCentre;
    default: return std::nullopt;
  }
}

// The keys numbered in "ESC [ n ~", by n.
std::optional<std::uint8_t> NumberedKey(int number) {
  switch (number) {
    case 1:
    case 7: return kScanHome;
    case 2: return kScanInsert;
    case 3: return kScanDelete;
    case 4:
    case 8: return kScanEnd;
    case 5: return kScanPageUp;
    case 6: return kScanPageDown;
    case 23: return kScanF11;
    case 24: return kScanF12;
    default: break;
  }
  if (number >= 11 && number <= 15) return static_cast<std::uint8_t>(kScanF1 + (number - 11));
  if (number >= 17 && number <= 21) return static_cast<std::uint8_t>(kScanF6 + (number - 17));
  return std::nullopt;
}

int FirstNumber(std::string_view parameters) {
  int number = 0;
  for (const char c : parameters) {
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
    if (number > 9999) break;
  }
  return number;
}

bool IsParameterByte(char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediateByte(char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinalByte(char c) { return c >= 0x40 && c <= 0x7E; }

// The length of the UTF-8 sequence its first byte starts; 0 for a byte
// that cannot start one.
std::size_t Utf8Length(std::uint8_t first) {
  if (first < 0x80) return 1;
  if (first >= 0xC2 && first <= 0xDF) return 2;
  if (first >= 0xE0 && first <= 0xEF) return 3;
  if (first >= 0xF0 && first <= 0xF4) return 4;
  return 0;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes) {
  for (const char byte : bytes) step(byte);
}

void KeyDecoder::flush() {
  switch (state_) {
    case State::kEscape: reset(); return key(std::string(1, kEscape));
    case State::kShiftThree: break;
    case State::kControl:
      if (!body_.empty() || intermediates_) return;
      break;
    case State::kString:
      if (!body_.empty() || overlong_) return;
      break;
    default: return;
  }
  // Escape and then "[", "O" or another introducer typed by hand: the two keys.
  const char introducer = introducer_;
  reset();
  key(std::string(1, kEscape));
  step(introducer);
}

void KeyDecoder::expire() { reset(); }

void KeyDecoder::reset() {
  state_ = State::kGround;
  body_.clear();
  utf8_.clear();
  intermediates_ = false;
  overlong_ = false;
}

void KeyDecoder::step(char byte) {
  switch (state_) {
    case State::kGround: return ground(byte);
    case State::kEscape: return escape(byte);
    case State::kShiftThree: return shiftThree(byte);
    case State::kControl: return control(byte);
    case State::kControlIgnored: return controlIgnored(byte);
    case State::kLinuxFunction: return linuxFunction(byte);
    case State::kString: return inString(byte);
    case State::kStringEscape: return stringEscape(byte);
    case State::kUtf8: return utf8(byte);
  }
}

void KeyDecoder::ground(char byte) {
  if (byte == kEscape) {
    state_ = State::kEscape;
    return;
  }
  const auto first = static_cast<std::uint8_t>(byte);
  const std::size_t length = Utf8Length(first);
  if (length == 0) return;  // not UTF-8: dropped
  if (length == 1) {
    std::string pcKey = PcKeyForCharacter(char32_t{first});
    if (!pcKey.empty()) key(std::move(pcKey));
    return;
  }
  utf8_.assign(1, byte);
  utf8Length_ = length;
  state_ = State::kUtf8;
}

void KeyDecoder::utf8(char byte) {
  if ((static_cast<std::uint8_t>(byte) & 0xC0) != 0x80) {
    reset();  // cut short: dropped
    return step(byte);
  }
  utf8_.push_back(byte);
  if (utf8_.size() < utf8Length_) return;
  const auto first = static_cast<std::uint8_t>(utf8_[0]);
  auto value = static_cast<char32_t>(first & (0x7FU >> utf8Length_));
  for (std::size_t i = 1; i < utf8_.size(); ++i) {
    value = (value << 6) | static_cast<char32_t>(static_cast<std::uint8_t>(utf8_[i]) & 0x3FU);
  }
  reset();
  std::string pcKey = PcKeyForCharacter(value);
  if (!pcKey.empty()) key(std::move(pcKey));
}

void KeyDecoder::escape(char byte) {
  introducer_ = byte;
  switch (byte) {
    case '[': state_ = State::kControl; return;
    case 'O': state_ = State::kShiftThree; return;
    case '_': return startString(TerminalReply::Kind::kApplicationString);
    case 'P':
    case ']':
    case '^':
    case 'X': return startString(TerminalReply::Kind::kOtherString);
    default:
      // Escape on its own, followed by another key (Alt and a key).
      reset();
      key(std::string(1, kEscape));
      return step(byte);
  }
}

void KeyDecoder::shiftThree(char final) {
  reset();
  if (const std::optional<std::uint8_t> scan = LetterKey(final)) {
    key(Extended(*scan));
  } else if (final >= 'P' && final <= 'S') {
    key(Extended(static_cast<std::uint8_t>(kScanF1 + (final - 'P'))));
  } else if (final == 'M') {
    key("\r");  // Enter on the keypad
  }
}

// "ESC [", parameter bytes, intermediate bytes, one final byte. A parameter
// byte after an intermediate one, or more bytes than any answer has, make
// the sequence malformed: it is skipped to its final byte. Any other byte
// cuts it off and counts on its own.
void KeyDecoder::control(char byte) {
  if (byte == '[' && body_.empty() && !intermediates_) {
    state_ = State::kLinuxFunction;  // the Linux console's F1 to F5: "ESC [ [ A" to "ESC [ [ E"
    return;
  }
  if (IsFinalByte(byte)) return finishControl(byte);
  const bool parameter = IsParameterByte(byte);
  if (!parameter && !IsIntermediateByte(byte)) {
    reset();
    return step(byte);
  }
  if ((parameter && intermediates_) || body_.size() >= kLongestControlSequence) {
    body_.clear();
    state_ = State::kControlIgnored;
    return;
  }
  intermediates_ = intermediates_ || !parameter;
  body_.push_back(byte);
}

void KeyDecoder::controlIgnored(char byte) {
  if (IsParameterByte(byte) || IsIntermediateByte(byte)) return;
  const bool final = IsFinalByte(byte);
  reset();
  if (!final) step(byte);
}

void KeyDecoder::linuxFunction(char byte) {
  reset();
  if (byte >= 'A' && byte <= 'E') key(Extended(static_cast<std::uint8_t>(kScanF1 + (byte - 'A'))));
}

// The keys among the control sequences become keys; all the others
// (answers to questions, reports the terminal sends unasked) are replies.
void KeyDecoder::finishControl(char final) {
  // Keys carry digits and semicolons only; a private marker ("?", ">")
  // or an intermediate byte makes a reply.
  const bool plain = !intermediates_ && (body_.empty() || (body_[0] >= '0' && body_[0] <= '9'));
  std::optional<std::uint8_t> scan;
  if (plain && final == '~') {
    scan = NumberedKey(FirstNumber(body_));
  } else if (plain) {
    scan = LetterKey(final);
  }
  if (scan) {
    reset();
    return key(Extended(*scan));
  }
  TerminalReply reply{TerminalReply::Kind::kControlSequence, body_ + final};
  reset();
  replies_(reply);
}

void KeyDecoder::startString(TerminalReply::Kind kind) {
  stringKind_ = kind;
  body_.clear();
  overlong_ = false;
  state_ = State::kString;
}

// A string runs from its introducer to the string terminator "ESC \" (or,
// for the answers of some terminals, the bell). One longer than any answer
// is skipped to its end, its bytes neither kept nor taken for keys.
void KeyDecoder::inString(char byte) {
  if (byte == kBell) return finishString();
  if (byte == kEscape) {
    state_ = State::kStringEscape;
    return;
  }
  if (overlong_) return;
  if (body_.size() >= kLongestString) {
    overlong_ = true;
    body_.clear();
    return;
  }
  body_.push_back(byte);
}

// Escape and anything but "\" ends the string unfinished: it is dropped,
// and the Escape begins what comes next.
void KeyDecoder::stringEscape(char byte) {
  if (byte == '\\') return finishString();
  reset();
  state_ = State::kEscape;
  step(byte);
}

void KeyDecoder::finishString() {
  const bool whole = !overlong_;
  TerminalReply reply{stringKind_, whole ? body_ : std::string()};
  reset();
  if (whole) replies_(reply);
}

}  // namespace map2dmf
