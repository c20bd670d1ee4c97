// mapgen import: reads GIS vector files through GDAL and writes a winAPRS
// map, telling what it wrote and what the tiles cut from it will take.

#include "mapgen_import.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

#include "common/exit_status.h"
#include "common/grid_units.h"
#include "common/share_text.h"
#include "convert/map_splitter.h"
#include "gis/gis_import.h"
#include "gis/gis_plugin.h"
#include "gis/input_files.h"
#include "mapgen_output.h"
#include "mapgen_split.h"
#include "platform/ending_signals.h"
#include "platform/host.h"

namespace map2dmf {
namespace {

// RunImport prints this text as it stands, so the defaults and ranges it gives have to be kept in
// step with the code by hand, such as the "name" that PrintSummary falls back on. A tenth of an
// arc-second makes 36000 map units to a degree: 122.5 W lies 57.5 degrees from 180 W, which is
// 2070000 units.
constexpr const char* kImportHelp = R"(Usage: mapgen import [OPTION]... INPUT... OUTPUT.MAP

Reads every INPUT that GDAL reads as vector data (GeoJSON, Shapefile,
GeoPackage, KML, GPX, OpenStreetMap and more) and writes one winAPRS map.
Line strings and the outer and inner rings of polygons become polylines,
multi-geometries are split into their parts, and points with a name become
labels. Positions are taken to WGS 84 longitude and latitude from the
reference system each layer declares (a layer that declares none is taken
as WGS 84), then rounded once to map units, a tenth of an arc-second
counted from 180 W and from 90 N, halves away from zero. Vertices that round
to the same map position are kept once. A value less than 1e-9 degree past
180 or 90 is taken as on the edge; what lies further off the earth is
refused, unless --bbox leaves it out.

Options:
  -l, --layer NAME       read the layer NAME (again for more); by default
                         every layer of every INPUT
  --bbox W,S,E,N         keep only what lies in this box, in degrees with
                         east and north positive (--bbox -125,44,-119,49):
                         lines are cut where they cross its edges, labels
                         outside it are left out; the map's corners are the
                         box's. Without it the corners are the data's extent
  --colour RULES         polyline colours (0-15) by attribute: RULES is
                         KEY=VALUE:N or KEY=*:N (any value), comma
                         separated; the first rule that matches wins, e.g.
                         'highway=motorway:4,highway=*:14,natural=coastline:9'.
                         KEY may also be a tag in OpenStreetMap's other_tags
  --default-colour N     the colour of lines no rule matches (default 15)
  --label-field FIELD    the attribute that names a point (default: name)
  --value-field FIELD    the attribute that gives a label's value, 0 to
                         65535 (default: 0 for every label)
  --short-labels         write short labels (11 characters, no value, any
                         number of them) instead of counted labels (32
                         characters and a value, at most 32767)
  --simplify METRES      leave out vertices closer than METRES to the line
                         (Douglas-Peucker, through GDAL and GEOS)
  --name TEXT            the map's name (32 bytes; default OUTPUT's name)
  --maker TEXT           the map's maker (8 bytes; default mapgen)
  --config KEY VALUE     set GDAL's configuration option KEY for the import
                         (again for more), as GDAL's own tools take it
  -oo, --open-option KEY=VALUE
                         hand the open option KEY=VALUE to the driver of
                         every INPUT (again for more); an OpenStreetMap
                         file with node ids out of order is read again
                         with USE_CUSTOM_INDEXING=NO unless one is given
  --force                replace OUTPUT.MAP even when it is not a map; with
                         --split, replace maps of the names it writes
  --split                write OUTPUT.MAP not itself but the maps mapgen
                         split would cut from it, whose tiles together hold
                         all of the data: OUTPUT.MAP's name names them
                         (world.map gives WORLD000.MAP, WORLD001.MAP, ...)
  -o DIR                 with --split, write the maps into DIR (default:
                         the directory of OUTPUT.MAP)
  -h, --help             show this text

Texts go into the map in the PC character set (code page 437); characters
it lacks are spelled out where possible and become "?" elsewhere. The map
is written under a fresh temporary name and replaces OUTPUT.MAP only when
it is complete, and only if OUTPUT.MAP is absent or a regular file that
is a winAPRS map (any regular file with --force), that no INPUT reads
and that no other run is writing. The summary on standard output gives
the counts written; a warning says when the data reaches beyond the
tiles that map2dmf cuts from the map's north-west corner (five one-degree
bands southward, one to four columns eastward), and which box those
tiles cover. With --split the whole map is written first under a
temporary name in DIR, split from there and removed; the names the split
writes are checked before any is written, and each may be replaced only
as OUTPUT.MAP may (an existing one only with --force).

Exit status: 0 when the map was written; 2 for bad arguments or input GDAL
cannot take (a file it cannot open, a layer or field that is not there, a
position off the earth), with nothing written; 1 when writing fails.
)";

// Thrown while the arguments are being parsed. RunImport's first try block catches it as a
// std::exception, so it ends with the hint at --help and kExitUsage before a file has been
// examined.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole text has to be one number. std::from_chars reads the same in every locale and stops at
// the first character it cannot use, so "5m" parses as 5 but leaves end short of the text's end
// and is refused. Zero is accepted.
double ParseMetres(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan" as valid doubles, and a NaN would pass the test for
  // negative values, so isfinite has to stand beside it. Empty text and a number too large for a
  // double come back as an error code.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 0) {
    throw UsageError("--simplify takes a distance in metres, not \"" + text + "\"");
  }
  return value;
}

// Arguments as OPTION VALUE or OPTION=VALUE.
class Arguments {
 public:
  // Keeps a reference and copies nothing, so the vector must outlive this object; a temporary
  // passed here would leave it dangling.
  explicit Arguments(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  bool done() const { return at_ >= arguments_.size(); }
  // Has no bounds check of its own: callers ask done() first. The reference points into the
  // caller's vector and stays valid after later calls.
  const std::string& next() { return arguments_[at_++]; }
  // Expects an argument that Is() has matched or that equals option. "--name=X" is longer than
  // "--name", so what follows the "=" is the value, and "--name=" gives an empty one. At equal
  // length the following argument is taken whatever it starts with, which lets "--bbox
  // -125,44,-119,49" through despite its leading minus.
  std::string valueOf(const std::string& argument, const std::string& option) {
    if (argument.size() > option.size()) return argument.substr(option.size() + 1);
    if (done()) throw UsageError(option + " needs a value");
    return next();
  }

 private:
  const std::vector<std::string>& arguments_;
  std::size_t at_ = 0;
};

// Asking for the "=" right after the option keeps "--names" from passing as "--name", and valueOf
// relies on it when it skips exactly one character past the option.
bool Is(const std::string& argument, const std::string& option) {
  return argument == option || argument.starts_with(option + "=");
}

// What ParseImportArguments hands to RunImport. After help is set, the remaining fields may be
// unchecked and options.inputs and options.output are still empty.
struct Parsed {
  bool help = false;
  bool force = false;
  bool split = false;
  std::optional<std::string> directory;  // -o DIR
  ImportOptions options;
};

// Options and file names may be mixed in any order. Names are gathered in files, and only after
// the loop is the last one taken as the output; checks that involve two options also wait until
// then, so the order they were given in makes no difference.
Parsed ParseImportArguments(const std::vector<std::string>& arguments) {
  Parsed parsed;
  ImportOptions& options = parsed.options;
  std::vector<std::string> files;
  Arguments in(arguments);
  bool optionsEnded = false;
  while (!in.done()) {
    const std::string& argument = in.next();
    // The length test comes first so that argument[0] is read only from text of two characters or
    // more. An empty argument and a lone "-" therefore count as file names, as does everything
    // after "--".
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      files.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-h" || argument == "--help") {
      parsed.help = true;
    } else if (argument == "-l" || Is(argument, "--layer")) {
      // The short form takes its value only from the next argument: "-l=roads" equals neither
      // spelling and ends as an unknown option.
      options.layers.push_back(in.valueOf(argument, argument == "-l" ? "-l" : "--layer"));
    } else if (Is(argument, "--bbox")) {
      options.box = ParseGeoBox(in.valueOf(argument, "--bbox"));
    } else if (Is(argument, "--colour") || Is(argument, "--color")) {
      // The option name is cut from the argument itself because two spellings are accepted and
      // valueOf counts characters. Measured against "--colour", "--color=a=b:4" would lose the
      // first letter of its value. Without an "=", find gives npos and substr keeps the whole
      // argument.
      options.colours.add(ColourRules::Parse(in.valueOf(argument, argument.substr(0, argument.find('=')))));
    } else if (Is(argument, "--default-colour") || Is(argument, "--default-color")) {
      options.colours.setDefault(
          ParseColour(in.valueOf(argument, argument.substr(0, argument.find('='))), "--default-colour"));
    } else if (Is(argument, "--label-field")) {
      options.labelField = in.valueOf(argument, "--label-field");
    } else if (Is(argument, "--value-field")) {
      options.valueField = in.valueOf(argument, "--value-field");
    } else if (argument == "--config") {
      // As GDAL's own tools take it: KEY VALUE, or KEY=VALUE in one.
      if (in.done()) throw UsageError("--config needs KEY VALUE");
      const std::string key = in.next();
      // The first "=" divides the pair, so "A=b=c" sets A to "b=c". With no "=", or with one in
      // first place, the text is taken whole as the key and the value has to come as the next
      // argument.
      if (const std::size_t equals = key.find('='); equals != std::string::npos && equals > 0) {
        options.gdalConfig.push_back(CheckedConfigOption(key.substr(0, equals), key.substr(equals + 1)));
      } else {
        if (in.done()) throw UsageError("--config " + Shown(key) + " needs a VALUE");
        options.gdalConfig.push_back(CheckedConfigOption(key, in.next()));
      }
    } else if (argument == "-oo" || Is(argument, "--open-option")) {
      options.openOptions.push_back(ParseOpenOption(in.valueOf(argument, argument == "-oo" ? "-oo" : "--open-option")));
    } else if (argument == "--force") {
      parsed.force = true;
    } else if (argument == "--split") {
      parsed.split = true;
    } else if (argument == "-o") {
      parsed.directory = in.valueOf(argument, "-o");
    } else if (argument == "--short-labels") {
      options.labels = LabelKind::kShort;
    } else if (Is(argument, "--simplify")) {
      options.simplifyMetres = ParseMetres(in.valueOf(argument, "--simplify"));
    } else if (Is(argument, "--name")) {
      options.mapName = in.valueOf(argument, "--name");
    } else if (Is(argument, "--maker")) {
      options.mapMaker = in.valueOf(argument, "--maker");
    } else {
      throw UsageError("unknown option " + Shown(argument));
    }
  }
  // Leaves before the file count is checked, so --help works alone. An unknown option anywhere on
  // the line still throws, since the loop reads all arguments first.
  if (parsed.help) return parsed;
  if (files.size() < 2) throw UsageError("give at least one INPUT and the OUTPUT.MAP");
  if (options.valueField && options.labels == LabelKind::kShort) {
    throw UsageError("--value-field is for counted labels; short labels have no value");
  }
  if (parsed.directory && !parsed.split) throw UsageError("-o DIR is for --split");
  // The output must be removed from files before the rest is moved into inputs, or the map would
  // be listed as one of its own inputs. The count check above makes back() valid and leaves at
  // least one input.
  options.output = files.back();
  files.pop_back();
  options.inputs = std::move(files);
  return parsed;
}

// The sign is turned into the letter: -122.5 as a longitude gives "122.5000 W". Zero takes the
// positive letter, while a tiny negative value rounds to "0.0000" and still takes the negative
// one.
std::string Degrees(double value, char positive, char negative) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f %c", std::fabs(value), value < 0 ? negative : positive);
  return text;
}
std::string Latitude(double value) { return Degrees(value, 'N', 'S'); }
std::string Longitude(double value) { return Degrees(value, 'E', 'W'); }

// Writes the box with signed degrees, in the form --bbox reads, so that it can be copied into a
// new command. Ten significant digits leave seven decimals after a three-digit longitude, finer
// than a map unit of 1/36000 degree; the stream's default of six would turn -124.99997 into -125.
std::string BoxOption(const GeoBox& box) {
  std::ostringstream text;
  text.precision(10);
  text << "--bbox " << box.west << "," << box.south << "," << box.east << "," << box.north;
  return text.str();
}

// Warnings go to standard error, which keeps the summary on standard output free of them. The
// finished message passes through Safe here, so callers need not do that themselves.
void Warn(const std::string& message) { std::cerr << "mapgen: warning: " << Safe(message) << "\n"; }

// Looks at the rules and the default alone, before any data is read. It can therefore warn of a
// rule that no line will match, and the import goes on either way.
void WarnOfColours(const ImportOptions& options) {
  bool hidden = options.colours.defaultColour() == 12;
  for (const auto& rule : options.colours.rules()) hidden = hidden || rule.colour == 12;
  if (hidden) Warn("map2dmf never draws or writes polylines of colour 12: they will not reach the tiles");
}

// The coverage fields are read only once coverageKnown is seen to be true. One point or label
// outside is enough for the warning, which then gives the figures for both kinds.
void WarnOfCoverage(const ImportReport& report) {
  if (!report.coverageKnown) return;
  const TileCoverage& coverage = report.coverage;
  if (coverage.pointsOutside() == 0 && coverage.labelsOutside() == 0) return;
  std::ostringstream text;
  text << PartText(coverage.pointsOutside(), coverage.counts.points, "point") << " and "
       << PartText(coverage.labelsOutside(), coverage.counts.labels(), "label") << " lie beyond the "
       << CountText(coverage.tiles, "tile")
       << " that map2dmf cuts from the map's north-west corner (five one-degree bands south from "
       << Latitude(coverage.covered.north) << ", one to four columns east from " << Longitude(coverage.covered.west)
       << "); the tiles cover in full " << Latitude(coverage.covered.north) << " to "
       << Latitude(coverage.covered.south) << ", " << Longitude(coverage.covered.west) << " to "
       << Longitude(coverage.covered.east) << " (" << BoxOption(coverage.covered)
       << "); import each part of the data as a map of its own to convert it all";
  Warn(text.str());
}

// With split set, the file that was imported is a temporary one, so its name and byte count are
// left out and PrintSplitMaps names the real results afterwards. Counts go to standard output and
// whatever was left out or altered goes through Warn.
void PrintSummary(const ImportOptions& options, const ImportReport& report, bool split) {
  if (split) {
    std::cout << "mapgen: imported ";
  } else {
    std::cout << "mapgen: wrote " << Shown(options.output) << ": ";
  }
  std::cout << CountText(report.pointRecords, "point") << " in " << CountText(report.polylines, "polyline") << ", "
            << CountText(report.labels, "counted label") << ", " << CountText(report.shortLabels, "short label");
  if (!split) std::cout << ", " << CountText(static_cast<std::int64_t>(report.bytes), "byte");
  std::cout << "\n"
            << "mapgen: corners " << Latitude(report.corners.north) << " " << Longitude(report.corners.west) << " to "
            << Latitude(report.corners.south) << " " << Longitude(report.corners.east) << "\n";
  if (report.coverageKnown) {
    std::cout << "mapgen: map2dmf will cut " << CountText(report.coverage.tiles, "tile") << " from it\n";
  }
  for (const std::string& warning : report.warnings) Warn(warning);
  if (!report.skippedGeometries.empty()) {
    // Builds one warning from all kinds: a type A counted 2 and a type B counted 1 give a total of
    // 3 and the list "A: 2, B: 1". The separator is added only when kinds already holds something.
    std::int64_t total = 0;
    std::string kinds;
    for (const auto& [type, count] : report.skippedGeometries) {
      total += count;
      kinds += (kinds.empty() ? "" : ", ") + type + ": " + std::to_string(count);
    }
    Warn("left out " + CountText(total, "geometry", "geometries") + " with no map form (" + kinds + ")");
  }
  const std::string field = options.labelField.value_or("name");
  if (report.unnamedPoints) {
    Warn("left out " + CountText(report.unnamedPoints, "point") + " without a \"" + Shown(field) + "\"");
  }
  if (report.textsCut) Warn("cut " + CountText(report.textsCut, "label text") + " to the field's width");
  if (report.valuesClamped) {
    Warn("set " + CountText(report.valuesClamped, "label value") + " outside 0 to 65535 to the nearer end");
  }
  if (report.degenerateLines) {
    Warn("left out " + CountText(report.degenerateLines, "line") + " shorter than one map unit");
  }
  WarnOfCoverage(report);
}

std::string FileNameOf(const std::string& path) { return HostText(HostPath(path).filename()); }

// Where --split writes its maps: -o DIR, or OUTPUT.MAP's directory.
std::string SplitDirectory(const Parsed& parsed) {
  // A bare "world.map" has an empty parent path and gives ".", which InDirectory later drops, so
  // the split maps get names without a directory. "maps/world.map" gives "maps". A directory given
  // with -o is returned unchanged.
  if (parsed.directory) return *parsed.directory;
  const std::string parent = HostText(HostPath(parsed.options.output).parent_path());
  return parent.empty() ? "." : parent;
}

// A name the split would write is taken, or may not be replaced.
class SplitRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The maps of an import with --split: the whole map, once written under
// its temporary name, is split from there into directory.
struct SplitImport {
  std::string directory;
  std::string name;  // OUTPUT.MAP as given, which names the maps
  bool force = false;
  std::vector<std::string> inputs;  // as host paths
  // Empty until SplitFinishedMap has written the maps. ImportSplit dereferences it without a test,
  // so the callback must have run to its end before ImportThroughPlugin returns.
  std::optional<SplitResult> result;
};

// Runs as the import's callback while the temporary map exists, since both Plan and Write read
// from it. The number of maps, and with it their names, is known only after Plan, which is why the
// outputs are checked here and not in RefusalOfFiles. The callback returns nothing, so a refusal
// leaves as an exception.
void SplitFinishedMap(SplitImport& split, const std::string& temporary, const StopToken& stop) {
  const std::unique_ptr<FileSystem> files = MakeHostFileSystem();
  const SplitPlan plan = MapSplitter::Plan(*files, temporary, stop);
  std::set<std::string> taken;
  // The maps are named after the output the user gave; using the temporary path here would put its
  // made-up name into the results. taken starts empty because one import splits only one map.
  const std::vector<std::string> paths = SplitPaths(split.directory, FileNameOf(split.name), plan.grids.size(), taken);
  if (const auto refusal = RefusalOfSplitOutputs(*files, paths, split.force, split.inputs)) {
    throw SplitRefused(*refusal);
  }
  split.result = MapSplitter::Write(*files, temporary, plan, paths, stop);
}

// The refusal of the output or of an input, before anything is read.
std::optional<std::string> RefusalOfFiles(const Parsed& parsed) {
  const std::unique_ptr<FileSystem> files = MakeHostFileSystem();
  std::vector<std::string> inputs;
  for (const std::string& input : parsed.options.inputs) {
    const std::optional<std::string> host = HostFileOf(*files, input);
    // An input for which HostFileOf gives no host path is neither checked nor compared with the
    // output here; it goes on to the import as it was named.
    if (!host) continue;
    if (auto refusal = RefusalOfInput(*files, *host)) return refusal;
    inputs.push_back(*host);
  }
  // Without --split the output's name is final and can be judged at once, against the inputs
  // gathered above. With it, only the directory can be checked so far.
  if (!parsed.split) return RefusalOfOutput(*files, parsed.options.output, parsed.force, inputs);
  const std::string directory = SplitDirectory(parsed);
  // The second argument makes examine follow links, so a link that leads to a directory is
  // accepted.
  if (files->examine(directory, true).kind != FileFacts::Kind::kDirectory) {
    return Shown(directory) + " is not a directory; --split writes its maps into one";
  }
  return std::nullopt;
}

// Resolves the inputs again for the later check in SplitFinishedMap, which must not let a split
// map replace a file the import reads. Refusals are not repeated, as RefusalOfFiles has already
// passed these inputs.
std::vector<std::string> HostInputs(const ImportOptions& options) {
  const std::unique_ptr<FileSystem> files = MakeHostFileSystem();
  std::vector<std::string> inputs;
  for (const std::string& input : options.inputs) {
    if (const std::optional<std::string> host = HostFileOf(*files, input)) inputs.push_back(*host);
  }
  return inputs;
}

// The whole map goes under a temporary name beside where the split maps
// go, and is removed once they are written.
int ImportSplit(Parsed& parsed, const StopToken& stop) {
  // The fields are filled by position, so their order in SplitImport matters. split has to take
  // its copy of the output name before the next statement overwrites it.
  SplitImport split{SplitDirectory(parsed), parsed.options.output, parsed.force, HostInputs(parsed.options), {}};
  // Moves the whole map's path into the split directory: "-o out data/world.map" makes it
  // "out/world.map", while split.name keeps "data/world.map" for the messages.
  parsed.options.output = InDirectory(split.directory, FileNameOf(split.name));
  const ImportReport report = ImportThroughPlugin(
      parsed.options, stop, Shown, [&](const std::string& temporary) { SplitFinishedMap(split, temporary, stop); });
  PrintSummary(parsed.options, report, true);
  PrintSplitMaps(split.name, *split.result);
  WarnOfUnplaced(split.name, *split.result);
  return kExitSuccess;
}

}  // namespace

// Works in two stages. Parsing has its own try block, whose errors point to --help; the second
// block covers the file checks and the import and turns each kind of exception into its message
// and exit status.
int RunImport(const std::vector<std::string>& arguments) {
  Parsed parsed;
  try {
    parsed = ParseImportArguments(arguments);
  } catch (const std::exception& error) {
    std::cerr << "mapgen import: " << Safe(error.what()) << "\nTry 'mapgen import --help' for more information.\n";
    return kExitUsage;
  }
  if (parsed.help) {
    std::cout << kImportHelp;
    return kExitSuccess;
  }
  // Ctrl-C or a kill ends the import through its own failure path, which
  // removes the half-written map.
  StopSource stop;
  // Has to be a named object that lives through the whole try block, as a temporary would be gone
  // at the end of this statement. Declared after stop, it is destroyed first and never outlives
  // the source it refers to.
  const EndingSignals signals(stop, EndingSignals::Second::kEndsAtOnce);
  try {
    // Runs before the import so that an output that may not be replaced is reported without the
    // time spent on reading the inputs.
    if (const auto refusal = RefusalOfFiles(parsed)) {
      std::cerr << "mapgen import: " << *refusal << "; nothing written\n";
      return kExitUsage;
    }
    WarnOfColours(parsed.options);
    if (parsed.split) return ImportSplit(parsed, stop.token());
    const ImportReport report = ImportThroughPlugin(parsed.options, stop.token(), Shown);
    PrintSummary(parsed.options, report, false);
    // Asked only when the map keeps the name the user chose. By now the map is written, so a name
    // too short for tiles is only warned of and the status stays kExitSuccess.
    if (const auto warning = ShortNameWarning(parsed.options.output))
      std::cerr << "mapgen import: " << *warning << "\n";
    return kExitSuccess;
  } catch (const Interrupted&) {
    // The two cases leave different things behind: a split may already have completed some maps,
    // while a plain import has one output, which is replaced only once complete.
    if (parsed.split) {
      std::cerr << "mapgen import: interrupted; the maps written before are kept, the ones being written are not\n";
    } else {
      std::cerr << "mapgen import: interrupted; " << Shown(parsed.options.output) << " is as it was\n";
    }
    return kExitInterrupted;
  } catch (const SplitRefused& refusal) {
    std::cerr << "mapgen import: " << Safe(refusal.what()) << "; nothing written\n";
    return kExitUsage;
  } catch (const BadInput& error) {
    // Handlers are tried in order, so the more specific types stand ahead of Failure. Were one of
    // them derived from it and placed below, its errors would end with kExitFailure in place of
    // kExitUsage.
    std::cerr << "mapgen import: " << Safe(error.message()) << "\n";
    return kExitUsage;
  } catch (const GisUnavailable& error) {
    // As a build without GDAL has always said it: this machine cannot.
    std::cerr << "mapgen import: " << Safe(error.message()) << "\n";
    return kExitUsage;
  } catch (const Failure& error) {
    std::cerr << "mapgen import: " << Safe(error.message()) << "\n";
    return kExitFailure;
  }
}

}  // namespace map2dmf
