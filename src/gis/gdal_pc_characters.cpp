/*
 * Turns UTF-8 text into code page 437 through GDAL's recoder, and gives pure ASCII back unchanged.
 */
#include "gis/pc_characters.h"

#ifdef MAP2DMF_HAVE_GDAL

#include <cpl_conv.h>
#include <cpl_string.h>

#include <algorithm>

namespace map2dmf {
namespace {

constexpr const char* kPcCharacters = "CP437";

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string Recoded(const std::string& text, const char* from, const char* to) {
  char* recoded = CPLRecode(text.c_str(), from, to);
  std::string result = recoded ? recoded : "";
  CPLFree(recoded);
  return result;
}

}  // namespace

std::string ToPcCharacters(std::string_view utf8) {
  // Recoded takes a C string, so the text ends at the first NUL on both paths; with none, find
  // gives npos and substr keeps it all.
  std::string text(utf8.substr(0, utf8.find('\0')));
  if (IsAscii(text)) return text;  // the same bytes in both sets
  return Recoded(text, CPL_ENC_UTF8, "CP437//TRANSLIT");
}

}  // namespace map2dmf

#endif
