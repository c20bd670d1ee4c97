#include <curses.h>

#include "terminal/colour_sequences.h"

namespace map2dmf {

std::string FormatWithNumber(const std::string& format, int number) {
  const char* text = tiparm(format.c_str(), number);
  return text == nullptr ? std::string() : std::string(text);
}

}  // namespace map2dmf
