#pragma once
// The free form numbers take on the screen: a sign position (a blank or
// "-"), the digits, one trailing blank; a float with at most 7 significant
// digits, in exponent form beyond 7 digits either side of the point.

#include <cstdint>
#include <string>

namespace map2dmf {

std::string FormatFree(std::int16_t value);
std::string FormatFree(std::int32_t value);
std::string FormatFree(float value);

}  // namespace map2dmf
