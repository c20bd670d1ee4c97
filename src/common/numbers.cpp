#include "common/numbers.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "common/failure.h"

namespace map2dmf {

double RoundHalfEvenToDouble(double value) {
  // Written out rather than left to nearbyint, so that the result does not
  // depend on the floating-point environment.
  const double whole = std::floor(value);
  const double fraction = value - whole;  // exact for every double
  if (fraction < 0.5) return whole;
  if (fraction > 0.5) return whole + 1.0;
  if (fraction != 0.5) return value;  // not a number, or infinite
  // A double with a fraction of one half lies below 2^52 in magnitude, so
  // its whole part fits in 64 bits and shows its parity there.
  return static_cast<std::int64_t>(whole) % 2 == 0 ? whole : whole + 1.0;
}

void FailOverflow() { throw Failure("Overflow"); }

namespace {

using Int128 = __int128;

// Floor division of n by 2^shift, and the rounding of n / 2^shift to the
// nearest integer with ties to even.
Int128 RoundShiftHalfEven(Int128 n, int shift) {
  if (shift == 0) return n;
  const Int128 unit = static_cast<Int128>(1) << shift;
  Int128 quotient = n >> shift;  // arithmetic shift: floor division
  const Int128 remainder = n - quotient * unit;  // 0 <= remainder < unit
  const Int128 half = unit >> 1;
  if (remainder > half || (remainder == half && (quotient & 1) != 0)) ++quotient;
  return quotient;
}

std::int32_t CheckedInt32(Int128 value) {
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    FailOverflow();
  }
  return static_cast<std::int32_t>(value);
}

constexpr int kFloatFractionBits = 23;
constexpr std::uint32_t kFloatFractionMask = (std::uint32_t{1} << kFloatFractionBits) - 1;
constexpr std::uint32_t kFloatExponentMask = 0xFF;
constexpr int kFloatExponentBias = 127;
// Shifts up to this keep base × 2^shift + factor × mantissa within
// 2^62 + 2^55 in magnitude: exact in 64 bits and within what
// DivideByPowerOfTwoHalfEven takes.
constexpr int kLargestInt64Shift = 31;

// The common case of a normal float below 2^23 in magnitude, such as every
// scale factor: f = mantissa × 2^-shift with a 24-bit mantissa and a shift
// of 1 to 31, so that the whole sum stays exact in 64-bit integers.
struct Int64Split {
  bool fits = false;
  std::int64_t mantissa = 0;
  int shift = 0;
};

Int64Split SplitForInt64(float f) {
  const auto bits = std::bit_cast<std::uint32_t>(f);
  const auto biasedExponent = static_cast<int>((bits >> kFloatFractionBits) & kFloatExponentMask);
  const int shift = kFloatExponentBias + kFloatFractionBits - biasedExponent;
  if (biasedExponent == 0 || shift < 1 || shift > kLargestInt64Shift) return {};
  const std::int64_t magnitude = (bits & kFloatFractionMask) | (std::uint32_t{1} << kFloatFractionBits);
  return {true, (bits >> 31) != 0 ? -magnitude : magnitude, shift};
}

}  // namespace

std::int32_t RoundSumOfProduct(std::int32_t base, std::int32_t factor, float f) {
  if (const Int64Split split = SplitForInt64(f); split.fits) {
    const std::int64_t numerator =
        std::int64_t{base} * (std::int64_t{1} << split.shift) + std::int64_t{factor} * split.mantissa;
    return CheckedNarrow<std::int32_t>(DivideByPowerOfTwoHalfEven(numerator, split.shift));
  }
  if (!std::isfinite(f)) FailOverflow();
  if (f == 0.0f || factor == 0) return CheckedInt32(base);
  // f = mantissa × 2^exponent with a 24-bit integer mantissa.
  int exponent = 0;
  const float fraction = std::frexp(f, &exponent);
  const auto mantissa = static_cast<std::int64_t>(std::ldexp(fraction, 24));
  exponent -= 24;
  const Int128 product = static_cast<Int128>(factor) * mantissa;  // exact
  if (exponent >= 0) {
    // |product| >= 1, so past a shift of 40 the result is far outside 32 bits.
    if (exponent > 40) FailOverflow();
    return CheckedInt32(static_cast<Int128>(base) + product * (static_cast<Int128>(1) << exponent));
  }
  const int shift = -exponent;
  if (shift > 90) {
    // |product| < 2^55, so |product| / 2^shift < 2^-35: too small to move the
    // sum off base, and never exactly one half.
    return CheckedInt32(base);
  }
  const Int128 numerator = static_cast<Int128>(base) * (static_cast<Int128>(1) << shift) + product;
  return CheckedInt32(RoundShiftHalfEven(numerator, shift));
}

}  // namespace map2dmf
