#pragma once
// Texts from GIS data (UTF-8) into the map's and tiles' 8-bit texts,
// which the DOS station program shows in the PC character set (code page
// 437). Characters the PC set lacks are transliterated where the system's
// converter knows how ("EUR" for the euro sign) and become "?" elsewhere.

#include <string>
#include <string_view>

namespace map2dmf {

std::string ToPcCharacters(std::string_view utf8);

}  // namespace map2dmf
