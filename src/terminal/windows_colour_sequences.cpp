/*
 * Replaces each "%p1%d" in a colour format with the number in decimal, so "\x1b[38;5;%p1%dm" with
 * 12 becomes "\x1b[38;5;12m"; a format without one comes back unchanged.
 */
#include <string_view>

#include "terminal/colour_sequences.h"

namespace map2dmf {

std::string FormatWithNumber(const std::string& format, int number) {
  constexpr std::string_view kNumber = "%p1%d";
  std::string text = format;
  for (std::size_t at = text.find(kNumber); at != std::string::npos; at = text.find(kNumber, at)) {
    const std::string digits = std::to_string(number);
    text.replace(at, kNumber.size(), digits);
    at += digits.size();
  }
  return text;
}

}  // namespace map2dmf
