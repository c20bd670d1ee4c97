#include "output/number_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

#include "common/failure.h"
#include "common/numbers.h"
#include "output/dmf_lines.h"

namespace map2dmf {
namespace {

constexpr int kFloatSignificantDigits = 16;
constexpr int kFreeSignificantDigits = 7;
constexpr int kFreeFixedLimit = 7;
constexpr int kZoneWidth = 14;

// DecimalDigits without the heap: the template path runs for every written
// line, and 16 digits do not fit a short string's inline buffer.
struct Digits {
  bool negative = false;
  std::array<char, kFloatSignificantDigits + 1> text{'0'};
  int length = 1;  // the single digit "0" for zero
  int exponent = 0;

  int integerDigits() const { return length + exponent; }
  char& digit(int index) { return text[static_cast<std::size_t>(index)]; }
  bool isZero() const { return length == 1 && text[0] == '0'; }
  void setZero() {
    text[0] = '0';
    length = 1;
    exponent = 0;
  }
};

void DropTrailingZeros(Digits& number) {
  while (number.length > 1 && number.digit(number.length - 1) == '0') {
    --number.length;
    ++number.exponent;
  }
  if (number.isZero()) number.exponent = 0;
}

// Keeps the first `kept` digits and adds one to them when the next digit is
// 5 or more; a carry through nines gains a digit. With kept == 0 the value
// becomes one unit of the kept place or zero.
void RoundToLeadingDigits(Digits& number, int kept) {
  if (kept < 0 || kept >= number.length) return;
  const bool roundUp = number.digit(kept) >= '5';
  number.exponent += number.length - kept;
  number.length = kept;
  if (roundUp) {
    int position = kept - 1;
    while (position >= 0 && number.digit(position) == '9') {
      number.digit(position) = '0';
      --position;
    }
    if (position >= 0) {
      ++number.digit(position);
    } else {
      // All nines (or nothing kept): the value becomes 1 followed by zeros,
      // which DropTrailingZeros folds into the exponent.
      number.text[0] = '1';
      number.exponent += number.length;
      number.length = 1;
    }
  } else if (number.length == 0) {
    number.setZero();
    return;
  }
  DropTrailingZeros(number);
}

Digits DigitsOfInteger(std::int16_t value) {
  Digits number;
  number.negative = value < 0;
  const int magnitude = std::abs(static_cast<int>(value));
  const auto end = std::to_chars(number.text.data(), number.text.data() + number.text.size(), magnitude).ptr;
  number.length = static_cast<int>(end - number.text.data());
  DropTrailingZeros(number);
  return number;
}

Digits DigitsOfFloat(float value) {
  if (!std::isfinite(value)) FailOverflow();
  Digits number;
  if (value == 0.0f) return number;
  number.negative = std::signbit(value);
  // The float widens to double unchanged. Fixed notation with as many
  // decimals as the value's lowest set bit needs is its exact expansion,
  // independent of the locale.
  const double magnitude = std::fabs(static_cast<double>(value));
  int binaryExponent = 0;
  const double mantissa = std::frexp(magnitude, &binaryExponent);  // in [0.5, 1)
  const auto scaled = static_cast<std::uint32_t>(std::ldexp(mantissa, 24));
  const int lowestBit = binaryExponent - 24 + std::countr_zero(scaled);
  const int decimals = lowestBit < 0 ? -lowestBit : 0;
  std::array<char, 200> buffer{};  // at most 39 integer and 149 decimal digits
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) FailOverflow();

  // Keep the first 17 significant digits (cut, not rounded) and count the
  // digits before the point (negative for leading zeros after it).
  int kept = 0;
  int integerDigits = 0;
  bool seenPoint = false;
  bool seenSignificant = false;
  for (const char* p = buffer.data(); p != result.ptr; ++p) {
    if (*p == '.') {
      seenPoint = true;
    } else if (!seenSignificant && *p == '0') {
      if (seenPoint) --integerDigits;
    } else {
      seenSignificant = true;
      if (!seenPoint) ++integerDigits;
      if (kept < static_cast<int>(number.text.size())) {
        number.digit(kept++) = *p;
      } else if (seenPoint) {
        break;  // all further digits are decimals, which no longer count
      }
    }
  }
  number.length = kept;
  number.exponent = integerDigits - kept;
  // Halves upward at the 16th digit: add half a unit and cut.
  if (kept > kFloatSignificantDigits) {
    RoundToLeadingDigits(number, kFloatSignificantDigits);
  } else {
    DropTrailingZeros(number);
  }
  return number;
}

DecimalDigits ToDecimalDigits(const Digits& number) {
  return DecimalDigits{number.negative, std::string(number.text.data(), static_cast<std::size_t>(number.length)),
                       number.exponent};
}

void AppendRepeated(std::string& out, char c, int count) {
  if (count > 0) out.append(static_cast<std::size_t>(count), c);
}

// The integer digits (I > 0) and, when the field has a point, the point and
// exactly as many decimals as the field has.
void AppendDigitsOfField(std::string& out, const Digits& number, int integerDigits, const UsingTemplate::Field& field) {
  const int digitsBeforePoint = integerDigits > 0 ? std::min(integerDigits, number.length) : 0;
  out.append(number.text.data(), static_cast<std::size_t>(digitsBeforePoint));
  AppendRepeated(out, '0', integerDigits - number.length);
  if (!field.hasPoint) return;
  out.push_back('.');
  int written = 0;
  if (integerDigits < 0) {
    const int leadingZeros = std::min(-integerDigits, field.decimalPositions);
    AppendRepeated(out, '0', leadingZeros);
    written += leadingZeros;
  }
  const int remaining = std::min(number.length - digitsBeforePoint, field.decimalPositions - written);
  if (remaining > 0) {
    out.append(number.text.data() + digitsBeforePoint, static_cast<std::size_t>(remaining));
    written += remaining;
  }
  AppendRepeated(out, '0', field.decimalPositions - written);
}

void AppendNumericField(std::string& out, Digits number, const UsingTemplate::Field& field) {
  if (!number.isZero()) {
    const int kept = number.integerDigits() + field.decimalPositions;
    if (kept < 0) {
      number.setZero();
    } else {
      RoundToLeadingDigits(number, kept);
    }
  }
  // A zero keeps its sign: a negative value rounded to zero shows "-0.00".
  const int integerDigits = number.isZero() ? 0 : number.integerDigits();
  const int needed = std::max(integerDigits, 0) + (number.negative ? 1 : 0);
  const int positions = field.integerPositions;
  if (needed <= positions) {
    const bool zeroBeforePoint = integerDigits <= 0 && needed < positions;
    AppendRepeated(out, ' ', positions - needed - (zeroBeforePoint ? 1 : 0));
    if (number.negative) out.push_back('-');
    if (zeroBeforePoint) out.push_back('0');
  } else {
    // Too wide: written whole after the overflow marker, never cut. The
    // same form serves any excess, however large.
    out.push_back('%');
    if (number.negative) out.push_back('-');
  }
  AppendDigitsOfField(out, number, integerDigits, field);
}

// A 16-bit integer in a field without a point needs no rounding: its digits
// stand as they are, after the blanks that right-align them, or whole after
// the overflow marker when the sign and digits need more positions than the
// field has; the same text as the general path gives. Fields up to this
// many positions are laid out in a buffer on the stack.
constexpr int kWidestIntegerField = 32;
constexpr std::size_t kIntegerFieldRoom = kWidestIntegerField + 8;  // room for "%-32768" too

bool IsIntegerField(const UsingTemplate::Field& field) {
  return field.numeric && !field.hasPoint && field.integerPositions <= kWidestIntegerField;
}

// "00" to "99", so that digits are written two at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The decimal digits of a magnitude, written backwards so that they end
// just before `end`; where they begin.
char* DigitsEndingAt(char* end, unsigned magnitude) {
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

// Whether sign and digits fit in the positions: the digits of a magnitude
// fit in k positions exactly when it lies below 10^k.
bool FitsPositions(unsigned magnitude, bool negative, int positions) {
  constexpr std::array<unsigned, 6> kPowersOfTen = {1, 10, 100, 1000, 10000, 100000};
  const int forDigits = positions - (negative ? 1 : 0);
  if (forDigits >= static_cast<int>(kPowersOfTen.size())) return true;  // 16 bits need at most 5
  return forDigits > 0 && magnitude < kPowersOfTen[static_cast<std::size_t>(forDigits)];
}

// Writes the field's text from `out` on, which must have room for
// kWidestIntegerField characters at least; returns the text's end. The
// sign and digits are written backwards from the text's end, after a field
// blanked whole at once or after the overflow marker.
char* IntegerFieldAt(char* out, std::int16_t value, int positions) {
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

void AppendIntegerField(std::string& out, std::int16_t value, int positions) {
  std::array<char, kIntegerFieldRoom> field;
  const char* end = IntegerFieldAt(field.data(), value, positions);
  out.append(field.data(), static_cast<std::size_t>(end - field.data()));
}

// Point lines and vector headers, the bulk of every DOS map file, are 16-bit
// integers in fields without a point, one value per field: such a write is
// laid out on the stack and made text in one piece. Its length, or nothing
// for any other write.
constexpr std::size_t kIntegerLineRoom = 96;

using IntegerLine = std::array<char, kIntegerLineRoom>;

std::optional<std::size_t> LayOutIntegerLine(const std::string& leadingLiteral,
                                             const std::vector<UsingTemplate::Field>& fields,
                                             std::span<const TemplateValue> values, IntegerLine& line) {
  if (values.size() != fields.size()) return std::nullopt;
  std::size_t room = leadingLiteral.size();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!IsIntegerField(fields[i]) || !std::holds_alternative<std::int16_t>(values[i])) return std::nullopt;
    room += kIntegerFieldRoom + fields[i].literalAfter.size();
  }
  if (room > line.size()) return std::nullopt;
  // The literals are a few characters each: copied one by one.
  char* at = line.data();
  for (const char c : leadingLiteral) *at++ = c;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    at = IntegerFieldAt(at, std::get<std::int16_t>(values[i]), fields[i].integerPositions);
    for (const char c : fields[i].literalAfter) *at++ = c;
  }
  return static_cast<std::size_t>(at - line.data());
}

// |value| × 10^decimals rounded to the nearest integer, halves away from
// zero, by integer arithmetic on the float's mantissa and exponent; nothing
// for a float too large for 64 bits (or not finite). For such a value this
// is what the template field gives: the field rounds a float's expansion to
// 16 significant digits first, and for a float that is not a whole number
// that first rounding never moves it across a half of a place of 7 or
// fewer decimals (its distance from any such half is at least 2^-24 of its
// size over 10^decimals, far above the 10^-15 the first rounding can take);
// a whole number below 2^44 has at most 14 digits and rounds to itself.
constexpr int kFastDecimals = 4;
constexpr std::array<std::uint64_t, kFastDecimals + 1> kDecimalUnits = {1, 10, 100, 1000, 10000};

std::optional<std::uint64_t> ScaledMagnitude(float value, int decimals) {
  constexpr int kLargestShiftUp = 20;
  constexpr int kShiftToZero = 40;  // the scaled mantissa stays below 2^38
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const auto biased = static_cast<int>((bits >> 23) & 0xFF);
  if (biased == 0xFF) return std::nullopt;
  const std::uint32_t fraction = bits & 0x7FFFFF;
  const std::uint64_t mantissa = biased == 0 ? fraction : fraction | 0x800000;
  const int power = (biased == 0 ? 1 : biased) - 150;  // |value| = mantissa × 2^power
  const std::uint64_t scaled = mantissa * kDecimalUnits[static_cast<std::size_t>(decimals)];
  if (power >= 0) {
    if (power > kLargestShiftUp) return std::nullopt;
    return scaled << power;
  }
  const int shift = -power;
  if (shift >= kShiftToZero) return 0;
  return (scaled + (std::uint64_t{1} << (shift - 1))) >> shift;
}

// How many decimal digits a magnitude has (1 for zero).
int DigitCount(std::uint64_t magnitude) {
  int count = 1;
  for (std::uint64_t power = 10; count < 20 && magnitude >= power; power *= 10) ++count;
  return count;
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

[[noreturn]] void FailIllegalFunctionCall() { throw Failure("Illegal function call"); }

void AppendValue(std::string& out, const TemplateValue& value, const UsingTemplate::Field& field) {
  if (const auto* text = std::get_if<std::string_view>(&value)) {
    if (field.numeric) FailIllegalFunctionCall();
    out.append(*text);
    return;
  }
  if (!field.numeric) FailIllegalFunctionCall();
  if (const auto* integer = std::get_if<std::int16_t>(&value)) {
    if (IsIntegerField(field)) {
      AppendIntegerField(out, *integer, field.integerPositions);
    } else {
      AppendNumericField(out, DigitsOfInteger(*integer), field);
    }
  } else {
    AppendNumericField(out, DigitsOfFloat(std::get<float>(value)), field);
  }
}

void AppendTwoDigits(std::string& out, int value) {
  out.push_back(static_cast<char>('0' + (value / 10) % 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

std::string IntegerFreeForm(std::int64_t value) {
  std::string out(1, value < 0 ? '-' : ' ');
  const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::array<char, 24> buffer{};
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude).ptr;
  out.append(buffer.data(), end);
  out.push_back(' ');
  return out;
}

}  // namespace

DecimalDigits DecimalDigitsOf(std::int16_t value) { return ToDecimalDigits(DigitsOfInteger(value)); }

DecimalDigits DecimalDigitsOf(float value) { return ToDecimalDigits(DigitsOfFloat(value)); }

UsingTemplate::UsingTemplate(std::string_view text) {
  const auto literal = [this]() -> std::string& {
    return fields_.empty() ? leadingLiteral_ : fields_.back().literalAfter;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '_') {
      // The next character is literal; a "_" at the very end writes nothing.
      if (i + 1 < text.size()) literal().push_back(text[i + 1]);
      i += 2;
    } else if (c == '&') {
      Field field;
      field.numeric = false;
      fields_.push_back(field);
      ++i;
    } else if (c == '#') {
      Field field;
      while (i < text.size() && text[i] == '#') {
        ++field.integerPositions;
        ++i;
      }
      if (i < text.size() && text[i] == '.') {
        field.hasPoint = true;
        ++i;
        while (i < text.size() && text[i] == '#') {
          ++field.decimalPositions;
          ++i;
        }
      }
      fields_.push_back(field);
    } else {
      literal().push_back(c);
      ++i;
    }
  }
}

std::string UsingTemplate::apply(std::span<const TemplateValue> values) const {
  IntegerLine line;
  if (const auto length = LayOutIntegerLine(leadingLiteral_, fields_, values, line)) {
    return std::string(line.data(), *length);
  }
  std::string out = leadingLiteral_;
  if (values.empty()) return out;
  // Values beyond the last field start the template over; with no field at
  // all that would never end.
  if (fields_.empty()) FailIllegalFunctionCall();
  std::size_t fieldIndex = 0;
  for (const TemplateValue& value : values) {
    if (fieldIndex == fields_.size()) {
      fieldIndex = 0;
      out.append(leadingLiteral_);
    }
    const Field& field = fields_[fieldIndex++];
    AppendValue(out, value, field);
    out.append(field.literalAfter);
  }
  return out;
}

std::string ApplyTemplate(const UsingTemplate& usingTemplate, std::initializer_list<TemplateValue> values) {
  return usingTemplate.apply(values);
}

char* LayOutIntegerField(char* out, std::int16_t value, int positions) { return IntegerFieldAt(out, value, positions); }

namespace {

// The field laid out from the float's value scaled to its last place, with
// the number of decimals known where it is compiled, so that the divisions
// by the field's unit are multiplications.
template <int kDecimals>
char* LayOutScaledField(char* out, bool negative, std::uint64_t scaled, int integerPositions) {
  constexpr std::uint64_t kUnit = kDecimalUnits[kDecimals];
  const std::uint64_t whole = scaled / kUnit;
  // Degrees, as labels write them: the integer positions taken from the
  // table of values in four positions (its "0" below one is the one before
  // the point), the sign in the blank before the digits.
  if constexpr (kDecimals == 2) {
    if (whole < static_cast<std::uint64_t>(detail::kTabledValues) && integerPositions >= 1 && integerPositions <= 4) {
      const int digits = 1 + (whole >= 10) + (whole >= 100) + (whole >= 1000);
      if (digits + (negative ? 1 : 0) <= integerPositions) {
        std::uint64_t field =
            detail::kFourPositions.words[static_cast<std::size_t>(whole)] >> (8 * (4 - integerPositions));
        if (negative) field ^= std::uint64_t{' ' ^ '-'} << (8 * (integerPositions - digits - 1));
        const auto pair = static_cast<std::size_t>(scaled % kUnit);
        field |= (std::uint64_t{'.'} | std::uint64_t{static_cast<unsigned char>(kDigitPairs[2 * pair])} << 8 |
                  std::uint64_t{static_cast<unsigned char>(kDigitPairs[2 * pair + 1])} << 16)
                 << (8 * integerPositions);
        detail::StoreWord(out, field);
        return out + integerPositions + 3;
      }
    }
  }
  const int integerDigits = whole == 0 ? 0 : DigitCount(whole);
  const int needed = integerDigits + (negative ? 1 : 0);
  if (needed <= integerPositions) {
    // Below one, a "0" stands before the point in one of the blanks.
    const bool zeroBeforePoint = whole == 0 && needed < integerPositions;
    // The field's room holds more than its widest run of blanks.
    constexpr std::string_view kBlanks = "                ";
    static_assert(kBlanks.size() < kFieldRoom);
    const int blanks = integerPositions - needed - (zeroBeforePoint ? 1 : 0);
    if (blanks <= static_cast<int>(kBlanks.size())) {
      std::memcpy(out, kBlanks.data(), kBlanks.size());
      out += std::max(blanks, 0);
    } else {
      out = std::fill_n(out, blanks, ' ');
    }
    if (negative) *out++ = '-';
    if (zeroBeforePoint) *out++ = '0';
  } else {
    *out++ = '%';
    if (negative) *out++ = '-';
  }
  out = LayOutDigits(out, whole, integerDigits);
  if constexpr (kDecimals > 0) {
    *out++ = '.';
    out = LayOutDigits(out, scaled % kUnit, kDecimals);
  }
  return out;
}

template <int kDecimals>
[[gnu::noinline]] char* LayOutScaledFieldApart(char* out, bool negative, std::uint64_t scaled, int integerPositions) {
  return LayOutScaledField<kDecimals>(out, negative, scaled, integerPositions);
}

// Any value, by the exact decimal expansion: apart, so that the common
// case sets up no room for what this needs.
[[gnu::noinline]] char* LayOutDecimalFieldInFull(char* out, float value, int integerPositions, int decimals) {
  UsingTemplate::Field field;
  field.integerPositions = integerPositions;
  field.decimalPositions = decimals;
  field.hasPoint = decimals > 0;
  std::string text;
  AppendNumericField(text, DigitsOfFloat(value), field);
  return std::copy(text.begin(), text.end(), out);
}

}  // namespace

char* LayOutDecimalField(char* out, float value, int integerPositions, int decimals) {
  const std::optional<std::uint64_t> scaled =
      decimals >= 0 && decimals <= kFastDecimals ? ScaledMagnitude(value, decimals) : std::nullopt;
  if (!scaled) return LayOutDecimalFieldInFull(out, value, integerPositions, decimals);
  // A zero keeps the sign of a negative value that rounds to it; a zero
  // float of either sign is not negative.
  const bool negative = value < 0.0f;
  // Degrees, two decimals, are nearly all of them: the rest apart.
  switch (decimals) {
    case 0: return LayOutScaledFieldApart<0>(out, negative, *scaled, integerPositions);
    case 1: return LayOutScaledFieldApart<1>(out, negative, *scaled, integerPositions);
    case 2: return LayOutScaledField<2>(out, negative, *scaled, integerPositions);
    case 3: return LayOutScaledFieldApart<3>(out, negative, *scaled, integerPositions);
    default: return LayOutScaledFieldApart<4>(out, negative, *scaled, integerPositions);
  }
}

std::string FormatFree(std::int16_t value) { return IntegerFreeForm(value); }

std::string FormatFree(std::int32_t value) { return IntegerFreeForm(value); }

std::string FormatFree(float value) {
  Digits number = DigitsOfFloat(value);
  RoundToLeadingDigits(number, kFreeSignificantDigits);
  const int length = number.length;
  const int point = number.integerDigits();
  const std::string_view digits(number.text.data(), static_cast<std::size_t>(length));

  std::string out(1, number.negative ? '-' : ' ');
  if (number.exponent >= -kFreeFixedLimit && point <= kFreeFixedLimit) {
    if (point <= 0) {
      out.push_back('.');
      AppendRepeated(out, '0', -point);
      out.append(digits);
    } else if (point >= length) {
      out.append(digits);
      AppendRepeated(out, '0', point - length);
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
    const int powerOfTen = point - 1;
    out.push_back('E');
    out.push_back(powerOfTen < 0 ? '-' : '+');
    AppendTwoDigits(out, std::abs(powerOfTen));
  }
  out.push_back(' ');
  return out;
}

int ZoneBlanks(int column) { return kZoneWidth - column % kZoneWidth; }

std::string DateText(Clock& clock) {
  const ClockDate date = clock.today();
  std::string out;
  AppendTwoDigits(out, date.month);
  out.push_back('-');
  AppendTwoDigits(out, date.day);
  out.push_back('-');
  AppendTwoDigits(out, date.year / 100);
  AppendTwoDigits(out, date.year);
  return out;
}

std::string TimeText(Clock& clock) {
  ClockTime time = clock.timeOfDay();
  if (time.hundredths >= 50) {
    ++time.seconds;
    if (time.seconds == 60) {
      time.seconds = 0;
      ++time.minutes;
    }
    if (time.minutes == 60) {
      time.minutes = 0;
      ++time.hours;  // not carried into the day: 23:59:59.50 reads 24:00:00
    }
  }
  std::string out;
  AppendTwoDigits(out, time.hours);
  out.push_back(':');
  AppendTwoDigits(out, time.minutes);
  out.push_back(':');
  AppendTwoDigits(out, time.seconds);
  return out;
}

}  // namespace map2dmf
