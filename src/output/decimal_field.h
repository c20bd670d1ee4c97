#pragma once
// A float in a numeric field with a point, laid out straight into the
// caller's buffer: by integer arithmetic on the float's mantissa for the
// shapes the files write, the same text as a template field of that shape
// gives.

#include "output/integer_field.h"

namespace map2dmf {

// A 32-bit float in a field of `integerPositions` (1 to 16) and `decimals`
// (0 to 4) positions: the float's exact value rounded once to the field's
// last place, halves away from zero. Writes at most kFieldRoom characters
// from out and returns the end of its text.
char* LayOutDecimalField(char* out, float value, int integerPositions, int decimals);

}  // namespace map2dmf
