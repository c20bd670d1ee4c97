#pragma once
// mapgen split: cuts whole maps into maps whose tile grids hold all of them.
// The naming, checking and telling of the written maps is shared with
// "mapgen import --split", which tells its maps the same way.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "convert/map_splitter.h"
#include "platform/file_system.h"

namespace map2dmf {

// Runs "mapgen split" with the arguments after "split"; the exit status.
int RunSplit(const std::vector<std::string>& args);

// name in directory, as the user wrote the directory ("." adds nothing).
std::string InDirectory(const std::string& directory, const std::string& name);

// Where the count maps cut from source go in directory, passing over base
// names an earlier map of the run took (takenBaseNames then holds theirs).
std::vector<std::string> SplitPaths(const std::string& directory, const std::string& source, std::size_t count,
                                    std::set<std::string>& takenBaseNames);

// Why one of the maps at paths may not be written; none when all may. An
// existing file is replaced only with force, and then only as an output
// may be; inputs are host paths.
std::optional<std::string> RefusalOfSplitOutputs(FileSystem& files, const std::vector<std::string>& paths, bool force,
                                                 const std::vector<std::string>& inputs);

// Prints a line per written map and the total for source.
void PrintSplitMaps(const std::string& source, const SplitResult& result);

// Warns, when some record of source lies in no map's tiles.
void WarnOfUnplaced(const std::string& source, const SplitResult& result);

}  // namespace map2dmf
