#pragma once
// Outside text (file names, and what GIS files name their layers and
// fields) as the programs print it on their standard output and error.
// Such text is outside input: text that carries control bytes could
// retitle the terminal, clear it or write to the clipboard if it were
// printed as it is. Such text is shown in single quotes with backslash
// escapes ('name\033]0;x\a'); every other name, valid UTF-8 text in any
// script included, is shown as it is.

#include <string>
#include <string_view>

namespace map2dmf {

// Control characters (C0, DEL and the C1 range) and bytes that are not
// valid UTF-8 are escaped: \a \b \t \n \v \f \r by their letters, every
// other byte as \ and three octal digits; within the quotes a backslash is
// shown as \\ and a single quote as \'.
std::string ShownName(std::string_view name);

}  // namespace map2dmf
