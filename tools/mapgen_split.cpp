/*
 * Cuts winAPRS maps into sets of smaller maps, and lends its naming, checking and printing steps
 * to other callers. For each source the split is planned, the output names are derived from the
 * plan, and all of them are checked before the first map is written; an overview picture may
 * follow. Names used for one source are carried to the next, so that maps of one run do not
 * collide. A source that is refused or fails does not stop those after it, whereas an interruption
 * ends the run.
 */
#include "mapgen_split.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "common/failure.h"
#include "common/grid_units.h"
#include "common/share_text.h"
#include "convert/map_splitter.h"
#include "mapgen_output.h"
#include "pictures/overview_picture.h"
#include "pictures/png_writer.h"
#include "platform/ending_signals.h"
#include "platform/file_system.h"
#include "platform/host.h"

namespace map2dmf {
namespace {

constexpr const char* kSplitUsage =
    "Usage: mapgen split [-o DIR] [--png DIR] [--force] MAP...   (mapgen split --help tells more)\n";

constexpr const char* kSplitHelp = R"(Usage: mapgen split [-o DIR] [--png DIR] [--force] MAP...

Writes, for each winAPRS map MAP, a set of maps into DIR (the current
directory by default) whose tile grids together hold every record of MAP,
so that converting them draws all of it. Lines are cut at tile edges.
Each written map is named after MAP: the first five letters and digits
of its name in capitals (padded with X), then a count 000, 001, ... in
digits and capitals, then ".MAP". No existing file is replaced unless
--force is given. One line is printed per written map and a total.
With --png DIR, an overview of MAP with every written map's grid and name
on it is written into DIR (which must exist) as the written maps' first
five characters and "-MAP.PNG" (MAPBA-MAP.PNG).
)";

std::string Upper(std::string text) {
  // The cast to unsigned char is needed because std::toupper is undefined for the negative values
  // a plain char can hold.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Degrees(double value, char positive, char negative) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f %c", std::fabs(value), value < 0 ? negative : positive);
  return text;
}

// Why the written map at path may not be written; none when it may.
std::optional<std::string> RefusalOfSplitOutput(FileSystem& files, const std::string& path, bool force,
                                                const std::vector<std::string>& inputs) {
  // An existing file needs force even when it is a map, which is stricter than RefusalOfOutput.
  // With force that function still turns down links, directories, devices and the inputs.
  if (files.examine(path).kind == FileFacts::Kind::kAbsent) return std::nullopt;
  if (!force) return Shown(path) + " exists (--force replaces it)";
  return RefusalOfOutput(files, path, true, inputs);
}

// The picture's stem: the written maps' stem, the first five letters and
// digits of the source's name.
std::string OverviewStem(const std::string& firstWritten) {
  // Takes the part after the last slash: "out/MAPBA000.MAP" gives "MAPBA". Reading the stem from a
  // written name keeps the picture's name in line with the maps.
  const std::size_t slash = firstWritten.find_last_of('/');
  const std::string name = slash == std::string::npos ? firstWritten : firstWritten.substr(slash + 1);
  return name.substr(0, 5);
}

std::string OverviewPath(const std::string& pngDirectory, const std::string& firstWritten) {
  return InDirectory(pngDirectory, OverviewPicture::FileNameFor(OverviewStem(firstWritten)));
}

// The source's overview with every written map's grid and name on it.
void WriteOverview(FileSystem& files, const std::string& source, const SplitPlan& plan,
                   const std::vector<std::string>& paths, const std::string& pngDirectory, const StopToken& stop) {
  std::vector<OverviewGrid> grids;
  // Grid i belongs to path i. This holds because SplitOne asks SplitPaths for exactly
  // plan.grids.size() names, and paths must keep that order.
  for (std::size_t i = 0; i < plan.grids.size(); ++i) {
    const std::size_t slash = paths[i].find_last_of('/');
    const std::string name = slash == std::string::npos ? paths[i] : paths[i].substr(slash + 1);
    grids.push_back({Upper(name.substr(0, name.find('.'))), plan.grids[i].tiles});
  }
  // The picture is drawn from the source, which is still intact after the split because it was
  // passed as an input that no output may replace. The header has to be read before DrawWhole,
  // which takes it.
  SourceMapReader reader(files);
  reader.Open(source);
  const SourceHeader header = reader.ReadHeader();
  const IndexedImage picture = OverviewPicture::DrawWhole(reader, header, OverviewStem(paths.front()), grids, stop);
  reader.Close();
  const std::string path = OverviewPath(pngDirectory, paths.front());
  WritePng(files, path, picture);
  std::cout << "mapgen: wrote " << Shown(path) << ": the overview of " << Shown(source) << "\n";
}

// Makes every check before the first write, so a refusal leaves nothing behind for this source. It
// returns a status for refusals, while read and write failures leave as exceptions for RunSplit to
// handle.
int SplitOne(FileSystem& files, const std::string& source, const std::string& directory, bool force,
             const std::optional<std::string>& pngDirectory, std::set<std::string>& used, const StopToken& stop) {
  if (const auto refusal = RefusalOfInput(files, source)) {
    std::cerr << "mapgen: " << *refusal << "; nothing written\n";
    return kExitUsage;
  }
  // The map reader makes a missing file empty; a split reads only maps.
  if (files.examine(source, true).kind != FileFacts::Kind::kRegular) {
    std::cerr << "mapgen: " << Shown(source) << " is not a file; nothing written\n";
    return kExitUsage;
  }
  const SplitPlan plan = MapSplitter::Plan(files, source, stop);
  // A map refused takes no names from the maps after it.
  std::set<std::string> taken = used;
  const std::vector<std::string> paths = SplitPaths(directory, source, plan.grids.size(), taken);
  if (const auto refusal = RefusalOfSplitOutputs(files, paths, force, {source})) {
    std::cerr << "mapgen: " << Safe(*refusal) << "; nothing written for " << Shown(source) << "\n";
    return kExitUsage;
  }
  if (pngDirectory && files.examine(*pngDirectory, true).kind != FileFacts::Kind::kDirectory) {
    std::cerr << "mapgen: " << Shown(*pngDirectory) << " is not a directory; nothing written for " << Shown(source)
              << "\n";
    return kExitUsage;
  }
  // A plan without grids gives no paths, and front() on an empty vector is undefined, so the
  // picture is skipped in that case here and again below.
  if (pngDirectory && !paths.empty()) {
    const std::string picture = OverviewPath(*pngDirectory, paths.front());
    if (const auto refusal = RefusalOfSplitOutput(files, picture, force, {source})) {
      std::cerr << "mapgen: " << Safe(*refusal) << "; nothing written for " << Shown(source) << "\n";
      return kExitUsage;
    }
  }
  // Taken over once all checks have passed but before Write. If Write throws halfway, the names
  // stay reserved and a later source cannot replace maps that were already written.
  used = std::move(taken);
  const SplitResult result = MapSplitter::Write(files, source, plan, paths, stop);
  PrintSplitMaps(source, result);
  if (pngDirectory && !paths.empty()) WriteOverview(files, source, plan, paths, *pngDirectory, stop);
  WarnOfUnplaced(source, result);
  return 0;
}

}  // namespace

// "out" and "A.MAP" give "out/A.MAP", and "out/" gets no second slash. For "." or an empty
// directory the name stays bare, which also keeps "./" out of the messages.
std::string InDirectory(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory == ".") return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// takenBaseNames is passed on by reference and carries names between calls. A caller that may
// still refuse the result should pass a copy, as SplitOne does.
std::vector<std::string> SplitPaths(const std::string& directory, const std::string& source, std::size_t count,
                                    std::set<std::string>& takenBaseNames) {
  std::vector<std::string> paths;
  for (const std::string& name : SplitMapNamesAvoiding(source, count, takenBaseNames)) {
    paths.push_back(InDirectory(directory, name));
  }
  return paths;
}

// Stops at the first refusal. Callers run it over the whole list before writing, so that one
// blocked name does not leave half a set behind.
std::optional<std::string> RefusalOfSplitOutputs(FileSystem& files, const std::vector<std::string>& paths, bool force,
                                                 const std::vector<std::string>& inputs) {
  for (const std::string& path : paths) {
    if (auto refusal = RefusalOfSplitOutput(files, path, force, inputs)) return refusal;
  }
  return std::nullopt;
}

void PrintSplitMaps(const std::string& source, const SplitResult& result) {
  for (const SplitMapCounts& map : result.maps) {
    // The corner is stored as units south of 90 N and east of 180 W. With 36000 units to a degree,
    // northY 1620000 gives 90 - 45, shown as "45.00 N", and westX 2070000 gives 180 - 57.5, shown
    // as "122.50 W". Longitude is positive westward here, so a westX beyond 180 degrees turns
    // negative and gets the "E".
    std::cout << "mapgen: wrote " << Shown(map.path) << ": " << CountText(map.tiles, "tile") << ", "
              << CountText(map.pointRecords, "point") << ", " << CountText(map.countedLabels + map.shortLabels, "label")
              << ", corner " << Degrees(90.0 - map.northY / kMapUnitsPerDegreeAsDouble, 'N', 'S') << " "
              << Degrees(180.0 - map.westX / kMapUnitsPerDegreeAsDouble, 'W', 'E') << "\n";
  }
  std::cout << "mapgen: " << Shown(source) << ": " << CountText(static_cast<std::int64_t>(result.maps.size()), "map")
            << "; " << result.pointsPlaced << " of " << CountText(result.points, "point") << " and "
            << result.labelsPlaced << " of " << CountText(result.labels, "label") << " in their tiles ("
            << PercentText(result.pointsPlaced + result.labelsPlaced, result.points + result.labels) << ")\n";
}

void WarnOfUnplaced(const std::string& source, const SplitResult& result) {
  // Records that fit no tile are only reported, on standard error; the exit status does not
  // change.
  if (result.unplaced() == 0) return;
  std::cerr << "mapgen: warning: " << Shown(source) << ": "
            << CountText(result.unplaced(), "record lies", "records lie")
            << " outside every tile a map can have (off the earth, or within 0.005 degrees of the south pole)\n";
}

// Reads all arguments before splitting anything, so an option applies to every map wherever it
// stands. --help is the exception: it answers as soon as it is reached, even if a later argument
// is wrong.
int RunSplit(const std::vector<std::string>& args) {
  std::string directory = ".";
  bool force = false;
  std::optional<std::string> pngDirectory;
  std::vector<std::string> sources;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::cout << kSplitHelp;
      return 0;
    }
    if (args[i] == "--force") {
      force = true;
    } else if (args[i] == "-o") {
      if (i + 1 >= args.size()) {
        std::cerr << kSplitUsage;
        return kExitUsage;
      }
      directory = args[++i];
    } else if (args[i] == "--png") {
      if (i + 1 >= args.size()) {
        std::cerr << kSplitUsage;
        return kExitUsage;
      }
      pngDirectory = args[++i];
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      std::cerr << "mapgen: unknown option " << Shown(args[i]) << "\n" << kSplitUsage;
      return kExitUsage;
    } else {
      sources.push_back(args[i]);
    }
  }
  if (sources.empty()) {
    std::cerr << kSplitUsage;
    return kExitUsage;
  }
  StopSource stop;
  const EndingSignals signals(stop, EndingSignals::Second::kEndsAtOnce);
  const std::unique_ptr<FileSystem> files = MakeHostFileSystem();
  // Shared by all sources, because names keep only five letters and digits: "mapbarn.map" and
  // "mapbay.map" both start with MAPBA and would otherwise claim the same files.
  std::set<std::string> used;
  int status = 0;
  for (const std::string& source : sources) {
    try {
      // std::max keeps the highest status so far, so a map that succeeds later cannot hide an
      // earlier refusal or failure.
      status = std::max(status, SplitOne(*files, source, directory, force, pngDirectory, used, stop.token()));
    } catch (const Interrupted&) {
      std::cerr << "mapgen: interrupted while splitting " << Shown(source) << "\n";
      return kExitInterrupted;
    } catch (const Failure& failure) {
      std::cerr << "mapgen: " << Shown(source) << ": " << Safe(failure.message()) << "\n";
      status = std::max(status, 1);
    }
  }
  return status;
}

}  // namespace map2dmf
