/*
 * Decides whether a name can be printed as it stands and, if not, builds its quoted form.
 * ShownName may walk the name twice with ShowableSequence: NeedsEscapes stops at the first byte to
 * be escaped, and only if there is one does a second walk copy showable sequences whole and escape
 * the rest. Both walks pass non-empty text, which ShowableSequence needs because it reads the
 * first byte unchecked.
 */
#include "common/shown_name.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace map2dmf {
namespace {

// The length of the valid UTF-8 sequence at the start of text that encodes
// a character to be shown as it is; 0 when the first byte is to be
// escaped (a control character, or not the start of a valid sequence).
std::size_t ShowableSequence(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x20 || lead == 0x7F) return 0;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t code = 0;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of codes below 0x80.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  // Indexed by length, the smallest code that needs that many bytes: E0 80 80 decodes to 0, below
  // 0x800, and is refused.
  constexpr std::array<std::uint32_t, 5> kLeast = {0, 0, 0x80, 0x800, 0x10000};
  const bool overlong = code < kLeast[length];
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  const bool control = code >= 0x80 && code <= 0x9F;
  if (overlong || surrogate || control || code > 0x10FFFF) return 0;
  return length;
}

bool NeedsEscapes(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = ShowableSequence(name.substr(i));
    if (length == 0) return true;
    i += length;
  }
  return false;
}

void AppendEscaped(std::string& shown, std::uint8_t byte) {
  switch (byte) {
    case '\a': shown += "\\a"; return;
    case '\b': shown += "\\b"; return;
    case '\t': shown += "\\t"; return;
    case '\n': shown += "\\n"; return;
    case '\v': shown += "\\v"; return;
    case '\f': shown += "\\f"; return;
    case '\r': shown += "\\r"; return;
    default:
      shown += '\\';
      // Byte 0x1B gives the digits 0, 3, 3.
      shown += static_cast<char>('0' + (byte >> 6));
      shown += static_cast<char>('0' + ((byte >> 3) & 7));
      shown += static_cast<char>('0' + (byte & 7));
  }
}

}  // namespace

std::string ShownName(std::string_view name) {
  if (!NeedsEscapes(name)) return std::string(name);
  std::string shown = "'";
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = ShowableSequence(name.substr(i));
    if (length == 0) {
      AppendEscaped(shown, static_cast<std::uint8_t>(name[i]));
      // Steps one byte, so what follows a broken lead is judged afresh: C3 41 becomes \303A.
      ++i;
      continue;
    }
    // Reached only inside quotes; a name whose only oddity is a backslash or quote was returned
    // unchanged above.
    if (name[i] == '\\' || name[i] == '\'') shown += '\\';
    shown.append(name.substr(i, length));
    i += length;
  }
  return shown + "'";
}

}  // namespace map2dmf
