#include "terminal/key_decoder.h"

#include <array>
#include <optional>

#include "console/console_services.h"
#include "terminal/terminal_glyphs.h"

namespace map2dmf {
namespace {

constexpr char kEscape = '\x1b';
constexpr char kBell = '\x07';
// A reply string longer than this is no reply: it is dropped, not kept.
constexpr std::size_t kLongestString = 1 << 16;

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
  pending_.append(bytes);
  std::size_t at = 0;
  while (at < pending_.size()) {
    const std::size_t used = decodeOne(std::string_view(pending_).substr(at));
    if (used == 0) break;
    at += used;
  }
  pending_.erase(0, at);
}

void KeyDecoder::flush() {
  if (pending_.empty() || pending_[0] != kEscape) return;
  if (pending_.size() == 1) {
    pending_.clear();
    key(std::string(1, kEscape));
  } else if (pending_.size() == 2) {
    // Escape and then "[" or "O" typed by hand: the two keys.
    const std::string rest = pending_.substr(1);
    pending_.clear();
    key(std::string(1, kEscape));
    feed(rest);
  }
}

std::size_t KeyDecoder::decodeOne(std::string_view bytes) {
  if (bytes[0] == kEscape) return decodeEscape(bytes);
  return decodeCharacter(bytes);
}

std::size_t KeyDecoder::decodeEscape(std::string_view bytes) {
  if (bytes.size() < 2) return 0;
  switch (bytes[1]) {
    case '[': return decodeControlSequence(bytes);
    case 'O': {
      if (bytes.size() < 3) return 0;
      const char final = bytes[2];
      if (const std::optional<std::uint8_t> scan = LetterKey(final)) {
        key(Extended(*scan));
      } else if (final >= 'P' && final <= 'S') {
        key(Extended(static_cast<std::uint8_t>(kScanF1 + (final - 'P'))));
      } else if (final == 'M') {
        key("\r");  // Enter on the keypad
      }
      return 3;
    }
    case '_': return decodeString(bytes, TerminalReply::Kind::kApplicationString);
    case 'P':
    case ']':
    case '^':
    case 'X': return decodeString(bytes, TerminalReply::Kind::kOtherString);
    default:
      // Escape on its own, followed by another key (Alt and a key).
      key(std::string(1, kEscape));
      return 1;
  }
}

// "ESC [", parameter bytes, intermediate bytes, one final byte. The keys
// among them become keys; all the others (answers to questions, reports
// the terminal sends unasked) are replies.
std::size_t KeyDecoder::decodeControlSequence(std::string_view bytes) {
  std::size_t at = 2;
  if (at < bytes.size() && bytes[at] == '[') {
    // The Linux console's F1 to F5: "ESC [ [ A" to "ESC [ [ E".
    if (bytes.size() < 4) return 0;
    if (bytes[3] >= 'A' && bytes[3] <= 'E') key(Extended(static_cast<std::uint8_t>(kScanF1 + (bytes[3] - 'A'))));
    return 4;
  }
  while (at < bytes.size() && IsParameterByte(bytes[at])) ++at;
  const std::size_t parametersEnd = at;
  while (at < bytes.size() && IsIntermediateByte(bytes[at])) ++at;
  if (at >= bytes.size()) return bytes.size() > kLongestString ? bytes.size() : 0;
  const char final = bytes[at];
  if (!IsFinalByte(final)) return at;  // cut off by something else: dropped up to there
  const std::string_view parameters = bytes.substr(2, parametersEnd - 2);
  // Keys carry digits and semicolons only; a private marker ("?", ">")
  // or an intermediate byte makes a reply.
  const bool plain = parametersEnd == at && (parameters.empty() || (parameters[0] >= '0' && parameters[0] <= '9'));
  std::optional<std::uint8_t> scan;
  if (plain && final == '~') {
    scan = NumberedKey(FirstNumber(parameters));
  } else if (plain) {
    scan = LetterKey(final);
  }
  if (scan) {
    key(Extended(*scan));
  } else {
    replies_(TerminalReply{TerminalReply::Kind::kControlSequence, std::string(bytes.substr(2, at - 1))});
  }
  return at + 1;
}

// A string from its introducer to the string terminator "ESC \" (or, for
// the answers of some terminals, the bell).
std::size_t KeyDecoder::decodeString(std::string_view bytes, TerminalReply::Kind kind) {
  for (std::size_t at = 2; at < bytes.size(); ++at) {
    if (bytes[at] == kBell) {
      replies_(TerminalReply{kind, std::string(bytes.substr(2, at - 2))});
      return at + 1;
    }
    if (bytes[at] == kEscape) {
      if (at + 1 >= bytes.size()) return 0;
      if (bytes[at + 1] == '\\') {
        replies_(TerminalReply{kind, std::string(bytes.substr(2, at - 2))});
        return at + 2;
      }
    }
  }
  return bytes.size() > kLongestString ? bytes.size() : 0;
}

std::size_t KeyDecoder::decodeCharacter(std::string_view bytes) {
  const auto first = static_cast<std::uint8_t>(bytes[0]);
  const std::size_t length = Utf8Length(first);
  if (length == 0) return 1;  // not UTF-8: dropped
  if (bytes.size() < length) return 0;
  char32_t value = length == 1 ? char32_t{first} : static_cast<char32_t>(first & (0x7FU >> length));
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(bytes[i]);
    if ((next & 0xC0) != 0x80) return i;  // cut short: dropped
    value = (value << 6) | static_cast<char32_t>(next & 0x3FU);
  }
  std::string pcKey = PcKeyForCharacter(value);
  if (!pcKey.empty()) key(std::move(pcKey));
  return length;
}

}  // namespace map2dmf
