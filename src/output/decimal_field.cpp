#include "output/decimal_field.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "output/decimal_digits.h"
#include "output/digit_pairs.h"
#include "output/dmf_lines.h"
#include "output/using_template.h"

namespace map2dmf {
namespace {

// |value| × 10^decimals rounded to the nearest integer, halves away from
// zero, by integer arithmetic on the float's mantissa and exponent; nothing
// for a float too large for 64 bits (or not finite). For such a value this
// is what the template field gives: the field rounds a float's expansion to
// 16 significant digits first, and for a float that is not a whole number
// that first rounding never moves it across a half of a place of 7 or
// fewer decimals (its distance from any such half is at least 2^-24 of its
// size over 10^decimals, far above the 10^-15 the first rounding can take);
// a whole number below 2^44 has at most 14 digits and rounds to itself.
constexpr int kFastDecimals = 4;
constexpr std::array<std::uint64_t, kFastDecimals + 1> kDecimalUnits = {1, 10, 100, 1000, 10000};

std::optional<std::uint64_t> ScaledMagnitude(float value, int decimals) {
  constexpr int kLargestShiftUp = 20;
  constexpr int kShiftToZero = 40;  // the scaled mantissa stays below 2^38
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const auto biased = static_cast<int>((bits >> 23) & 0xFF);
  if (biased == 0xFF) return std::nullopt;
  const std::uint32_t fraction = bits & 0x7FFFFF;
  const std::uint64_t mantissa = biased == 0 ? fraction : fraction | 0x800000;
  const int power = (biased == 0 ? 1 : biased) - 150;  // |value| = mantissa × 2^power
  const std::uint64_t scaled = mantissa * kDecimalUnits[static_cast<std::size_t>(decimals)];
  if (power >= 0) {
    if (power > kLargestShiftUp) return std::nullopt;
    return scaled << power;
  }
  const int shift = -power;
  if (shift >= kShiftToZero) return 0;
  return (scaled + (std::uint64_t{1} << (shift - 1))) >> shift;
}

// How many decimal digits a magnitude has (1 for zero).
int DigitCount(std::uint64_t magnitude) {
  int count = 1;
  for (std::uint64_t power = 10; count < 20 && magnitude >= power; power *= 10) ++count;
  return count;
}

// The field laid out from the float's value scaled to its last place, with
// the number of decimals known where it is compiled, so that the divisions
// by the field's unit are multiplications.
template <int kDecimals>
char* LayOutScaledField(char* out, bool negative, std::uint64_t scaled, int integerPositions) {
  constexpr std::uint64_t kUnit = kDecimalUnits[kDecimals];
  const std::uint64_t whole = scaled / kUnit;
  // Degrees, as labels write them: the integer positions taken from the
  // table of values in four positions (its "0" below one is the one before
  // the point), the sign in the blank before the digits.
  if constexpr (kDecimals == 2) {
    if (whole < static_cast<std::uint64_t>(detail::kTabledValues) && integerPositions >= 1 && integerPositions <= 4) {
      const int digits = 1 + (whole >= 10) + (whole >= 100) + (whole >= 1000);
      if (digits + (negative ? 1 : 0) <= integerPositions) {
        std::uint64_t field =
            detail::kFourPositions.words[static_cast<std::size_t>(whole)] >> (8 * (4 - integerPositions));
        if (negative) field ^= std::uint64_t{' ' ^ '-'} << (8 * (integerPositions - digits - 1));
        const auto pair = static_cast<std::size_t>(scaled % kUnit);
        field |= (std::uint64_t{'.'} | std::uint64_t{static_cast<unsigned char>(kDigitPairs[2 * pair])} << 8 |
                  std::uint64_t{static_cast<unsigned char>(kDigitPairs[2 * pair + 1])} << 16)
                 << (8 * integerPositions);
        detail::StoreWord(out, field);
        return out + integerPositions + 3;
      }
    }
  }
  const int integerDigits = whole == 0 ? 0 : DigitCount(whole);
  const int needed = integerDigits + (negative ? 1 : 0);
  if (needed <= integerPositions) {
    // Below one, a "0" stands before the point in one of the blanks.
    const bool zeroBeforePoint = whole == 0 && needed < integerPositions;
    // The field's room holds more than its widest run of blanks.
    constexpr std::string_view kBlanks = "                ";
    static_assert(kBlanks.size() < kFieldRoom);
    const int blanks = integerPositions - needed - (zeroBeforePoint ? 1 : 0);
    if (blanks <= static_cast<int>(kBlanks.size())) {
      std::memcpy(out, kBlanks.data(), kBlanks.size());
      out += std::max(blanks, 0);
    } else {
      out = std::fill_n(out, blanks, ' ');
    }
    if (negative) *out++ = '-';
    if (zeroBeforePoint) *out++ = '0';
  } else {
    *out++ = '%';
    if (negative) *out++ = '-';
  }
  out = LayOutDigits(out, whole, integerDigits);
  if constexpr (kDecimals > 0) {
    *out++ = '.';
    out = LayOutDigits(out, scaled % kUnit, kDecimals);
  }
  return out;
}

template <int kDecimals>
[[gnu::noinline]] char* LayOutScaledFieldApart(char* out, bool negative, std::uint64_t scaled, int integerPositions) {
  return LayOutScaledField<kDecimals>(out, negative, scaled, integerPositions);
}

// Any value, by the exact decimal expansion: apart, so that the common
// case sets up no room for what this needs.
[[gnu::noinline]] char* LayOutDecimalFieldInFull(char* out, float value, int integerPositions, int decimals) {
  UsingTemplate::Field field;
  field.integerPositions = integerPositions;
  field.decimalPositions = decimals;
  field.hasPoint = decimals > 0;
  std::string text;
  AppendNumericField(text, CompactDigitsOf(value), field);
  return std::copy(text.begin(), text.end(), out);
}

}  // namespace

char* LayOutDecimalField(char* out, float value, int integerPositions, int decimals) {
  const std::optional<std::uint64_t> scaled =
      decimals >= 0 && decimals <= kFastDecimals ? ScaledMagnitude(value, decimals) : std::nullopt;
  if (!scaled) return LayOutDecimalFieldInFull(out, value, integerPositions, decimals);
  // A zero keeps the sign of a negative value that rounds to it; a zero
  // float of either sign is not negative.
  const bool negative = value < 0.0f;
  // Degrees, two decimals, are nearly all of them: the rest apart.
  switch (decimals) {
    case 0: return LayOutScaledFieldApart<0>(out, negative, *scaled, integerPositions);
    case 1: return LayOutScaledFieldApart<1>(out, negative, *scaled, integerPositions);
    case 2: return LayOutScaledField<2>(out, negative, *scaled, integerPositions);
    case 3: return LayOutScaledFieldApart<3>(out, negative, *scaled, integerPositions);
    default: return LayOutScaledFieldApart<4>(out, negative, *scaled, integerPositions);
  }
}

}  // namespace map2dmf
