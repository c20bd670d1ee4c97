#include "common/share_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace map2dmf {
namespace {

TEST(ShareText, RoundsToTenthsAndClaimsNeitherEndFalsely) {
  struct Case {
    std::int64_t part;
    std::int64_t whole;
    std::string text;
  };
  const std::vector<Case> cases{
      {1, 11, "9.1 %"},         // 9.09: rounded up, where cutting gave 9.0
      {2, 3, "66.7 %"},         // 66.67
      {1, 8, "12.5 %"},         // exact
      {1, 16, "6.3 %"},         // 6.25: half goes up
      {842, 1000, "84.2 %"},    // 84.2
      {1, 1, "100 %"},          // all of it
      {12, 5, "100 %"},         // more than all, as a lying header gives
      {0, 5, "0 %"},            // none of it
      {9999, 10000, "99.9 %"},  // 99.99 rounds to 100.0, but one is outside
      {1, 100000, "0.1 %"},     // 0.001 rounds to 0.0, but one is inside
      {0, 0, "-"},              // of nothing
      {3'000'000'000, 4'000'000'000, "75.0 %"},
      {INT64_MAX - 1, INT64_MAX, "99.9 %"},
  };
  for (const Case& c : cases) EXPECT_EQ(PercentText(c.part, c.whole), c.text) << c.part << " of " << c.whole;
}

TEST(ShareText, CountsTakeTheirNounsNumber) {
  EXPECT_EQ(CountText(1, "line"), "1 line");
  EXPECT_EQ(CountText(0, "line"), "0 lines");
  EXPECT_EQ(CountText(2, "line"), "2 lines");
  EXPECT_EQ(CountText(1, "geometry", "geometries"), "1 geometry");
  EXPECT_EQ(CountText(3, "geometry", "geometries"), "3 geometries");
  EXPECT_EQ(CountText(-1, "tile"), "-1 tiles");

  EXPECT_EQ(PartText(12, 14, "point record"), "12 of 14 point records (85.7 %)");
  EXPECT_EQ(PartText(1, 1, "label"), "1 of 1 label (100 %)");
  EXPECT_EQ(PartText(0, 0, "label"), "0 of 0 labels");
  EXPECT_EQ(PartText(1, 11, "point"), "1 of 11 points (9.1 %)");
}

}  // namespace
}  // namespace map2dmf
