/*
 * Turns the words of a command line into a BatchOptions and then checks those options against the
 * file system. ParseBatchArguments works on the strings alone and touches no file, while
 * CheckBatchOptions looks at the disk and must be given the finished result. Both report a problem
 * by throwing ArgumentError at the first one they meet, so a caller sees one message at a time.
 * The usage text is kept here beside the parser, and the two have to be changed together.
 */
#include "convert/batch_options.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "gis/gis_available.h"

namespace map2dmf {
namespace {

// A view of a string literal, which lives as long as the program, so BatchUsage can hand it out
// without a copy.
constexpr std::string_view kBatchUsage =
    "Usage: map2dmf-batch [-o DIR] [--geojson DIR] MAP...\n"
    "\n"
    "Converts each winAPRS map file (*.map) named, in the order given, into\n"
    "one-degree DOS map files (.dmf) and a processing log (.log), exactly as\n"
    "the interactive map2dmf writes them when the map is chosen in its picker:\n"
    "the same file names, the same bytes, and the log the same apart from its\n"
    "date and time. The pen and colour of the map drawing carry over from one\n"
    "map to the next, as they do within one interactive run.\n"
    "\n"
    "The base name of a map's files is its name without the extension and\n"
    "without its first three characters (mapga1.map writes GA1.LOG and\n"
    "GA1AA.DMF, GA1AB.DMF, ...); a name longer than eight characters is\n"
    "taken in its short form (WASHIN~1.MAP). Existing files of those names\n"
    "are replaced.\n"
    "\n"
    "Options:\n"
    "  -o DIR, --output DIR   write the files into DIR (default: the current\n"
    "                         directory)\n"
    "  --geojson DIR          also write every tile as a GeoJSON file into DIR\n"
    "                         (GA1AA.geojson beside GA1AA.DMF): its vectors as\n"
    "                         line strings with their colour and vector number,\n"
    "                         its labels as points with their text and value,\n"
    "                         in WGS 84 longitude and latitude, where the DOS\n"
    "                         program puts them; to check the tiles in a GIS\n"
    "                         over the map's source data\n"
    "  -h, --help             show this text\n"
    "      --version          show the version\n"
    "\n"
    "Progress goes to standard error, one line per tile (a progress bar when\n"
    "standard error is a terminal); a summary of each converted map goes to\n"
    "standard output.\n"
    "\n"
    "Exit status: 0 when every map was converted; 1 when a conversion failed,\n"
    "with the message and the map's name on standard error: the run stops\n"
    "there, and the files written so far are kept (the failing tile's file\n"
    "ends where the failure came, and the log has no line for it); 2 for\n"
    "errors in the arguments; 130 when interrupted.\n";

// All spellings of the output option end here, so a repeat is caught even when the spellings
// differ, as in "-o a --output=b". The empty check catches "--output=" with nothing after the
// sign.
void SetOutputDirectory(BatchOptions& options, std::string directory) {
  if (options.outputDirectory) throw ArgumentError("the output directory is given more than once");
  if (directory.empty()) throw ArgumentError("the output directory name is empty");
  options.outputDirectory = std::move(directory);
}

void SetGeoJsonDirectory(BatchOptions& options, std::string directory) {
  if (options.geojsonDirectory) throw ArgumentError("the GeoJSON directory is given more than once");
  if (directory.empty()) throw ArgumentError("the GeoJSON directory name is empty");
  options.geojsonDirectory = std::move(directory);
}

}  // namespace

std::string_view BatchUsage() { return kBatchUsage; }

// Reads left to right in one pass. Help and version only set flags and parsing goes on, so a bad
// option after --help still throws. An empty map list is accepted here and refused by
// CheckBatchOptions.
BatchOptions ParseBatchArguments(const std::vector<std::string>& arguments) {
  BatchOptions options;
  bool optionsEnded = false;
  const std::size_t count = arguments.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" or an empty argument is shorter than two characters and so counts as a map name.
    // After "--" everything does, which lets a map's name begin with a dash.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      options.maps.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-h" || argument == "--help") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "-o" || argument == "--output") {
      if (i + 1 >= count) throw ArgumentError(argument + " needs a directory");
      // The next argument is taken whatever it looks like: "-o --help" names a directory called
      // --help. Advancing i keeps the loop from reading it again.
      SetOutputDirectory(options, arguments[++i]);
    } else if (argument == "--geojson") {
      if (i + 1 >= count) throw ArgumentError(argument + " needs a directory");
      SetGeoJsonDirectory(options, arguments[++i]);
    } else if (argument.starts_with("--geojson=")) {
      // The prefix is 10 characters long, so "--geojson=out" gives "out"; the count must follow
      // the option's spelling, as must the 9 for "--output=" below.
      SetGeoJsonDirectory(options, argument.substr(10));
    } else if (argument.starts_with("--output=")) {
      SetOutputDirectory(options, argument.substr(9));
    } else if (argument.starts_with("-o")) {
      // The attached form: "-oout" gives "out". The exact "-o" has to be tested earlier, or it
      // would arrive here with an empty name.
      SetOutputDirectory(options, argument.substr(2));
    } else {
      throw ArgumentError("unknown option " + argument);
    }
  }
  return options;
}

void CheckBatchOptions(const BatchOptions& options) {
  namespace fs = std::filesystem;
  if (options.maps.empty()) throw ArgumentError("no map file given");
  // Passing an error code makes the queries return false instead of throwing their own exception,
  // so a path that cannot be examined is also reported as an ArgumentError.
  std::error_code error;
  if (options.outputDirectory && !fs::is_directory(*options.outputDirectory, error)) {
    throw ArgumentError("the output directory " + *options.outputDirectory + " does not exist");
  }
  if (options.geojsonDirectory) {
    // Tested before the directory, so a build without GDAL says so even when the directory is
    // missing too.
    if (!GisAvailable()) throw ArgumentError("--geojson is not available: this build of map2dmf has no GDAL");
    if (!fs::is_directory(*options.geojsonDirectory, error)) {
      throw ArgumentError("the GeoJSON directory " + *options.geojsonDirectory + " does not exist");
    }
  }
  // The picker offers only files that are there; the batch takes no other.
  for (const std::string& map : options.maps) {
    // A directory also exists, so the test below would let it through.
    if (fs::is_directory(map, error)) throw ArgumentError(map + " is a directory, not a map file");
    if (!fs::exists(map, error)) throw ArgumentError("no such map file: " + map);
  }
}

}  // namespace map2dmf
