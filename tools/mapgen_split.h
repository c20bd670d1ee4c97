#pragma once
// mapgen split: cuts whole maps into maps whose tile grids hold all of them.

#include <string>
#include <vector>

namespace map2dmf {

// Runs "mapgen split" with the arguments after "split"; the exit status.
int RunSplit(const std::vector<std::string>& args);

}  // namespace map2dmf
