#include "output/integer_field.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "output/digit_pairs.h"

namespace map2dmf {
namespace {

// The widest field and "%-32768" both fit.
static_assert(kFieldRoom >= kWidestIntegerField + 8);

// Whether sign and digits fit in the positions: the digits of a magnitude
// fit in k positions exactly when it lies below 10^k.
bool FitsPositions(unsigned magnitude, bool negative, int positions) {
  constexpr std::array<unsigned, 6> kPowersOfTen = {1, 10, 100, 1000, 10000, 100000};
  const int forDigits = positions - (negative ? 1 : 0);
  if (forDigits >= static_cast<int>(kPowersOfTen.size())) return true;  // 16 bits need at most 5
  return forDigits > 0 && magnitude < kPowersOfTen[static_cast<std::size_t>(forDigits)];
}

}  // namespace

// The sign and digits are written backwards from the text's end, after a
// field blanked whole at once or after the overflow marker.
char* LayOutIntegerField(char* out, std::int16_t value, int positions) {
  const bool negative = value < 0;
  const auto magnitude = static_cast<unsigned>(std::abs(static_cast<int>(value)));
  char* textEnd = nullptr;
  if (FitsPositions(magnitude, negative, positions)) {
    std::fill_n(out, kWidestIntegerField, ' ');
    textEnd = out + positions;
  } else {
    std::array<char, 8> counted;  // only to count the digits
    char* const countedEnd = counted.data() + counted.size();
    const auto length = countedEnd - DigitsEndingAt(countedEnd, magnitude);
    *out++ = '%';
    textEnd = out + length + (negative ? 1 : 0);
  }
  char* const digits = DigitsEndingAt(textEnd, magnitude);
  if (negative) digits[-1] = '-';
  return textEnd;
}

}  // namespace map2dmf
