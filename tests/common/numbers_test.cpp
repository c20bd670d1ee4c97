#include "common/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/failure.h"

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
  struct Case { double value; std::int32_t expected; };
  for (const Case c : {Case{0.5, 0}, Case{1.5, 2}, Case{2.5, 2}, Case{-0.5, 0}, Case{-1.5, -2},
                       Case{-2.5, -2}, Case{14.5, 14}, Case{17.5, 18}, Case{2.4999999, 2},
                       Case{-3.7, -4}, Case{2147483647.4, 2147483647}}) {
    EXPECT_EQ(RoundToInteger<std::int32_t>(c.value), c.expected) << c.value;
  }
}

TEST(Numbers, RoundToIntegerOverflows) {
  for (const double value : {32767.5 + 0.5, -32768.6, std::nan(""), 1e30}) {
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
  // 1980000 + 36000 x 1.99263394 (a float) = 2051734.82...
  EXPECT_EQ(RoundSumOfProduct(1980000, 36000, 1.99263394f), 2051735);
  // A sum whose double evaluation would round before the final rounding:
  // 2^30 + 1 x (0.5 + 2^-24) lies just above a half.
  const float justAboveHalf = std::nextafter(0.5f, 1.0f);
  EXPECT_EQ(RoundSumOfProduct(1 << 30, 1, justAboveHalf), (1 << 30) + 1);
  EXPECT_EQ(RoundSumOfProduct(1 << 30, 1, 0.5f), 1 << 30);  // tie to even
  EXPECT_EQ(RoundSumOfProduct(3, 1, 0.5f), 4);
  EXPECT_EQ(RoundSumOfProduct(-3, 1, -0.5f), -4);
  EXPECT_EQ(RoundSumOfProduct(5, 0, 1e30f), 5);
  EXPECT_THROW(RoundSumOfProduct(0, 36000, 1.05e6f * 100), Failure);
  EXPECT_THROW(RoundSumOfProduct(2147483647, 1, 1.0f), Failure);
}

TEST(Failure, PlaceIsFixedWidthHex) {
  const Failure failure("Disk full");
  EXPECT_EQ(failure.message(), "Disk full");
  EXPECT_EQ(failure.placeText().size(), 9u);
  EXPECT_EQ(failure.placeText()[4], ':');
}

}  // namespace
}  // namespace map2dmf
