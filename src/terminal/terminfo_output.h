#pragma once
// What goes to the terminal for a string of its description: the string
// as the terminfo library puts it out, its delay marks ("$<5>") taken out
// and no padding put in, since no terminal this program runs on needs
// time to catch up and padding would only show as stray characters.

#include <string>

namespace map2dmf {

// text is a description's string with its parameters filled in (or one
// that takes none); nothing gives nothing.
std::string TerminfoOutput(const char* text);

}  // namespace map2dmf
