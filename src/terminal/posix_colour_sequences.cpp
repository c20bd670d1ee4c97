/*
 * Expands a terminfo format with one number, then passes it through TerminfoOutput.
 */
#include <curses.h>

#include "terminal/colour_sequences.h"
#include "terminal/terminfo_output.h"

namespace map2dmf {

std::string FormatWithNumber(const std::string& format, int number) {
  return TerminfoOutput(tiparm(format.c_str(), number));
}

}  // namespace map2dmf
