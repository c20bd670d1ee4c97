#include "output/dmf_lines.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "output/decimal_field.h"
#include "output/digit_pairs.h"
#include "output/integer_field.h"

namespace map2dmf {
namespace {

char* LineEnd(char* out) {
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

char* Literal(char* out, std::string_view text) { return std::copy(text.begin(), text.end(), out); }

// ".dd," for the decimals 00 to 99, its bytes in order from the lowest.
constexpr std::array<std::uint32_t, 100> kPointDecimalsComma = [] {
  std::array<std::uint32_t, 100> words{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = std::uint32_t{'.'} | std::uint32_t{static_cast<unsigned char>(kDigitPairs[2 * i])} << 8 |
               std::uint32_t{static_cast<unsigned char>(kDigitPairs[2 * i + 1])} << 16 | std::uint32_t{','} << 24;
  }
  return words;
}();

// A field of degrees with kPositions integer positions and two decimals,
// and a comma. The values labels have, of magnitude 2^-16 up to below the
// field's width, are scaled and rounded as LayOutDecimalField does, in one
// shift, and the field and its comma made as one word; any other goes
// there.
template <int kPositions>
[[gnu::always_inline]] inline char* LayOutDegreesAndComma(char* out, float value) {
  static_assert(kPositions >= 2 && kPositions <= 4);
  constexpr std::uint32_t kLowestBiased = 127 - 16;
  constexpr std::uint32_t kBiasedRange = 150 - kLowestBiased;  // up to below 2^23
  constexpr std::uint64_t kWidest = kPositions == 4 ? 10000 : kPositions == 3 ? 1000 : 100;
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t biased = (bits >> 23) & 0xFF;
  if (biased - kLowestBiased < kBiasedRange) {
    const std::uint64_t mantissa = (bits & 0x7FFFFF) | 0x800000;
    const auto shift = static_cast<int>(150 - biased);
    const std::uint64_t scaled = (mantissa * 100 + (std::uint64_t{1} << (shift - 1))) >> shift;
    const bool negative = (bits >> 31) != 0;
    // Inside the field the scaled value fits 32 bits, where dividing by
    // 100 is one multiplication.
    const auto small = static_cast<std::uint32_t>(scaled);
    const std::uint32_t whole = small / 100;
    // A sign takes one of the positions.
    if (scaled < kWidest * 100 && whole < (negative ? kWidest / 10 : kWidest)) {
      std::uint64_t field = detail::kFourPositions.words[whole] >> (8 * (4 - kPositions));
      if (negative) {
        const int digits = 1 + (whole >= 10) + (whole >= 100) + (whole >= 1000);
        field ^= std::uint64_t{' ' ^ '-'} << (8 * (kPositions - digits - 1));
      }
      const std::uint32_t decimals = small - whole * 100;
      field |= std::uint64_t{kPointDecimalsComma[decimals]} << (8 * kPositions);
      detail::StoreWord(out, field);
      return out + kPositions + 4;
    }
  }
  out = LayOutDecimalField(out, value, kPositions, 2);
  *out++ = ',';
  return out;
}

// The degrees of a label line: latitude with three integer positions,
// longitude with four, two decimals each, a comma after each.
[[gnu::always_inline]] inline char* LayOutLabelPlace(char* out, float latitude, float longitude) {
  out = LayOutDegreesAndComma<3>(out, latitude);
  return LayOutDegreesAndComma<4>(out, longitude);
}

}  // namespace

// LayOutPointLine falls back to this when either value is negative or above 9999.
char* LayOutPointLineByFields(char* out, std::int16_t px, std::int16_t py) {
  out = LayOutIntegerField(out, px, 5);
  *out++ = ',';
  out = LayOutIntegerField(out, py, 5);
  return LineEnd(out);
}

char* LayOutVectorHeaderLine(char* out, std::int16_t colour, std::int16_t vectorNumber) {
  using detail::kTabledValues;
  // The unsigned cast lets one comparison reject negatives as well: -1 becomes 65535.
  if (static_cast<std::uint16_t>(colour) < kTabledValues && static_cast<std::uint16_t>(vectorNumber) < kTabledValues) {
    // "cccc,vecnnnn": both fields from the table of four positions.
    const std::uint64_t c = detail::kFourPositions.words[static_cast<std::size_t>(colour)];
    const std::uint64_t n = detail::kFourPositions.words[static_cast<std::size_t>(vectorNumber)];
    detail::StoreWord(out, c | std::uint64_t{','} << 32 | std::uint64_t{'v'} << 40 | std::uint64_t{'e'} << 48 |
                               std::uint64_t{'c'} << 56);
    // This stores eight bytes though only six belong to the line, so two zero bytes land past its
    // end and the next line overwrites them. Colour 7 and vector 12 give "   7,vec  12" and CR LF,
    // 14 bytes.
    detail::StoreWord(out + 8, n | std::uint64_t{'\r'} << 32 | std::uint64_t{'\n'} << 40);
    return out + 14;
  }
  out = LayOutIntegerField(out, colour, 4);
  out = Literal(out, ",vec");
  out = LayOutIntegerField(out, vectorNumber, 4);
  return LineEnd(out);
}

char* LayOutLabelLine(char* out, float latitude, float longitude, float value,
                      const std::array<std::uint8_t, 32>& text) {
  out = LayOutLabelPlace(out, latitude, longitude);
  out = LayOutDecimalField(out, value, 4, 0);
  *out++ = ',';
  // All 32 bytes are copied, zero padding included; the text is not cut at its first zero.
  std::memcpy(out, text.data(), text.size());
  return LineEnd(out + text.size());
}

// Unlike a counted label's line, this has no value field: the name follows the longitude's comma
// directly.
char* LayOutShortLabelLine(char* out, float latitude, float longitude, const std::array<std::uint8_t, 11>& name) {
  out = LayOutLabelPlace(out, latitude, longitude);
  std::memcpy(out, name.data(), name.size());
  return LineEnd(out + name.size());
}

}  // namespace map2dmf
