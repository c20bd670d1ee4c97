#pragma once
// Decimal digits written two at a time from a table of the pairs "00" to
// "99": the fields laid out by integer arithmetic and the free form's
// exponent use it.

#include <array>
#include <cstddef>
#include <cstdint>

namespace map2dmf {

// "00" to "99", so that digits are written two at a time.
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The decimal digits of a magnitude, written backwards so that they end
// just before `end`; where they begin.
inline char* DigitsEndingAt(char* end, unsigned magnitude) {
  while (magnitude >= 100) {
    const unsigned pair = magnitude % 100;
    magnitude /= 100;
    end -= 2;
    end[0] = kDigitPairs[2 * pair];
    end[1] = kDigitPairs[2 * pair + 1];
  }
  if (magnitude >= 10) {
    end -= 2;
    end[0] = kDigitPairs[2 * magnitude];
    end[1] = kDigitPairs[2 * magnitude + 1];
  } else {
    *--end = static_cast<char>('0' + magnitude);
  }
  return end;
}

// Exactly `count` decimal digits of the magnitude, led by zeros, written in
// place two at a time; the end of them. The magnitude has no more digits
// than that.
[[gnu::always_inline]] inline char* LayOutDigits(char* out, std::uint64_t magnitude, int count) {
  char* const end = out + count;
  char* at = end;
  for (; count >= 2; count -= 2) {
    const auto pair = static_cast<std::size_t>(magnitude % 100);
    magnitude /= 100;
    at -= 2;
    at[0] = kDigitPairs[2 * pair];
    at[1] = kDigitPairs[2 * pair + 1];
  }
  if (count == 1) *--at = static_cast<char>('0' + magnitude % 10);
  return end;
}

}  // namespace map2dmf
