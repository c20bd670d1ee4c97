#include "output/dmf_lines.h"

#include <algorithm>

#include "output/number_format.h"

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
  out = std::copy(text.begin(), text.end(), out);
  return LineEnd(out);
}

char* LayOutShortLabelLine(char* out, float latitude, float longitude, const std::array<std::uint8_t, 11>& name) {
  out = LayOutLabelPlace(out, latitude, longitude);
  out = std::copy(name.begin(), name.end(), out);
  return LineEnd(out);
}

}  // namespace map2dmf
