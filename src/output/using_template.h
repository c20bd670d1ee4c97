#pragma once
// The template form of the files: a template such as "###.####_," parsed
// once into literal runs and fields, then values written through it.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "output/decimal_digits.h"

namespace map2dmf {

// One value given to a template: a 16-bit integer, a 32-bit float or a text
// (bytes, zero bytes allowed).
using TemplateValue = std::variant<std::int16_t, float, std::string_view>;

// A template, parsed once into literal runs and fields.
class UsingTemplate {
 public:
  explicit UsingTemplate(std::string_view text);

  // One write of the values through the template, without a line end.
  std::string apply(std::span<const TemplateValue> values) const;
  std::string apply(std::initializer_list<TemplateValue> values) const {
    return apply(std::span<const TemplateValue>(values.begin(), values.size()));
  }

  struct Field {
    bool numeric = true;  // false for a string field "&"
    int integerPositions = 0;
    int decimalPositions = 0;
    bool hasPoint = false;
    std::string literalAfter;  // the literal characters up to the next field
  };

 private:
  std::string leadingLiteral_;
  std::vector<Field> fields_;
};

std::string ApplyTemplate(const UsingTemplate& usingTemplate, std::initializer_list<TemplateValue> values);

// The number in a numeric field, by its digits: rounded once to the field's
// last place, right-aligned, or whole after the overflow marker "%" when it
// needs more integer positions than the field has. Any value, any shape.
void AppendNumericField(std::string& out, CompactDigits number, const UsingTemplate::Field& field);

}  // namespace map2dmf
