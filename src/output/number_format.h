#pragma once
// The text forms numbers take in the files and on the screen, each in its
// own header and all of them through this one: the template form of the
// files ("###.####_," and the like), the fields the bulk lines lay out
// straight, the free form of the screen. Beside them the zone separator of
// the log, the date and time texts and the line end of every text file.

#include <string>
#include <string_view>

#include "output/decimal_digits.h"
#include "output/decimal_field.h"
#include "output/free_form.h"
#include "output/integer_field.h"
#include "output/using_template.h"
#include "platform/clock.h"

namespace map2dmf {

// Blanks the zone separator writes when the file's line stands at column.
int ZoneBlanks(int column);

std::string DateText(Clock& clock);  // mm-dd-yyyy
std::string TimeText(Clock& clock);  // hh:mm:ss, hundredths rounded into the seconds

// Every line of a text file ends with this.
inline constexpr std::string_view kLineEnd = "\r\n";

}  // namespace map2dmf
