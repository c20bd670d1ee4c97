/*
 * Builds number text for display: both integer overloads widen to 64 bits and share one helper,
 * while the float one rounds its decimal digits and then places the point among them. Where the
 * point falls decides between padding zeros, a split of the digits and an exponent.
 */
#include "output/free_form.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "output/decimal_digits.h"
#include "output/digit_pairs.h"

namespace map2dmf {
namespace {

constexpr int kFreeSignificantDigits = 7;
constexpr int kFreeFixedLimit = 7;

std::string IntegerFreeForm(std::int64_t value) {
  std::string out(1, value < 0 ? '-' : ' ');
  // Negated as unsigned, since the lowest signed value has no positive counterpart.
  const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::array<char, 24> buffer{};
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude).ptr;
  out.append(buffer.data(), end);
  out.push_back(' ');
  return out;
}

void AppendZeros(std::string& out, int count) {
  if (count > 0) out.append(static_cast<std::size_t>(count), '0');
}

// A float's decimal exponent lies within two digits.
void AppendExponent(std::string& out, int powerOfTen) {
  out.push_back('E');
  out.push_back(powerOfTen < 0 ? '-' : '+');
  // One-digit powers keep a leading zero: 8 gives "E+08".
  const auto pair = static_cast<std::size_t>(std::abs(powerOfTen) % 100);
  out.append(&kDigitPairs[2 * pair], 2);
}

}  // namespace

std::string FormatFree(std::int16_t value) { return IntegerFreeForm(value); }

std::string FormatFree(std::int32_t value) { return IntegerFreeForm(value); }

std::string FormatFree(float value) {
  CompactDigits number = CompactDigitsOf(value);
  // Rounds in place, so length, point and the view of the digits are taken only afterwards.
  RoundToLeadingDigits(number, kFreeSignificantDigits);
  const int length = number.length;
  const int point = number.integerDigits();
  const std::string_view digits(number.text.data(), static_cast<std::size_t>(length));

  std::string out(1, number.negative ? '-' : ' ');
  if (number.exponent >= -kFreeFixedLimit && point <= kFreeFixedLimit) {
    if (point <= 0) {
      // No zero leads the point: digits "5" with point -1 give ".05".
      out.push_back('.');
      AppendZeros(out, -point);
      out.append(digits);
    } else if (point >= length) {
      out.append(digits);
      AppendZeros(out, point - length);
    } else {
      out.append(digits.substr(0, static_cast<std::size_t>(point)));
      out.push_back('.');
      out.append(digits.substr(static_cast<std::size_t>(point)));
    }
  } else {
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(digits.substr(1));
    }
    // One digit stands before the point, hence one less: "15" with point 9 gives "1.5E+08".
    AppendExponent(out, point - 1);
  }
  out.push_back(' ');
  return out;
}

}  // namespace map2dmf
