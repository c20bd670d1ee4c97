#include "common/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>

#include "common/failure.h"
#include "common/grid_units.h"

namespace map2dmf {
namespace {

TEST(Numbers, WrapAround) {
  EXPECT_EQ(Wrap16(32768), -32768);
  EXPECT_EQ(Wrap16(40000), -25536);
  EXPECT_EQ(Wrap16(-32769), 32767);
  EXPECT_EQ(Wrap32(2147483648LL), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(Wrap32(-2147483649LL), 2147483647);
  EXPECT_EQ(Wrap32(10LL * 2147483647LL), -10);
}

TEST(Numbers, RoundToIntegerTiesToEven) {
  struct Case {
    double value;
    std::int32_t expected;
  };
  for (const Case c :
       {Case{0.5, 0}, Case{1.5, 2}, Case{2.5, 2}, Case{-0.5, 0}, Case{-1.5, -2}, Case{-2.5, -2}, Case{14.5, 14},
        Case{17.5, 18}, Case{2.4999999, 2}, Case{-3.7, -4}, Case{2147483647.4, 2147483647},
        Case{-2147483648.5, -2147483648}, Case{1073741824.5, 1073741824}, Case{-1073741825.5, -1073741826}}) {
    EXPECT_EQ(RoundToInteger<std::int32_t>(c.value), c.expected) << c.value;
  }
}

TEST(Numbers, RoundToIntegerOverflows) {
  for (const double value : {32767.5 + 0.5, -32768.6, std::nan(""), 1e30, HUGE_VAL, -HUGE_VAL}) {
    try {
      RoundToInteger<std::int16_t>(value);
      ADD_FAILURE() << value;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), "Overflow");
    }
  }
  EXPECT_EQ(RoundToInteger<std::int16_t>(32767.5 - 1e-9), 32767);
  EXPECT_EQ(RoundToInteger<std::int16_t>(-32768.5), -32768);  // tie to even
}

TEST(Numbers, RoundSumOfProductIsExact) {
  // 1980000 + kMapUnitsPerDegree x 1.99263394 (a float) = 2051734.82...
  EXPECT_EQ(RoundSumOfProduct(1980000, kMapUnitsPerDegree, 1.99263394f), 2051735);
  // A sum whose double evaluation would round before the final rounding:
  // 2^30 + 1 x (0.5 + 2^-24) lies just above a half.
  const float justAboveHalf = std::nextafter(0.5f, 1.0f);
  EXPECT_EQ(RoundSumOfProduct(1 << 30, 1, justAboveHalf), (1 << 30) + 1);
  EXPECT_EQ(RoundSumOfProduct(1 << 30, 1, 0.5f), 1 << 30);  // tie to even
  EXPECT_EQ(RoundSumOfProduct(3, 1, 0.5f), 4);
  EXPECT_EQ(RoundSumOfProduct(-3, 1, -0.5f), -4);
  EXPECT_EQ(RoundSumOfProduct(5, 0, 1e30f), 5);
  EXPECT_THROW(RoundSumOfProduct(0, kMapUnitsPerDegree, 1.05e6f * 100), Failure);
  EXPECT_THROW(RoundSumOfProduct(2147483647, 1, 1.0f), Failure);
}

// The exact value of base + factor × mantissa × 2^-shift rounded half to
// even, by 128-bit integers, or nothing when it does not fit 32 bits.
std::optional<std::int32_t> ExactSumOfProduct(std::int32_t base, std::int32_t factor, std::int64_t mantissa,
                                              int shift) {
  using Int128 = __int128;
  const Int128 unit = static_cast<Int128>(1) << shift;
  const Int128 numerator = static_cast<Int128>(base) * unit + static_cast<Int128>(factor) * mantissa;
  Int128 quotient = numerator / unit;
  Int128 remainder = numerator % unit;
  if (remainder < 0) {
    remainder += unit;
    --quotient;
  }
  if (2 * remainder > unit || (2 * remainder == unit && quotient % 2 != 0)) ++quotient;
  if (quotient < std::numeric_limits<std::int32_t>::min() || quotient > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(quotient);
}

TEST(Numbers, RoundSumOfProductAgreesWithExactArithmetic) {
  // Floats of every exponent that the integer fast path takes (2^-31 to
  // 2^-1 for the lowest mantissa bit) and around it, with bases and factors
  // of every size; ties come from mantissas with few bits set.
  std::mt19937_64 random(77);
  auto draw32 = [&random]() -> std::int32_t {
    const int bits = static_cast<int>(random() % 32);
    const auto value = static_cast<std::int32_t>(random() & ((std::uint64_t{1} << bits) - 1));
    return random() % 2 == 0 ? value : -value;
  };
  for (int i = 0; i < 200000; ++i) {
    const int shift = static_cast<int>(random() % 60) - 8;  // -8 to 51
    std::int64_t mantissa = static_cast<std::int64_t>((random() % (1u << 23)) | (1u << 23));
    if (random() % 4 == 0) mantissa &= ~std::int64_t{0xFFFFF};  // few bits: ties happen
    const std::int64_t signedMantissa = random() % 2 == 0 ? mantissa : -mantissa;
    const float f = std::ldexp(static_cast<float>(signedMantissa), -shift);
    const std::int32_t base = draw32();
    const std::int32_t factor = draw32();
    const std::optional<std::int32_t> expected =
        shift >= 0 ? ExactSumOfProduct(base, factor, signedMantissa, shift)
                   : ExactSumOfProduct(base, factor, signedMantissa * (std::int64_t{1} << -shift), 0);
    // The 64-bit way where it applies, the 128-bit way for every float.
    if (expected) {
      ASSERT_EQ(RoundSumOfProduct(base, factor, f), *expected) << base << " + " << factor << " x " << f;
      ASSERT_EQ(RoundSumOfProductWide(base, factor, f), *expected) << base << " + " << factor << " x " << f;
    } else {
      ASSERT_THROW(RoundSumOfProduct(base, factor, f), Failure) << base << " + " << factor << " x " << f;
      ASSERT_THROW(RoundSumOfProductWide(base, factor, f), Failure) << base << " + " << factor << " x " << f;
    }
  }
}

TEST(Numbers, DivideByPowerOfTwoHalfEvenAgreesWithTheDoubleRule) {
  struct Case {
    std::int64_t value;
    int shift;
    std::int64_t expected;
  };
  for (const Case c : {Case{58, 2, 14}, Case{70, 2, 18}, Case{-58, 2, -14}, Case{-70, 2, -18}, Case{5, 1, 2},
                       Case{7, 1, 4}, Case{-5, 1, -2}, Case{-7, 1, -4}, Case{1, 2, 0}, Case{3, 2, 1}, Case{-1, 2, 0},
                       Case{-3, 2, -1}, Case{32767, 2, 8192}, Case{-32768, 2, -8192}}) {
    EXPECT_EQ(DivideByPowerOfTwoHalfEven(c.value, c.shift), c.expected) << c.value << " >> " << c.shift;
  }
  // Every 16-bit value and shifts of 1 to 4 against the rounding of the
  // exact quotient as a double.
  for (int value = -32768; value <= 32767; ++value) {
    for (int shift = 1; shift <= 4; ++shift) {
      ASSERT_EQ(DivideByPowerOfTwoHalfEven(value, shift), RoundToInteger<std::int32_t>(std::ldexp(value, -shift)))
          << value << " >> " << shift;
    }
  }
  const std::int64_t largest = (std::int64_t{1} << 62) + (std::int64_t{1} << 55);
  EXPECT_EQ(DivideByPowerOfTwoHalfEven(largest, 31), (std::int64_t{1} << 31) + (std::int64_t{1} << 24));
  EXPECT_EQ(DivideByPowerOfTwoHalfEven(-largest - (std::int64_t{1} << 30), 31),
            -(std::int64_t{1} << 31) - (std::int64_t{1} << 24));  // -...½ to even
}

TEST(Numbers, CheckedNarrowFailsOutsideTheType) {
  EXPECT_EQ(CheckedNarrow<std::int16_t>(32767), 32767);
  EXPECT_EQ(CheckedNarrow<std::int16_t>(-32768), -32768);
  EXPECT_THROW(CheckedNarrow<std::int16_t>(32768), Failure);
  EXPECT_THROW(CheckedNarrow<std::int16_t>(-32769), Failure);
  EXPECT_THROW(CheckedNarrow<std::int32_t>(std::int64_t{1} << 31), Failure);
}

TEST(Numbers, RoundProductToIntegerRoundsTheExactProduct) {
  // 1047530891 x 2^-53 times 12897757 is 1.5 - 2^-53 exactly; the double
  // product rounds onto 1.5, which would then go to 2.
  const double a = std::ldexp(1047530891.0, -53);
  const double b = 12897757.0;
  ASSERT_EQ(a * b, 1.5);
  EXPECT_EQ(RoundProductToInteger<std::int16_t>(a, b), 1);
  EXPECT_EQ(RoundProductToInteger<std::int16_t>(-a, b), -1);
  // Exact halves still go to even; ordinary products round as usual.
  EXPECT_EQ(RoundProductToInteger<std::int16_t>(0.5, 5.0), 2);
  EXPECT_EQ(RoundProductToInteger<std::int16_t>(-0.5, 7.0), -4);
  EXPECT_EQ(RoundProductToInteger<std::int16_t>(0.25, 10.2), 3);
  EXPECT_THROW(RoundProductToInteger<std::int16_t>(300.0, 200.0), Failure);
}

TEST(Failure, PlaceIsFixedWidthHex) {
  const Failure failure("Disk full");
  EXPECT_EQ(failure.message(), "Disk full");
  EXPECT_EQ(failure.placeText().size(), 9u);
  EXPECT_EQ(failure.placeText()[4], ':');
}

}  // namespace
}  // namespace map2dmf
