#pragma once
// A number as its decimal digits, the first step of every text form: a
// 16-bit integer's digits, a float's exact expansion rounded to 16
// significant digits, and the rounding to a field's last place.

#include <array>
#include <cstdint>
#include <string>

namespace map2dmf {

inline constexpr int kFloatSignificantDigits = 16;

// A number as it enters layout: sign, digits without trailing zeros (the
// single digit "0" for zero) and a decimal exponent, so that the magnitude
// is digits × 10^exponent.
struct DecimalDigits {
  bool negative = false;
  std::string digits = "0";
  int exponent = 0;

  int integerDigits() const { return static_cast<int>(digits.size()) + exponent; }
  bool operator==(const DecimalDigits&) const = default;
};

DecimalDigits DecimalDigitsOf(std::int16_t value);
// The float's exact value rounded to 16 significant digits, halves upward.
DecimalDigits DecimalDigitsOf(float value);

// DecimalDigits without the heap: the template path runs for every written
// line, and 16 digits do not fit a short string's inline buffer.
struct CompactDigits {
  bool negative = false;
  std::array<char, kFloatSignificantDigits + 1> text{'0'};
  int length = 1;  // the single digit "0" for zero
  int exponent = 0;

  int integerDigits() const { return length + exponent; }
  char& digit(int index) { return text[static_cast<std::size_t>(index)]; }
  bool isZero() const { return length == 1 && text[0] == '0'; }
  void setZero() {
    text[0] = '0';
    length = 1;
    exponent = 0;
  }
};

CompactDigits CompactDigitsOf(std::int16_t value);
CompactDigits CompactDigitsOf(float value);  // fails on a value not finite

// Keeps the first `kept` digits and adds one to them when the next digit is
// 5 or more; a carry through nines gains a digit. With kept == 0 the value
// becomes one unit of the kept place or zero.
void RoundToLeadingDigits(CompactDigits& number, int kept);

}  // namespace map2dmf
