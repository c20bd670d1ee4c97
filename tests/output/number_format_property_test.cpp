// Random floats through the template fields and the free form, checked
// against an exact decimal expansion made here with a small big integer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "output/number_format.h"

namespace map2dmf {
namespace {

constexpr std::uint32_t kBillion = 1000000000;

std::uint64_t PowerOfTen(int n) {
  std::uint64_t power = 1;
  while (n-- > 0) power *= 10;
  return power;
}

// |value| = N × 10^-decimals exactly, with the natural number N held in
// little-endian base-10^9 limbs, so that its decimal digits are read off
// directly. Large enough for M × 5^149 (113 digits) and M × 2^104 (39).
class ExactDecimal {
 public:
  explicit ExactDecimal(std::uint32_t value) { limbs_[0] = value; }

  void multiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < used_; ++i) {
      const std::uint64_t product = std::uint64_t{limbs_[Limb(i)]} * factor + carry;
      carry = product / kBillion;
      limbs_[Limb(i)] = static_cast<std::uint32_t>(product - carry * kBillion);
    }
    while (carry != 0) {
      limbs_[Limb(used_++)] = static_cast<std::uint32_t>(carry % kBillion);
      carry /= kBillion;
    }
  }
  void multiplyByPowerOf(std::uint32_t base, int count, std::uint32_t chunk, int perChunk) {
    for (; count >= perChunk; count -= perChunk) multiplyBy(chunk);
    for (; count > 0; --count) multiplyBy(base);
  }

  bool negative = false;
  int decimals = 0;

  bool isZero() const { return used_ == 1 && limbs_[0] == 0; }
  // Significant digits of N (1 for zero).
  int length() const {
    int length = 9 * (used_ - 1) + 1;
    for (std::uint32_t top = limbs_[Limb(used_ - 1)]; top >= 10; top /= 10) ++length;
    return length;
  }
  // Digits before the point (zero or negative below 0.1).
  int integerDigits() const { return length() - decimals; }
  // floor(|value| × 10^places), for results below 10^18.
  std::uint64_t scaledBy(int places) const {
    const int drop = decimals - places;  // digits of N cut off
    if (drop <= 0) {
      std::uint64_t result = 0;
      for (int i = used_; i-- > 0;) result = result * kBillion + limbs_[Limb(i)];
      return result * PowerOfTen(-drop);
    }
    const int lowest = drop / 9;
    if (lowest >= used_) return 0;
    const int cut = drop % 9;
    std::uint64_t result = 0;
    for (int i = used_; --i > lowest;) result = result * kBillion + limbs_[Limb(i)];
    return result * PowerOfTen(9 - cut) + limbs_[Limb(lowest)] / PowerOfTen(cut);
  }

 private:
  static std::size_t Limb(int index) { return static_cast<std::size_t>(index); }

  std::array<std::uint32_t, 14> limbs_{};
  int used_ = 1;
};

ExactDecimal ExactOf(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  const std::uint32_t fraction = bits & 0x7FFFFF;
  const std::uint32_t mantissa = biased == 0 ? fraction : fraction | 0x800000;
  const int power = (biased == 0 ? 1 : biased) - 150;  // |value| = mantissa × 2^power
  ExactDecimal exact(mantissa);
  exact.negative = (bits >> 31) != 0 && mantissa != 0;
  if (power >= 0) {
    exact.multiplyByPowerOf(2, power, 1u << 31, 31);
  } else {
    // mantissa / 2^k = mantissa × 5^k / 10^k
    exact.multiplyByPowerOf(5, -power, 1220703125u, 13);
    exact.decimals = -power;
  }
  return exact;
}

void AppendZeroPadded(std::string& text, std::uint64_t value, int width) {
  const std::string digits = std::to_string(value);
  text.append(static_cast<std::size_t>(std::max(0, width - static_cast<int>(digits.size()))), '0');
  text += digits;
}

// The value rounded to `decimals` places, halves away from zero, written as
// sign, integer part, point and decimals, right-aligned in the field or led
// by "%" when it does not fit. Only for magnitudes whose scaled value fits
// 64 bits, which the candidates below 100000 do by far.
std::string ExpectedField(const ExactDecimal& exact, int integerPositions, int decimals) {
  const std::uint64_t oneMorePlace = exact.scaledBy(decimals + 1);
  const std::uint64_t scaled = oneMorePlace / 10 + (oneMorePlace % 10 >= 5 ? 1 : 0);
  const std::uint64_t unit = PowerOfTen(decimals);
  std::string text = exact.negative ? "-" : "";
  text += std::to_string(scaled / unit);
  const int beforePoint = static_cast<int>(text.size());
  if (decimals > 0) {
    text += '.';
    AppendZeroPadded(text, scaled % unit, decimals);
  }
  if (beforePoint > integerPositions) return "%" + text;
  return std::string(static_cast<std::size_t>(integerPositions - beforePoint), ' ') + text;
}

// The value rounded to 7 significant digits, halves away from zero, in the
// screen's fixed or exponent notation.
std::string ExpectedFree(const ExactDecimal& exact) {
  if (exact.isZero()) return " 0 ";
  int point = exact.integerDigits();
  const std::uint64_t eightDigits = exact.scaledBy(8 - point);  // cut, not rounded
  std::uint64_t significant = eightDigits / 10 + (eightDigits % 10 >= 5 ? 1 : 0);
  if (significant == 10000000) {
    significant = 1000000;
    ++point;
  }
  int length = 7;
  while (significant % 10 == 0) {
    significant /= 10;
    --length;
  }
  const std::string digits = std::to_string(significant);
  const int exponent = point - length;
  std::string text = exact.negative ? "-" : " ";
  if (exponent >= -7 && point <= 7) {
    if (point <= 0) {
      text += '.';
      text.append(static_cast<std::size_t>(-point), '0');
      text += digits;
    } else if (point >= length) {
      text += digits;
      text.append(static_cast<std::size_t>(point - length), '0');
    } else {
      text.append(digits, 0, static_cast<std::size_t>(point));
      text += '.';
      text.append(digits, static_cast<std::size_t>(point));
    }
  } else {
    text += digits[0];
    if (length > 1) {
      text += '.';
      text.append(digits, 1);
    }
    const int power = point - 1;
    text += power < 0 ? "E-" : "E+";
    AppendZeroPadded(text, static_cast<std::uint64_t>(std::abs(power)), 2);
  }
  return text + " ";
}

float FloatFromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// A float near the decimal value m × 10^power, built by plain IEEE steps so
// that the sequence of cases is the same on every machine.
float NearDecimal(std::uint64_t m, int power) {
  double scale = 1.0;
  for (int i = 0; i < power; ++i) scale *= 10.0;
  for (int i = 0; i > power; --i) scale /= 10.0;
  return static_cast<float>(static_cast<double>(m) * scale);
}

constexpr int kCases = 1'000'000;

struct FieldShape {
  int integerPositions;
  int decimals;
};

// Every numeric field shape of the program's templates.
constexpr FieldShape kFieldShapes[] = {{3, 4}, {4, 4}, {5, 2}, {4, 0}, {5, 0}, {3, 2}, {4, 2}, {3, 1}, {4, 3}};

std::string FieldTemplate(const FieldShape& shape) {
  std::string text(static_cast<std::size_t>(shape.integerPositions), '#');
  if (shape.decimals > 0) text.append(".").append(static_cast<std::size_t>(shape.decimals), '#');
  return text;
}

// A float below 100000 in magnitude: any bit pattern, a short binary
// fraction (exact halves), or one next to a half of the field's last place.
float AnyFieldCandidate(std::mt19937_64& random, int decimals) {
  const std::uint64_t r = random();
  const std::uint32_t sign = static_cast<std::uint32_t>(r >> 63) << 31;
  switch (r % 3) {
    case 0: {
      const auto biased = static_cast<std::uint32_t>((r >> 8) % 144);  // below 2^17
      return FloatFromBits(sign | biased << 23 | static_cast<std::uint32_t>(r >> 32 & 0x7FFFFF));
    }
    case 1: {
      const int shift = static_cast<int>((r >> 8) % 13);
      const auto numerator = static_cast<double>((r >> 20) % (100000ull << shift));
      return (sign ? -1.0f : 1.0f) * static_cast<float>(std::ldexp(numerator, -shift));
    }
    default: {
      std::uint64_t units = 100000;  // the field's last places below 100000
      for (int i = 0; i < decimals; ++i) units *= 10;
      const float near = NearDecimal((r >> 8) % units * 10 + 5, -(decimals + 1));
      const int step = static_cast<int>((r >> 60) % 3) - 1;
      const float f = step == 0 ? near : std::nextafter(near, static_cast<float>(step) * 1e6f);
      return sign ? -f : f;
    }
  }
}

float FieldCandidate(std::mt19937_64& random, int decimals) {
  const float f = AnyFieldCandidate(random, decimals);
  return std::fabs(f) < 100000.0f ? f : f / 2.0f;
}

TEST(NumberFormatProperty, TemplateFieldsRoundExactValueHalvesAwayFromZero) {
  std::vector<UsingTemplate> templates;
  for (const FieldShape& shape : kFieldShapes) templates.emplace_back(FieldTemplate(shape));
  std::mt19937_64 random(20240531);
  int failures = 0;
  for (int i = 0; i < kCases && failures < 10; ++i) {
    const std::size_t which = random() % std::size(kFieldShapes);
    const FieldShape& shape = kFieldShapes[which];
    const float value = FieldCandidate(random, shape.decimals);
    const std::string expected = ExpectedField(ExactOf(value), shape.integerPositions, shape.decimals);
    const std::string actual = templates[which].apply({value});
    if (actual != expected) {
      ++failures;
      ADD_FAILURE() << FieldTemplate(shape) << " bits " << std::hex << std::bit_cast<std::uint32_t>(value) << ": \""
                    << actual << "\" instead of \"" << expected << "\"";
    }
  }
}

// The fields laid out by integer arithmetic against the template engine:
// the candidates above, and floats of every exponent, which take the
// engine's own path where they are too large for the integer one.
TEST(NumberFormatProperty, FieldsLaidOutDirectlyMatchTheTemplates) {
  std::vector<UsingTemplate> templates;
  for (const FieldShape& shape : kFieldShapes) templates.emplace_back(FieldTemplate(shape));
  std::mt19937_64 random(20261224);
  int failures = 0;
  std::array<char, kFieldRoom> field;
  for (int i = 0; i < kCases && failures < 10; ++i) {
    const std::size_t which = random() % std::size(kFieldShapes);
    const FieldShape& shape = kFieldShapes[which];
    float value = FieldCandidate(random, shape.decimals);
    if (i % 8 == 0) {
      value = FloatFromBits(static_cast<std::uint32_t>(random() >> 32));
      if (!std::isfinite(value)) continue;
    }
    const std::string expected = templates[which].apply({value});
    char* end = LayOutDecimalField(field.data(), value, shape.integerPositions, shape.decimals);
    const std::string actual(field.data(), static_cast<std::size_t>(end - field.data()));
    if (actual != expected) {
      ++failures;
      ADD_FAILURE() << FieldTemplate(shape) << " bits " << std::hex << std::bit_cast<std::uint32_t>(value) << ": \""
                    << actual << "\" instead of \"" << expected << "\"";
    }
  }
}

// Any finite float, every exponent alike; and floats next to a half of the
// seventh significant digit.
float FreeCandidate(std::mt19937_64& random) {
  const std::uint64_t r = random();
  if (r % 4 != 0) {
    float f = FloatFromBits(static_cast<std::uint32_t>(r >> 32));
    while (!std::isfinite(f)) f = FloatFromBits(static_cast<std::uint32_t>(random() >> 32));
    return f;
  }
  const std::uint64_t half = (1000000 + (r >> 8) % 9000000) * 10 + 5;
  const float near = NearDecimal(half, static_cast<int>((r >> 40) % 83) - 52);
  const int step = static_cast<int>((r >> 60) % 3) - 1;
  const float f = step == 0 ? near : std::nextafter(near, static_cast<float>(step) * 1e38f);
  return std::isfinite(f) ? f : 0.0f;
}

TEST(NumberFormatProperty, FreeFormRoundsExactValueToSevenDigits) {
  std::mt19937_64 random(19970504);
  int failures = 0;
  for (int i = 0; i < kCases && failures < 10; ++i) {
    const float value = FreeCandidate(random);
    const std::string expected = ExpectedFree(ExactOf(value));
    const std::string actual = FormatFree(value);
    if (actual != expected) {
      ++failures;
      ADD_FAILURE() << "bits " << std::hex << std::bit_cast<std::uint32_t>(value) << ": \"" << actual
                    << "\" instead of \"" << expected << "\"";
    }
  }
}

}  // namespace
}  // namespace map2dmf
