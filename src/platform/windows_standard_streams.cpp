// The standard streams on Windows need no reserving: output files are
// Win32 handles, which never take the C runtime's descriptors 0 to 2, so
// nothing printed can land in a tile.

#include "platform/standard_streams.h"

namespace map2dmf {

void ReserveStandardStreams() {}

}  // namespace map2dmf
