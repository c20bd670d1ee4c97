#pragma once
// The two text forms every number takes: the template form of the files
// ("###.####_," and the like) and the free form of the screen; the zone
// separator of the log; the date and time texts.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/clock.h"

namespace map2dmf {

// One value given to a template: a 16-bit integer, a 32-bit float or a text
// (bytes, zero bytes allowed).
using TemplateValue = std::variant<std::int16_t, float, std::string_view>;

// A number as it enters layout: sign, digits without trailing zeros (the
// single digit "0" for zero) and a decimal exponent, so that the magnitude
// is digits × 10^exponent.
struct DecimalDigits {
  bool negative = false;
  std::string digits = "0";
  int exponent = 0;

  int integerDigits() const { return static_cast<int>(digits.size()) + exponent; }
  bool operator==(const DecimalDigits&) const = default;
};

DecimalDigits DecimalDigitsOf(std::int16_t value);
// The float's exact value rounded to 16 significant digits, halves upward.
DecimalDigits DecimalDigitsOf(float value);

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

// Numeric fields laid out straight into the caller's buffer, by integer
// arithmetic alone: the same text as a template field of that shape gives
// for the value. Each writes at most kFieldRoom characters from out and
// returns the end of its text.
inline constexpr std::size_t kFieldRoom = 48;
// A 16-bit integer in a field of `positions` integer positions (1 to 32)
// and no point.
char* LayOutIntegerField(char* out, std::int16_t value, int positions);
// A 32-bit float in a field of `integerPositions` (1 to 16) and `decimals`
// (0 to 4) positions: the float's exact value rounded once to the field's
// last place, halves away from zero.
char* LayOutDecimalField(char* out, float value, int integerPositions, int decimals);

// The free form of the screen: sign position, digits, one trailing blank.
std::string FormatFree(std::int16_t value);
std::string FormatFree(std::int32_t value);
std::string FormatFree(float value);

// Blanks the zone separator writes when the file's line stands at column.
int ZoneBlanks(int column);

std::string DateText(Clock& clock);  // mm-dd-yyyy
std::string TimeText(Clock& clock);  // hh:mm:ss, hundredths rounded into the seconds

// Every line of a text file ends with this.
inline constexpr std::string_view kLineEnd = "\r\n";

}  // namespace map2dmf
