#pragma once
// The number rules of the program, each in one place: 16- and 32-bit
// integers wrap around; a float formula is evaluated in double from its
// stored operands and rounded once; a conversion to an integer rounds to
// nearest with ties to even and fails with "Overflow" when it does not fit.

#include <bit>
#include <concepts>
#include <cstdint>
#include <limits>

namespace map2dmf {

// Two's-complement wrap-around to 16 or 32 bits, without undefined behaviour.
constexpr std::int16_t Wrap16(std::int64_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(value)));
}
constexpr std::int32_t Wrap32(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// The nearest 32-bit float to a double, ties to even: how every float field
// is stored.
constexpr float ToFloat(double value) { return static_cast<float>(value); }

// Nearest integer, ties to even, as a double (no range check).
double RoundHalfEvenToDouble(double value);

[[noreturn]] void FailOverflow();

// Rounds to the nearest integer, ties to even; "Overflow" when the result
// does not fit in T (or the value is not a number).
template <std::signed_integral T>
T RoundToInteger(double value) {
  const double rounded = RoundHalfEvenToDouble(value);
  if (!(rounded >= static_cast<double>(std::numeric_limits<T>::min()) &&
        rounded <= static_cast<double>(std::numeric_limits<T>::max()))) {
    FailOverflow();
  }
  return static_cast<T>(rounded);
}

// The exact product a × b rounded once to the nearest integer, ties to even.
// The double product is the exact one rounded to nearest, so it can only
// mislead when it lands exactly on a half that the exact product misses;
// the product's own rounding error, which fma gives exactly, then decides.
double RoundProductHalfEvenToDouble(double a, double b);

// The exact product a × b rounded to the nearest integer, ties to even;
// "Overflow" when it does not fit in T.
template <std::signed_integral T>
T RoundProductToInteger(double a, double b) {
  return RoundToInteger<T>(RoundProductHalfEvenToDouble(a, b));
}

// The integer as a T; "Overflow" when it does not fit.
template <std::signed_integral T>
T CheckedNarrow(std::int64_t value) {
  if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) FailOverflow();
  return static_cast<T>(value);
}

// value / 2^shift rounded to the nearest integer, ties to even; exact, with
// no floating point. For shifts of 1 to 62 and values of at most
// 2^63 - 2^shift in magnitude. Adding one half less one, and one more when
// the floor quotient is odd, carries into the quotient exactly when the
// remainder is above one half, or is one half with the quotient odd; so
// there is no branch to guess.
constexpr std::int64_t DivideByPowerOfTwoHalfEven(std::int64_t value, int shift) {
  const std::int64_t halfLessOne = (std::int64_t{1} << (shift - 1)) - 1;
  const std::int64_t quotientIsOdd = (value >> shift) & 1;  // >> is floor division
  return (value + halfLessOne + quotientIsOdd) >> shift;
}

// RoundSumOfProduct for any float, in 128-bit integers.
std::int32_t RoundSumOfProductWide(std::int32_t base, std::int32_t factor, float f);

// The exact value of base + factor × f, rounded once to the nearest 32-bit
// integer, ties to even; "Overflow" when it does not fit. Exact for every
// finite f, where a double evaluation could round the sum first.
//
// A normal float below 2^23 in magnitude, as every scale factor is, is
// mantissa × 2^-shift with a 24-bit mantissa and a shift of 1 to 31; then
// base × 2^shift + factor × mantissa lies within 2^62 + 2^55 and the whole
// sum stays exact in 64-bit integers. Other floats take the wide way.
inline std::int32_t RoundSumOfProduct(std::int32_t base, std::int32_t factor, float f) {
  constexpr int kFractionBits = 23;
  constexpr int kExponentBias = 127;
  constexpr int kLargestShift = 31;
  const auto bits = std::bit_cast<std::uint32_t>(f);
  const auto biasedExponent = static_cast<int>((bits >> kFractionBits) & 0xFF);
  const int shift = kExponentBias + kFractionBits - biasedExponent;
  if (biasedExponent == 0 || shift < 1 || shift > kLargestShift) return RoundSumOfProductWide(base, factor, f);
  constexpr std::uint32_t kHiddenBit = std::uint32_t{1} << kFractionBits;
  const std::int64_t magnitude = (bits & (kHiddenBit - 1)) | kHiddenBit;
  const std::int64_t mantissa = (bits >> 31) != 0 ? -magnitude : magnitude;
  const std::int64_t numerator = std::int64_t{base} * (std::int64_t{1} << shift) + std::int64_t{factor} * mantissa;
  return CheckedNarrow<std::int32_t>(DivideByPowerOfTwoHalfEven(numerator, shift));
}

}  // namespace map2dmf
