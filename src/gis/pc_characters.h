#pragma once
// Texts between GIS data (UTF-8) and the map's and tiles' 8-bit texts,
// which the DOS station program shows in the PC character set (code page
// 437). Characters the PC set lacks are transliterated where the system's
// converter knows how ("EUR" for the euro sign) and become "?" elsewhere.

#include <string>
#include <string_view>

namespace map2dmf {

std::string ToPcCharacters(std::string_view utf8);
// Up to the first zero byte.
std::string FromPcCharacters(std::string_view bytes);

}  // namespace map2dmf
