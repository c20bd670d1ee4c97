#pragma once
// Numeric fields laid out straight into the caller's buffer, by integer
// arithmetic alone: the same text as a template field of that shape gives
// for the value. The lines written by the thousand go this way.

#include <cstddef>
#include <cstdint>

namespace map2dmf {

// Each field layout writes at most this many characters from out.
inline constexpr std::size_t kFieldRoom = 48;

// Integer fields up to this many positions are laid out here.
inline constexpr int kWidestIntegerField = 32;

// A 16-bit integer in a field of `positions` integer positions (1 to 32)
// and no point: its digits right-aligned after blanks, or whole after the
// overflow marker "%" when sign and digits need more positions than the
// field has. It needs no rounding. Writes at most kFieldRoom characters
// from out (it blanks kWidestIntegerField of them) and returns the end of
// its text.
char* LayOutIntegerField(char* out, std::int16_t value, int positions);

}  // namespace map2dmf
