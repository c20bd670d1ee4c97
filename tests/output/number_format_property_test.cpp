// Random floats through the template fields and the free form, checked
// against an exact decimal expansion made here with a small big integer.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "output/number_format.h"

namespace map2dmf {
namespace {

// Little-endian base-2^32 natural number, just enough for M × 2^q exactly.
class BigNatural {
 public:
  explicit BigNatural(std::uint32_t value) : limbs_{value} {}

  void multiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  void multiplyByPowerOf(std::uint32_t base, int count, std::uint32_t chunk, int perChunk) {
    for (; count >= perChunk; count -= perChunk) multiplyBy(chunk);
    for (; count > 0; --count) multiplyBy(base);
  }

  std::string decimal() const {
    std::vector<std::uint32_t> rest = limbs_;
    std::string reversed;
    while (!rest.empty()) {
      std::uint64_t remainder = 0;
      for (std::size_t i = rest.size(); i-- > 0;) {
        const std::uint64_t current = (remainder << 32) | rest[i];
        rest[i] = static_cast<std::uint32_t>(current / 1000000000u);
        remainder = current % 1000000000u;
      }
      while (!rest.empty() && rest.back() == 0) rest.pop_back();
      for (int i = 0; i < 9; ++i) {
        reversed.push_back(static_cast<char>('0' + remainder % 10));
        remainder /= 10;
      }
    }
    while (reversed.size() > 1 && reversed.back() == '0') reversed.pop_back();
    return std::string(reversed.rbegin(), reversed.rend());
  }

 private:
  std::vector<std::uint32_t> limbs_;
};

// |value| = digits × 10^-decimals, exactly.
struct ExactDecimal {
  bool negative = false;
  std::string digits;
  int decimals = 0;
};

ExactDecimal ExactOf(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  const std::uint32_t fraction = bits & 0x7FFFFF;
  const std::uint32_t mantissa = biased == 0 ? fraction : fraction | 0x800000;
  const int power = (biased == 0 ? 1 : biased) - 150;  // |value| = mantissa × 2^power
  BigNatural n(mantissa);
  ExactDecimal exact;
  exact.negative = (bits >> 31) != 0 && mantissa != 0;
  if (power >= 0) {
    n.multiplyByPowerOf(2, power, 1u << 31, 31);
  } else {
    // mantissa / 2^k = mantissa × 5^k / 10^k
    n.multiplyByPowerOf(5, -power, 1220703125u, 13);
    exact.decimals = -power;
  }
  exact.digits = n.decimal();
  return exact;
}

// Adds one to a string of decimal digits.
std::string Increment(std::string digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return digits;
    }
    digits[i] = '0';
  }
  return "1" + digits;
}

std::string StripLeadingZeros(std::string digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

// The value rounded to `decimals` places, halves away from zero, written as
// sign, integer part, point and decimals, right-aligned in the field or led
// by "%" when it does not fit.
std::string ExpectedField(const ExactDecimal& exact, int integerPositions, int decimals) {
  std::string digits = exact.digits;
  if (static_cast<int>(digits.size()) <= exact.decimals) {
    digits.insert(0, static_cast<std::size_t>(exact.decimals) + 1 - digits.size(), '0');
  }
  std::string integerPart = digits.substr(0, digits.size() - static_cast<std::size_t>(exact.decimals));
  std::string fractionPart = digits.substr(integerPart.size());
  fractionPart.resize(std::max<std::size_t>(fractionPart.size(), static_cast<std::size_t>(decimals) + 1), '0');
  std::string kept = integerPart + fractionPart.substr(0, static_cast<std::size_t>(decimals));
  if (fractionPart[static_cast<std::size_t>(decimals)] >= '5') kept = Increment(kept);
  const std::size_t integerLength = kept.size() - static_cast<std::size_t>(decimals);
  std::string text = (exact.negative ? "-" : "") + StripLeadingZeros(kept.substr(0, integerLength));
  if (decimals > 0) text += "." + kept.substr(integerLength);
  if (static_cast<int>(text.size()) - (decimals > 0 ? decimals + 1 : 0) > integerPositions) {
    return "%" + text;
  }
  const int width = integerPositions + (decimals > 0 ? decimals + 1 : 0);
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

// The value rounded to 7 significant digits, halves away from zero, in the
// screen's fixed or exponent notation.
std::string ExpectedFree(const ExactDecimal& exact) {
  std::string significant = StripLeadingZeros(exact.digits);
  if (significant == "0") return " 0 ";
  int point = static_cast<int>(significant.size()) - exact.decimals;  // digits before the point
  if (significant.size() > 7) {
    const bool up = significant[7] >= '5';
    significant.resize(7);
    if (up) significant = Increment(significant);
    if (significant.size() > 7) {
      significant.resize(7);
      ++point;
    }
  }
  significant.erase(significant.find_last_not_of('0') + 1);
  const int length = static_cast<int>(significant.size());
  const int exponent = point - length;
  std::string text = exact.negative ? "-" : " ";
  if (exponent >= -7 && point <= 7) {
    if (point <= 0) {
      text += "." + std::string(static_cast<std::size_t>(-point), '0') + significant;
    } else if (point >= length) {
      text += significant + std::string(static_cast<std::size_t>(point - length), '0');
    } else {
      text += significant.substr(0, static_cast<std::size_t>(point)) + "." +
              significant.substr(static_cast<std::size_t>(point));
    }
  } else {
    text += significant.substr(0, 1);
    if (length > 1) text += "." + significant.substr(1);
    const int power = point - 1;
    text += power < 0 ? "E-" : "E+";
    text += static_cast<char>('0' + std::abs(power) / 10);
    text += static_cast<char>('0' + std::abs(power) % 10);
  }
  return text + " ";
}

float FloatFromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// Some float near a decimal value m × 10^power (built by exact IEEE steps so
// that the sequence is the same everywhere).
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
constexpr FieldShape kFieldShapes[] = {{3, 4}, {4, 4}, {5, 2}, {4, 0}, {5, 0},
                                       {3, 2}, {4, 2}, {3, 1}, {4, 3}};

std::string FieldTemplate(const FieldShape& shape) {
  std::string text(static_cast<std::size_t>(shape.integerPositions), '#');
  if (shape.decimals > 0) text += "." + std::string(static_cast<std::size_t>(shape.decimals), '#');
  return text;
}

// A float below 100000 in magnitude: any bit pattern, a short binary
// fraction (exact halves), or one next to a half of the field's last place.
float FieldCandidate(std::mt19937_64& random, int decimals) {
  const std::uint64_t r = random();
  const std::uint32_t sign = static_cast<std::uint32_t>(r >> 63) << 31;
  switch (r % 3) {
    case 0: {
      const auto biased = static_cast<std::uint32_t>((r >> 8) % 144);  // below 2^17
      const float f = FloatFromBits(sign | biased << 23 | static_cast<std::uint32_t>(r >> 32 & 0x7FFFFF));
      return std::fabs(f) < 100000.0f ? f : f / 2.0f;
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
      ADD_FAILURE() << FieldTemplate(shape) << " bits " << std::hex << std::bit_cast<std::uint32_t>(value)
                    << ": \"" << actual << "\" instead of \"" << expected << "\"";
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
