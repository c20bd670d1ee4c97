#include "control/map_conversion.h"

#include "common/failure.h"

namespace map2dmf {

void ConvertMap(const std::string&, ConsoleServices&, FileSystem&, Clock&, PenCarry&, MapObserver*) {
  throw Failure("Illegal function call");  // filled in shortly
}

}  // namespace map2dmf
