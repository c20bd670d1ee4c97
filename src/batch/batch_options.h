#pragma once
// The batch front end's command line: what it may say, how it is read,
// and the checks made before any map is touched.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace map2dmf {

inline constexpr std::string_view kBatchProgram = "map2dmf-batch";

struct BatchOptions {
  bool help = false;
  bool version = false;
  std::optional<std::string> outputDirectory;
  std::optional<std::string> geojsonDirectory;  // every tile also as GeoJSON there
  // Where the tile pictures and the map's overview picture go, when wanted.
  std::optional<std::string> pictureDirectory;
  // Converts files whose names the picker would not list (not *.map).
  bool anyName = false;
  // How many maps are converted at once; by default as many as there are
  // processors.
  std::optional<int> jobs;
  // Each tile read from the map by itself, as the interactive program does.
  bool tileByTile = false;
  // Tells what would be written, and how much of each map its tiles take,
  // and writes nothing.
  bool dryRun = false;
  // Converts every record of each map: the maps are cut into maps whose
  // grids hold all of it, and those are converted, never written.
  bool whole = false;
  std::vector<std::string> maps;
};

// The most maps converted at once, whatever -j asks: each holds every
// tile file of its map open.
inline constexpr int kMostJobs = 32;

// A command line the batch front end cannot take (exit status 2).
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The arguments after the program's name.
BatchOptions ParseBatchArguments(const std::vector<std::string>& arguments);
// The output and picture directories must exist, and every map must be a
// file that is there and whose name the picker would list (*.map, case
// ignored) unless anyName: the picker offers no other. A folder named as a
// map stands for its maps (MapsInFolder), put in its place in the list;
// one with none is refused. The GeoJSON export needs GDAL.
void CheckBatchOptions(BatchOptions& options);
// The files of a folder whose names match *.map in any case, each as the
// folder's path and its name, in the order of their names in upper case
// (as DOS shows them; names alike but for case in byte order); nothing
// else of the folder, and nothing of its subfolders.
std::vector<std::string> MapsInFolder(const std::string& folder);
// What --help prints: only the options this build has.
std::string BatchUsage();

}  // namespace map2dmf
