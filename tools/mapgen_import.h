#pragma once
// mapgen's import subcommand: GIS vector files into a winAPRS map.

#include <string>
#include <vector>

namespace map2dmf {

// The arguments after "import"; the exit status.
int RunImport(const std::vector<std::string>& arguments);

}  // namespace map2dmf
