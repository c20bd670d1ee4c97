/*
 * Turns the command line into a BatchOptions, checks the result against the file system, and
 * assembles the help text. The work comes in two steps: ParseBatchArguments looks only at the
 * words themselves, and CheckBatchOptions then asks the disk about the maps and directories they
 * name, replacing folders by their maps. The optional settings start unset, which is how a
 * repeated option is noticed. The first problem met in either step ends it with an ArgumentError.
 */
#include "batch/batch_options.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "common/shown_name.h"
#include "platform/dos_names.h"
#include "platform/ending_signals.h"
#include "platform/host.h"

namespace map2dmf {
namespace {

// The help in parts, so that a build lists the signals that end a run on
// its own host.
constexpr std::string_view kUsage =
    "Usage: map2dmf-batch [-o DIR] [-j N] [--geojson DIR] [--png DIR] [--any-name] [--tile-by-tile] [--dry-run] "
    "[--whole] MAP...\n";

constexpr std::string_view kDescription =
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
    "are replaced: the new file takes the name, and whatever a link under\n"
    "that name leads to is left as it was. A name that another run is\n"
    "writing at the time is not taken: the run that comes second fails with\n"
    "\"Permission denied\" before it writes anything under it.\n"
    "\n"
    "A folder named in place of a map stands for every file in it whose name\n"
    "ends in .map, in any case, in the order of their names in upper case;\n"
    "its other files and its subfolders are left alone, and a folder with no\n"
    "map is refused.\n"
    "\n"
    "As in the picker, a map whose name begins with STOP is refused (choosing\n"
    "it there ends the run), and so is a file whose name does not end in\n"
    ".map, unless --any-name is given; nothing is converted then. A map\n"
    "whose name (before the extension) has three characters or fewer makes\n"
    "no file names, its base name being empty or none, and is refused as\n"
    "well: name it with three more characters in front (nc.map as\n"
    "mapnc.map writes NC.LOG and NCAA.DMF, ...).\n"
    "\n"
    "The tiles are laid from the map's north-west corner alone: five bands of\n"
    "one degree southward, each of one to four columns. What lies outside\n"
    "them is in no tile. The summary of each map says how many of its point\n"
    "records and labels (short labels included) lie in the tiles, what the\n"
    "tiles cover and what share of the map's area; a warning on standard\n"
    "error says when the map reaches beyond them.\n"
    "\n"
    "Each map is read once for all of its tiles, where the interactive program\n"
    "reads it again for every tile; the files are the same. Several maps are\n"
    "converted at once (see -j), each map's files written under hidden names\n"
    "and given their own names in the order of the command line, so that the\n"
    "files, the output and a failure come as if the maps were converted one\n"
    "after another. Maps that write the same names, or whose files another\n"
    "map reads, take their turn.\n"
    "\n"
    "Options:\n";

constexpr std::string_view kOutputOption =
    "  -o DIR, --output DIR   write the files into DIR (default: the current\n"
    "                         directory)\n";

constexpr std::string_view kGeoJsonOption =
    "  --geojson DIR          also write every tile as a GeoJSON file into DIR\n"
    "                         (GA1AA.GEOJSON beside GA1AA.DMF): its vectors as\n"
    "                         line strings with their colour and vector number,\n"
    "                         its labels as points with their text and value,\n"
    "                         in WGS 84 longitude and latitude, where the DOS\n"
    "                         program puts them; to check the tiles in a GIS\n"
    "                         over the map's source data\n";

// The limit of 32 jobs is plain text here, while SetJobs applies kMostJobs; a change of the one
// needs the other changed by hand.
constexpr std::string_view kOtherOptions =
    "  --png DIR              also write pictures into DIR: for every tile a\n"
    "                         640x350 PNG of its preview as the interactive\n"
    "                         program shows it at the tile's status line, named\n"
    "                         after the tile (GA1AA.PNG), and for every map an\n"
    "                         overview (GA1-MAP.PNG): the whole map in its\n"
    "                         colours with the tile grid and the tiles' names\n"
    "                         over it, what lies in no tile dimmed, and a legend\n"
    "                         with the map's name, its corners and the share of\n"
    "                         its points and labels in the tiles\n"
    "  --any-name             convert files whatever their names end in\n"
    "  -j N, --jobs N         convert up to N maps at once (default: one per\n"
    "                         processor; at most 32)\n"
    "  --tile-by-tile         read the map again for each tile, as the\n"
    "                         interactive program does: slower, the same files\n"
    "                         (also taken with --geojson and --png)\n"
    "  --dry-run              write nothing: name, for each map, the log and\n"
    "                         the tiles it would write (and with --png and\n"
    "                         --geojson their files) and how much of the map\n"
    "                         lies in its tiles; a map refused is refused\n"
    "                         with the status a run gives\n"
    "  --whole                convert every record of each map, also what lies\n"
    "                         beyond its tiles: the map is cut into maps whose\n"
    "                         grids together hold all of it, as mapgen split\n"
    "                         cuts it (lines cut at tile edges, the same names),\n"
    "                         and those are converted in their turn; the files\n"
    "                         are those that mapgen split and then a run over\n"
    "                         the maps it writes would give, and the cut maps\n"
    "                         are never written, only held a few at a time as\n"
    "                         hidden files in the output directory\n"
    "  -h, --help             show this text\n"
    "      --version          show the version\n"
    "\n"
    "Progress goes to standard error, one line per tile (a progress bar with\n"
    "the map's number in the run when standard error is a terminal); a\n"
    "summary of each converted map goes to standard output. A file name that\n"
    "holds control characters or bytes that are not UTF-8 is shown in single\n"
    "quotes with backslash escapes.\n"
    "\n"
    "Exit status: 0 when every map was converted; 1 when a conversion failed,\n"
    "with the message and the map's name on standard error: the run stops\n"
    "there, and the files written so far are kept (the failing tile's file\n"
    "ends where the failure came, and the log has no line for it); 2 for\n"
    "errors in the arguments and for maps refused by their names; 130 when\n";

// Carries on the sentence that kOtherOptions breaks off at "130 when"; the host's signals go in
// after the open parenthesis and kEndingAfterSignals closes it. These pieces make sense only in
// the order BatchUsage gives them.
constexpr std::string_view kEndingBeforeSignals = "the run was ended from outside (";
constexpr std::string_view kEndingAfterSignals =
    ") or\n"
    "standard output or error was closed (a pipe whose reader has gone),\n"
    "again with the files written so far kept.\n";

// Copies every part before returning, so a view of a temporary string in the braced list is still
// valid while it is read: such temporaries live until the caller's full expression ends.
std::string Concatenated(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text += part;
  return text;
}

// One guard for every spelling of an option: "-o a --output=b" fails on the second, since both
// fill the same setting. The empty name has to be refused here because "--output=" reaches this
// point with an empty value.
void SetDirectory(std::optional<std::string>& setting, std::string_view what, const std::string& directory) {
  if (setting) throw ArgumentError("the " + std::string(what) + " directory is given more than once");
  if (directory.empty()) throw ArgumentError("the " + std::string(what) + " directory name is empty");
  setting = directory;
}

void SetOutputDirectory(BatchOptions& options, const std::string& directory) {
  SetDirectory(options.outputDirectory, "output", directory);
}

void SetJobs(BatchOptions& options, const std::string& text) {
  if (options.jobs) throw ArgumentError("the number of jobs is given more than once");
  int jobs = 0;
  // from_chars skips no blanks and takes no plus sign, and it reports a number too large for int
  // as an error instead of wrapping it. It also stops quietly at the first character that is no
  // digit, so "8x" parses as 8 with end on the x; comparing end with the end of the text is what
  // refuses it. "-4" does parse, and falls to the test for less than 1.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (error != std::errc() || end != text.data() + text.size() || jobs < 1) {
    throw ArgumentError("the number of jobs must be a whole number of at least 1: " + text);
  }
  // A number above kMostJobs is lowered to it, not refused.
  options.jobs = std::min(jobs, kMostJobs);
}

void SetGeoJsonDirectory(BatchOptions& options, const std::string& directory) {
  SetDirectory(options.geojsonDirectory, "GeoJSON", directory);
}

void SetPictureDirectory(BatchOptions& options, const std::string& directory) {
  SetDirectory(options.pictureDirectory, "picture", directory);
}

// An option that takes a value: in the next argument ("-o DIR", "--output
// DIR"), after "=" in the long form ("--output=DIR"), or straight after
// the short form ("-oDIR").
struct ValueOption {
  std::string_view shortForm;  // empty where there is none
  std::string_view longForm;
  std::string_view value;  // what a missing value is said to be
  // Stores the value in its setting, or throws ArgumentError when the value is unfit or the
  // setting is already filled.
  void (*set)(BatchOptions&, const std::string&);
};

// The parser learns of value options from this table alone, so a new one needs a row here and a
// setter, and its help text separately. The first row that fits wins.
constexpr ValueOption kValueOptions[] = {
    {"-o", "--output", "a directory", SetOutputDirectory},
    {"", "--geojson", "a directory", SetGeoJsonDirectory},
    {"-j", "--jobs", "a number", SetJobs},
    {"", "--png", "a directory", SetPictureDirectory},
};

// Whether arguments[i] is one of the value options; if so its value is
// set and i is left on the last argument taken.
bool TakeValueOption(BatchOptions& options, const std::vector<std::string>& arguments, std::size_t& i) {
  const std::string& argument = arguments[i];
  for (const ValueOption& option : kValueOptions) {
    // The exact spellings come first: a bare "-o" also starts with "-o", and the last test below
    // would take it as having an empty value attached.
    if (argument == option.longForm || (!option.shortForm.empty() && argument == option.shortForm)) {
      if (i + 1 >= arguments.size()) throw ArgumentError(argument + " needs " + std::string(option.value));
      // The next argument is the value whatever it looks like, so "-o --png" names a directory
      // called "--png". Advancing i, which belongs to the caller's loop, keeps the value from
      // being read again as a map or an option.
      option.set(options, arguments[++i]);
      return true;
    }
    // With "--output=DIR" the long form has 8 characters, the one at index 8 is "=", and the value
    // is what follows from index 9. "--outputs" has an "s" there and so goes on to be an unknown
    // option.
    if (argument.size() > option.longForm.size() && argument.starts_with(option.longForm) &&
        argument[option.longForm.size()] == '=') {
      option.set(options, argument.substr(option.longForm.size() + 1));
      return true;
    }
    // "-j4" gives "4". A long option cannot be caught here by a short form, as its second
    // character is a hyphen.
    if (!option.shortForm.empty() && argument.starts_with(option.shortForm)) {
      option.set(options, argument.substr(option.shortForm.size()));
      return true;
    }
  }
  return false;
}

// An unset directory passes, since the option was not given. The error_code form of is_directory
// does not throw for a path that cannot be examined but answers false, so that case ends in the
// same ArgumentError.
void RequireDirectory(const std::optional<std::string>& directory, std::string_view what) {
  std::error_code error;
  if (directory && !std::filesystem::is_directory(HostPath(*directory), error)) {
    throw ArgumentError("the " + std::string(what) + " directory " + ShownName(*directory) + " does not exist");
  }
}

// The last part of a path, as the picker's listing would show its name.
std::string NameOf(const std::string& path) { return HostText(HostPath(path).filename()); }

// Every folder among the maps replaced by its maps, in place.
std::vector<std::string> WithFoldersOpened(const std::vector<std::string>& maps) {
  std::vector<std::string> opened;
  std::error_code error;
  for (const std::string& map : maps) {
    // Whatever is no directory goes through untouched, missing files included; CheckBatchOptions
    // reports those later. Duplicates stay too: a map named both by itself and through its folder
    // appears twice.
    if (!std::filesystem::is_directory(HostPath(map), error)) {
      opened.push_back(map);
      continue;
    }
    const std::vector<std::string> inFolder = MapsInFolder(map);
    // MapsInFolder throws when the listing fails, so an empty result means that the folder was
    // read and held no match.
    if (inFolder.empty()) throw ArgumentError("no map file (*.map) in the folder " + ShownName(map));
    opened.insert(opened.end(), inFolder.begin(), inFolder.end());
  }
  return opened;
}

}  // namespace

std::string BatchUsage() {
  return Concatenated({kUsage, kDescription, kOutputOption, kGeoJsonOption, kOtherOptions, kEndingBeforeSignals,
                       EndingSignalsInWords(), kEndingAfterSignals});
}

std::vector<std::string> MapsInFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  struct Found {
    // The zero character between the two spellings sorts before any other, so names are compared
    // in upper case first and the spelling as it is only settles ties: b.map, a.map and A.map come
    // out as A.map, a.map, b.map. This keeps the order the same whatever order the directory is
    // read in.
    std::string key;  // the name in upper case, then as it is
    std::string path;
  };
  std::vector<Found> found;
  std::error_code error;
  const fs::path base = HostPath(folder);
  // On failure both the constructor and increment set error and leave the iterator at the end, so
  // the loop stops by itself and the check after it tells a broken listing from a finished one.
  for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
    const std::string name = HostText(it->path().filename());
    // Kept apart from error, so that one entry that cannot be examined is passed over without
    // ending the listing. Links are followed by is_regular_file: a link to a file counts, a
    // subfolder named x.map does not.
    std::error_code kindError;
    if (!MatchesMapPattern(name) || !it->is_regular_file(kindError)) continue;
    // The separator must be a char: the literal "\0" would be read as an empty C string and add
    // nothing.
    found.push_back({UpperCase(name) + '\0' + name, HostText(base / it->path().filename())});
  }
  // Without this, a listing that broke off midway would pass for a folder with fewer maps.
  if (error) throw ArgumentError("cannot list the folder " + ShownName(folder) + ": " + error.message());
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.key < b.key; });
  std::vector<std::string> paths;
  paths.reserve(found.size());
  for (Found& map : found) paths.push_back(std::move(map.path));
  return paths;
}

// Expects the arguments without the program's name, which would be taken for a map. Maps and
// options may be mixed, and the maps keep their order. Help and version only set a flag and
// parsing goes on, so "--help --bogus" still throws; a missing map is not noticed here, which lets
// "--help" stand alone.
BatchOptions ParseBatchArguments(const std::vector<std::string>& arguments) {
  BatchOptions options;
  bool optionsEnded = false;
  const std::size_t count = arguments.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" and an empty argument count as maps, and the size test also keeps argument[0]
    // from being looked at in an empty one. After "--" a name such as "-x.map" can be given as a
    // map.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      options.maps.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-h" || argument == "--help") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (TakeValueOption(options, arguments, i)) {
      // taken, with its value
    } else if (argument == "--tile-by-tile") {
      options.tileByTile = true;
    } else if (argument == "--any-name") {
      options.anyName = true;
    } else if (argument == "--dry-run") {
      options.dryRun = true;
    } else if (argument == "--whole") {
      options.whole = true;
    } else {
      throw ArgumentError("unknown option " + ShownName(argument));
    }
  }
  return options;
}

// Changes options: folders among the maps are replaced by their contents. It throws when no map is
// given, even with help or version set, so those have to be dealt with before this call.
void CheckBatchOptions(BatchOptions& options) {
  namespace fs = std::filesystem;
  if (options.maps.empty()) throw ArgumentError("no map file given");
  // Has to come before the loop below, which refuses directories and tests each map by its own
  // name.
  options.maps = WithFoldersOpened(options.maps);
  RequireDirectory(options.outputDirectory, "output");
  RequireDirectory(options.pictureDirectory, "picture");
  RequireDirectory(options.geojsonDirectory, "GeoJSON");
  // The picker offers only files that are there, and of those only the
  // ones named *.map; the batch takes no other unless told to.
  std::error_code error;
  for (const std::string& map : options.maps) {
    // Folders were already replaced above, so this is for a path that has become a directory
    // since.
    if (fs::is_directory(HostPath(map), error)) throw ArgumentError(ShownName(map) + " is a directory, not a map file");
    if (!fs::exists(HostPath(map), error)) throw ArgumentError("no such map file: " + ShownName(map));
    // Only the last part of the path is tested. The anyName setting frees just the files named
    // directly; a folder's files are still picked by the pattern in MapsInFolder, which knows
    // nothing of it.
    if (!options.anyName && !MatchesMapPattern(NameOf(map))) {
      throw ArgumentError(ShownName(map) +
                          ": not a map file name (the picker lists only *.map); --any-name converts it anyway");
    }
  }
}

}  // namespace map2dmf
