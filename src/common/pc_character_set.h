#pragma once
// The PC character set (code page 437) in Unicode, for the terminal that
// shows it and the files that carry its texts out in UTF-8.

#include <cstdint>
#include <string>

namespace map2dmf {

// The glyph the PC shows for a byte: its symbols for the control bytes and
// for 0x7F; 0 and 0xFF show blank.
char32_t PcGlyph(std::uint8_t byte);
// The character a byte of a text stands for: below 0x80 the ASCII one, the
// control bytes as controls; 0xFF the no-break space; the rest the glyph.
char32_t PcTextCharacter(std::uint8_t byte);

// A character in UTF-8.
void AppendUtf8(char32_t character, std::string& out);

}  // namespace map2dmf
