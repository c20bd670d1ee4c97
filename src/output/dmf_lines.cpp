#include "output/dmf_lines.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "output/decimal_field.h"
#include "output/integer_field.h"

namespace map2dmf {
namespace {

char* LineEnd(char* out) {
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

char* Literal(char* out, std::string_view text) { return std::copy(text.begin(), text.end(), out); }

// The degrees of a label line: latitude with three integer positions,
// longitude with four, two decimals each, a comma after each.
char* LayOutLabelPlace(char* out, float latitude, float longitude) {
  out = LayOutDecimalField(out, latitude, 3, 2);
  *out++ = ',';
  out = LayOutDecimalField(out, longitude, 4, 2);
  *out++ = ',';
  return out;
}

}  // namespace

char* LayOutPointLineByFields(char* out, std::int16_t px, std::int16_t py) {
  out = LayOutIntegerField(out, px, 5);
  *out++ = ',';
  out = LayOutIntegerField(out, py, 5);
  return LineEnd(out);
}

char* LayOutVectorHeaderLine(char* out, std::int16_t colour, std::int16_t vectorNumber) {
  using detail::kTabledValues;
  if (static_cast<std::uint16_t>(colour) < kTabledValues && static_cast<std::uint16_t>(vectorNumber) < kTabledValues) {
    // "cccc,vecnnnn": both fields from the table of four positions.
    const std::uint64_t c = detail::kFourPositions.words[static_cast<std::size_t>(colour)];
    const std::uint64_t n = detail::kFourPositions.words[static_cast<std::size_t>(vectorNumber)];
    detail::StoreWord(out, c | std::uint64_t{','} << 32 | std::uint64_t{'v'} << 40 | std::uint64_t{'e'} << 48 |
                               std::uint64_t{'c'} << 56);
    detail::StoreWord(out + 8, n | std::uint64_t{'\r'} << 32 | std::uint64_t{'\n'} << 40);
    return out + 14;
  }
  out = LayOutIntegerField(out, colour, 4);
  out = Literal(out, ",vec");
  out = LayOutIntegerField(out, vectorNumber, 4);
  return LineEnd(out);
}

char* LayOutLabelLine(char* out, float latitude, float longitude, float value,
                      const std::array<std::uint8_t, 32>& text) {
  out = LayOutLabelPlace(out, latitude, longitude);
  out = LayOutDecimalField(out, value, 4, 0);
  *out++ = ',';
  std::memcpy(out, text.data(), text.size());
  return LineEnd(out + text.size());
}

char* LayOutShortLabelLine(char* out, float latitude, float longitude, const std::array<std::uint8_t, 11>& name) {
  out = LayOutLabelPlace(out, latitude, longitude);
  std::memcpy(out, name.data(), name.size());
  return LineEnd(out + name.size());
}

}  // namespace map2dmf
