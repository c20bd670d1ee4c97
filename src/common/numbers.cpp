#include "common/numbers.h"

#include <cmath>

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

double RoundProductHalfEvenToDouble(double a, double b) {
  const double product = a * b;
  const double rounded = RoundHalfEvenToDouble(product);
  if (std::fabs(product - rounded) != 0.5) return rounded;
  const double error = std::fma(a, b, -product);  // exact: a × b − product
  if (error > 0) return product + 0.5;
  if (error < 0) return product - 0.5;
  return rounded;
}

void FailOverflow() { throw Failure("Overflow"); }

namespace {

using Int128 = __int128;

// Floor division of n by 2^shift, and the rounding of n / 2^shift to the
// nearest integer with ties to even.
Int128 RoundShiftHalfEven(Int128 n, int shift) {
  if (shift == 0) return n;
  const Int128 unit = static_cast<Int128>(1) << shift;
  Int128 quotient = n >> shift;                  // arithmetic shift: floor division
  const Int128 remainder = n - quotient * unit;  // 0 <= remainder < unit
  const Int128 half = unit >> 1;
  if (remainder > half || (remainder == half && (quotient & 1) != 0)) ++quotient;
  return quotient;
}

std::int32_t CheckedInt32(Int128 value) {
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    FailOverflow();
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::int32_t RoundSumOfProductWide(std::int32_t base, std::int32_t factor, float f) {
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
