#include "output/decimal_digits.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "common/numbers.h"

namespace map2dmf {
namespace {

void DropTrailingZeros(CompactDigits& number) {
  while (number.length > 1 && number.digit(number.length - 1) == '0') {
    --number.length;
    ++number.exponent;
  }
  if (number.isZero()) number.exponent = 0;
}

DecimalDigits ToDecimalDigits(const CompactDigits& number) {
  return DecimalDigits{number.negative, std::string(number.text.data(), static_cast<std::size_t>(number.length)),
                       number.exponent};
}

}  // namespace

void RoundToLeadingDigits(CompactDigits& number, int kept) {
  if (kept < 0 || kept >= number.length) return;
  const bool roundUp = number.digit(kept) >= '5';
  number.exponent += number.length - kept;
  number.length = kept;
  if (roundUp) {
    int position = kept - 1;
    while (position >= 0 && number.digit(position) == '9') {
      number.digit(position) = '0';
      --position;
    }
    if (position >= 0) {
      ++number.digit(position);
    } else {
      // All nines (or nothing kept): the value becomes 1 followed by zeros,
      // which DropTrailingZeros folds into the exponent.
      number.text[0] = '1';
      number.exponent += number.length;
      number.length = 1;
    }
  } else if (number.length == 0) {
    number.setZero();
    return;
  }
  DropTrailingZeros(number);
}

CompactDigits CompactDigitsOf(std::int16_t value) {
  CompactDigits number;
  number.negative = value < 0;
  const int magnitude = std::abs(static_cast<int>(value));
  const auto end = std::to_chars(number.text.data(), number.text.data() + number.text.size(), magnitude).ptr;
  number.length = static_cast<int>(end - number.text.data());
  DropTrailingZeros(number);
  return number;
}

CompactDigits CompactDigitsOf(float value) {
  if (!std::isfinite(value)) FailOverflow();
  CompactDigits number;
  if (value == 0.0f) return number;
  number.negative = std::signbit(value);
  // The float widens to double unchanged. Fixed notation with as many
  // decimals as the value's lowest set bit needs is its exact expansion,
  // independent of the locale.
  const double magnitude = std::fabs(static_cast<double>(value));
  int binaryExponent = 0;
  const double mantissa = std::frexp(magnitude, &binaryExponent);  // in [0.5, 1)
  const auto scaled = static_cast<std::uint32_t>(std::ldexp(mantissa, 24));
  const int lowestBit = binaryExponent - 24 + std::countr_zero(scaled);
  const int decimals = lowestBit < 0 ? -lowestBit : 0;
  std::array<char, 200> buffer{};  // at most 39 integer and 149 decimal digits
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) FailOverflow();

  // Keep the first 17 significant digits (cut, not rounded) and count the
  // digits before the point (negative for leading zeros after it).
  int kept = 0;
  int integerDigits = 0;
  bool seenPoint = false;
  bool seenSignificant = false;
  for (const char* p = buffer.data(); p != result.ptr; ++p) {
    if (*p == '.') {
      seenPoint = true;
    } else if (!seenSignificant && *p == '0') {
      if (seenPoint) --integerDigits;
    } else {
      seenSignificant = true;
      if (!seenPoint) ++integerDigits;
      if (kept < static_cast<int>(number.text.size())) {
        number.digit(kept++) = *p;
      } else if (seenPoint) {
        break;  // all further digits are decimals, which no longer count
      }
    }
  }
  number.length = kept;
  number.exponent = integerDigits - kept;
  // Halves upward at the 16th digit: add half a unit and cut.
  if (kept > kFloatSignificantDigits) {
    RoundToLeadingDigits(number, kFloatSignificantDigits);
  } else {
    DropTrailingZeros(number);
  }
  return number;
}

DecimalDigits DecimalDigitsOf(std::int16_t value) { return ToDecimalDigits(CompactDigitsOf(value)); }

DecimalDigits DecimalDigitsOf(float value) { return ToDecimalDigits(CompactDigitsOf(value)); }

}  // namespace map2dmf
