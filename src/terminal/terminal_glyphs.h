#pragma once
// What the terminal front end shows and reads in the PC's terms: the
// character set in Unicode, the terminal colours that stand for the PC's,
// and the PC's keys for what the terminal delivers.

#include <cstdint>
#include <optional>
#include <string>

#include "console/pc_palette.h"

namespace map2dmf {

// The PC character set in Unicode: the printable glyphs the PC shows for
// every byte, including its symbols for the control bytes.
char32_t Cp437ToUnicode(std::uint8_t byte);
// The byte of the PC character set for a typed character; none when the
// set lacks it.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);

// The nearest entry of the xterm 256-colour palette's cube and grey ramp.
int NearestXterm256(Rgb colour);
// The terminal's own colour, in ANSI order, that stands for a PC colour.
int AnsiColourOf(int pcColour);

// The key in the PC's form for a character the terminal delivered: Enter
// and line feed are Enter, Delete and Backspace are Backspace. Empty for
// what the PC keyboard has no key for.
std::string PcKeyForCharacter(char32_t character);

}  // namespace map2dmf
