#include "output/using_template.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "common/failure.h"
#include "output/integer_field.h"

namespace map2dmf {
namespace {

void AppendRepeated(std::string& out, char c, int count) {
  if (count > 0) out.append(static_cast<std::size_t>(count), c);
}

// The integer digits (I > 0) and, when the field has a point, the point and
// exactly as many decimals as the field has.
void AppendDigitsOfField(std::string& out, const CompactDigits& number, int integerDigits,
                         const UsingTemplate::Field& field) {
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

// A 16-bit integer in a field without a point needs no rounding: such a
// field of up to kWidestIntegerField positions is laid out on the stack,
// with this much room for "%-32768" too.
constexpr std::size_t kIntegerFieldRoom = kWidestIntegerField + 8;

bool IsIntegerField(const UsingTemplate::Field& field) {
  return field.numeric && !field.hasPoint && field.integerPositions <= kWidestIntegerField;
}

void AppendIntegerField(std::string& out, std::int16_t value, int positions) {
  std::array<char, kIntegerFieldRoom> field;
  const char* end = LayOutIntegerField(field.data(), value, positions);
  out.append(field.data(), static_cast<std::size_t>(end - field.data()));
}

// A write of 16-bit integers only, each in a field without a point, one
// value per field, is laid out on the stack and made text in one piece. Its
// length, or nothing for any other write.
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
    at = LayOutIntegerField(at, std::get<std::int16_t>(values[i]), fields[i].integerPositions);
    for (const char c : fields[i].literalAfter) *at++ = c;
  }
  return static_cast<std::size_t>(at - line.data());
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
      AppendNumericField(out, CompactDigitsOf(*integer), field);
    }
  } else {
    AppendNumericField(out, CompactDigitsOf(std::get<float>(value)), field);
  }
}

}  // namespace

void AppendNumericField(std::string& out, CompactDigits number, const UsingTemplate::Field& field) {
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

}  // namespace map2dmf
