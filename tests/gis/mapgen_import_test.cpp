// mapgen import on data as it is commonly shipped, run as the real
// program: vertices a rounding error past the edge of the earth, data
// beyond it that a box leaves out, OpenStreetMap files with their node ids
// out of order, GDAL's options from the command line, a damaged file GDAL
// reads on past, and the options that take effect nowhere. Each case
// names the exit status, the words the run must say, and whether the map
// may be written; a refused run leaves every file as it was.
#include <fcntl.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/grid_units.h"
#include "support/test_files.h"

namespace map2dmf {
namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) {
  WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string Line(const std::string& properties, const std::string& coordinates) {
  return R"({"type":"Feature","properties":{)" + properties + R"(},"geometry":{"type":"LineString","coordinates":[)" +
         coordinates + "]}}";
}
std::string Point(const std::string& properties, const std::string& coordinates) {
  return R"({"type":"Feature","properties":{)" + properties + R"(},"geometry":{"type":"Point","coordinates":)" +
         coordinates + "}}";
}
std::string Collection(const std::vector<std::string>& features) {
  std::string text = R"({"type":"FeatureCollection","features":[)";
  for (std::size_t i = 0; i < features.size(); ++i) text += (i ? ",\n" : "\n") + features[i];
  return text + "]}\n";
}

// Node 5 comes before node 3: the order some exports write.
constexpr char kOsmOutOfOrder[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="test">
 <node id="5" lat="47.0" lon="-122.0"/>
 <node id="3" lat="47.1" lon="-122.1"/>
 <node id="4" lat="47.2" lon="-122.2"><tag k="name" v="Town"/></node>
 <way id="1"><nd ref="5"/><nd ref="3"/><nd ref="4"/><tag k="highway" v="primary"/></way>
</osm>
)";

// Three lines as a shapefile whose index sends the second record far past
// the end of the file: GDAL says so and reads the third.
void WriteDamagedShapefile(const fs::path& folder) {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
  ASSERT_NE(driver, nullptr);
  {
    GDALDatasetUniquePtr dataset(driver->Create((folder / "roads.shp").c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    ASSERT_TRUE(dataset);
    OGRSpatialReference wgs84;
    wgs84.SetWellKnownGeogCS("WGS84");
    OGRLayer* layer = dataset->CreateLayer("roads", &wgs84, wkbLineString, nullptr);
    ASSERT_NE(layer, nullptr);
    for (int i = 0; i < 3; ++i) {
      OGRFeature feature(layer->GetLayerDefn());
      OGRLineString line;
      line.addPoint(-122, 47 + i * 0.1);
      line.addPoint(-121, 46 + i * 0.1);
      feature.SetGeometry(&line);
      ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
    }
  }
  std::string index = ReadFile(folder / "roads.shx");
  ASSERT_GE(index.size(), 116u);
  // The second record's offset, in 16-bit words, big-endian.
  index.replace(108, 4, std::string("\x7f\xff\xff\x00", 4));
  WriteText(folder / "roads.shx", index);
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program (under the build directory) in folder.
Outcome RunProgram(const std::string& program, const fs::path& folder, const std::vector<std::string>& arguments) {
  std::vector<std::string> words{(fs::path(FromEnvironment("MAP2DMF_BUILD_DIR")) / program).string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const fs::path out = folder.parent_path() / (folder.filename().string() + ".out");
  const fs::path err = folder.parent_path() / (folder.filename().string() + ".err");
  const pid_t child = ::fork();
  if (child == 0) {
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (outFd < 0 || errFd < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int raw = 0;
  ::waitpid(child, &raw, 0);
  Outcome outcome;
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  outcome.out = ReadFile(out);
  outcome.err = ReadFile(err);
  return outcome;
}

Outcome RunMapgen(const fs::path& folder, const std::vector<std::string>& arguments) {
  return RunProgram("tools/mapgen", folder, arguments);
}

std::map<std::string, std::string> FilesOf(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : FileNamesIn(folder)) files[name] = ReadFile(folder / name);
  return files;
}

TEST(MapgenImport, TakesCommonDataAndSaysWhatItRefusesOrLeavesOut) {
  TemporaryDirectory directory("mapgen-import");
  const fs::path folder = directory.path() / "data";
  fs::create_directory(folder);
  WriteText(folder / "edge.geojson", Collection({Line("", "[179.5,-89.5],[180.00000000000006,-90.0000000001]"),
                                                 Point(R"("name":"W")", "[-180.0000000001,0]")}));
  WriteText(folder / "far.geojson",
            Collection({Line(R"("kind":"road")", "[-122,47],[-121,46]"), Line("", "[179.5,47],[180.5,46]")}));
  WriteText(folder / "south.geojson", Collection({Line("", "[10,-89],[10,-90.001]")}));
  WriteText(folder / "nan.geojson", Collection({Point(R"("name":"x")", "[NaN,47]")}));
  WriteText(folder / "places.geojson", Collection({Point(R"("name":"A","pop":"many")", "[-122,47]"),
                                                   Point(R"("name":"B","pop":"12")", "[-121,46]")}));
  WriteText(folder / "n.osm", kOsmOutOfOrder);
  WriteDamagedShapefile(folder);
  if (HasFatalFailure()) return;

  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> said;  // on standard output or error
  };
  const std::string offEarth = "lies off the earth in WGS 84 (longitudes run from -180 to 180)";
  const std::vector<Case> cases{
      // A rounding error past the edge is on it.
      {{"edge.geojson"}, 0, {"corners 0.0000 N 180.0000 W to 90.0000 S 180.0000 E"}},
      {{"far.geojson"}, 2, {"far.geojson: layer \"far\", feature 1: longitude 180.5 " + offEarth, "--bbox leaves out"}},
      {{"south.geojson"},
       2,
       {"feature 0: latitude -90.001 lies off the earth in WGS 84 (latitudes run from -90 to 90)"}},
      {{"nan.geojson"}, 2, {"feature 0: a position that is not a number (longitude nan, latitude 47)"}},
      // A box leaves out what lies beyond the earth, even cut at its edge.
      {{"--bbox", "-123,45,-120,48", "far.geojson"}, 0, {"1 polyline,"}},
      {{"--bbox", "179,40,180,50", "far.geojson"}, 0, {"1 polyline,"}},
      {{"--bbox", "-181,45,-120,48", "far.geojson"}, 2, {"--bbox -181,45,-120,48: WEST -181 lies off the earth"}},
      {{"--bbox", "-123,45,-120,90.5", "far.geojson"},
       2,
       {"NORTH 90.5 lies off the earth (latitudes run from -90 to 90)"}},
      // Node ids out of order, and GDAL's options as given.
      {{"n.osm"}, 0, {"3 points in 1 polyline, 1 counted label,"}},
      {{"-oo", "USE_CUSTOM_INDEXING=YES", "n.osm"}, 2, {"Non increasing node id"}},
      {{"--config", "OSM_USE_CUSTOM_INDEXING", "YES", "n.osm"}, 2, {"Non increasing node id"}},
      {{"--config", "OSM_USE_CUSTOM_INDEXING=YES", "n.osm"}, 2, {"Non increasing node id"}},
      {{"--open-option=USE_CUSTOM_INDEXING=NO", "n.osm"}, 0, {"1 polyline,"}},
      {{"-oo", "NO_SUCH_OPTION=1", "far.geojson", "--bbox", "-123,45,-120,48"},
       0,
       {"GDAL: driver GeoJSON does not support open option NO_SUCH_OPTION"}},
      {{"--config", "GDAL_DRIVER_PATH", ".", "n.osm"},
       2,
       {"--config GDAL_DRIVER_PATH is refused: it makes GDAL load code"}},
      {{"-oo", "USE_CUSTOM_INDEXING", "n.osm"}, 2, {"--open-option takes KEY=VALUE, not \"USE_CUSTOM_INDEXING\""}},
      // GDAL reads on past a damaged record: a warning naming it.
      {{"roads.shp"}, 0, {"2 polylines", "warning: roads.shp: layer \"roads\", feature 1: GDAL: "}},
      // Options that take effect nowhere.
      {{"--label-field", "kind", "--bbox", "-123,45,-120,48", "far.geojson"},
       0,
       {"warning: --label-field kind: the layers read hold no points, so no label comes of it"}},
      {{"--value-field", "pop", "places.geojson"},
       0,
       {"warning: --value-field pop: 1 values are text that holds no number; their labels have the value 0"}},
      {{"--colour", "kind=road:4,kind=rail:5,kind=*:6", "--bbox", "-123,45,-120,48", "far.geojson"},
       0,
       {"warning: --colour kind=rail:5 matches no feature",
        "warning: --colour kind=*:6 matches no feature (a feature takes the first rule that matches)"}},
      {{"-l", "lines", "n.osm", "places.geojson"},
       0,
       {"warning: places.geojson has none of the layers --layer names (its layers: places), so nothing of it is read"}},
      {{"-l", "multipolygons", "-l", "lines", "n.osm"},
       0,
       {"warning: n.osm: layer \"multipolygons\" gives no feature, so nothing of it is in the map"}},
  };
  for (const Case& test : cases) {
    std::vector<std::string> arguments{"import"};
    arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
    arguments.push_back("out.map");
    std::string command;
    for (const std::string& word : arguments) command += " " + word;
    SCOPED_TRACE(command);
    WriteText(folder / "out.map", "");
    const std::map<std::string, std::string> before = FilesOf(folder);
    const Outcome outcome = RunMapgen(folder, arguments);
    EXPECT_EQ(outcome.status, test.status) << outcome.err;
    for (const std::string& words : test.said) {
      EXPECT_NE((outcome.out + outcome.err).find(words), std::string::npos) << outcome.out << outcome.err;
    }
    if (test.status != 0) {
      EXPECT_EQ(FilesOf(folder), before);
    } else {
      EXPECT_NE(ReadFile(folder / "out.map"), "");
      EXPECT_EQ(FileNamesIn(folder).size(), before.size());
    }
  }
}

// Every file and folder under folder, by its relative path; a folder's
// contents are "/".
std::map<std::string, std::string> TreeOf(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    tree[fs::relative(entry.path(), folder).string()] = entry.is_directory() ? "/" : ReadFile(entry.path());
  }
  return tree;
}

// What a written tile file draws: its north-west corner in degrees (west
// positive), its points in plot units from that corner, its label texts.
struct DrawnTile {
  double north = 0;
  double west = 0;
  std::vector<std::pair<double, double>> points;
  std::vector<std::string> labels;
};

DrawnTile ReadDrawnTile(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find('\r')));
  DrawnTile tile;
  tile.north = std::stod(lines.at(0));
  tile.west = std::stod(lines.at(1));
  std::size_t at = 8;
  for (; at < lines.size() && lines[at] != "   0,  -1"; ++at) {
    if (lines[at] == "   0,   0" || lines[at].find("vec") != std::string::npos) continue;
    const std::size_t comma = lines[at].find(',');
    tile.points.emplace_back(std::stod(lines[at].substr(0, comma)), std::stod(lines[at].substr(comma + 1)));
  }
  for (++at; at < lines.size(); ++at) tile.labels.push_back(lines[at]);
  return tile;
}

// Whether some tile draws the position (longitude east positive) within
// a plot unit and a half.
bool Draws(const std::vector<DrawnTile>& tiles, double longitude, double latitude) {
  for (const DrawnTile& tile : tiles) {
    const double px = (tile.west + longitude) * kPlotUnitsPerDegree;
    const double py = (tile.north - latitude) * kPlotUnitsPerDegree;
    for (const auto& [x, y] : tile.points) {
      if (std::abs(x - px) <= 1.5 && std::abs(y - py) <= 1.5) return true;
    }
  }
  return false;
}

bool Labels(const std::vector<DrawnTile>& tiles, const std::string& text) {
  for (const DrawnTile& tile : tiles) {
    for (const std::string& label : tile.labels) {
      if (label.find(text) != std::string::npos) return true;
    }
  }
  return false;
}

// Data across ten degrees, far beyond one map's tiles: the maps --split
// writes, converted by the real batch, draw every vertex and label; the
// whole map's temporary is gone; a name taken, a folder in the way or no
// folder to write into refuses the run with every file as it was, and
// --force replaces what is there.
TEST(MapgenImport, SplitWritesMapsWhoseTilesHoldAllTheData) {
  TemporaryDirectory directory("mapgen-import-split");
  const fs::path folder = directory.path() / "data";
  fs::create_directories(folder / "maps");
  const std::vector<std::pair<double, double>> vertices{{-125, 47.5}, {-120.3, 47.2}, {-115, 47.5},
                                                        {-120, 50},   {-119.5, 45.1}, {-119, 40}};
  const std::vector<std::pair<std::string, std::pair<double, double>>> places{{"East", {-115.2, 47.6}},
                                                                              {"South", {-119.1, 40.2}}};
  const auto coordinates = [&](std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to; ++i) {
      text +=
          (i > from ? ",[" : "[") + std::to_string(vertices[i].first) + "," + std::to_string(vertices[i].second) + "]";
    }
    return text;
  };
  std::vector<std::string> features{Line("", coordinates(0, 3)), Line("", coordinates(3, 6))};
  for (const auto& [name, at] : places) {
    features.push_back(
        Point(R"("name":")" + name + "\"", "[" + std::to_string(at.first) + "," + std::to_string(at.second) + "]"));
  }
  WriteText(folder / "wide.geojson", Collection(features));
  std::vector<std::string> split{"import", "--split", "-o", "maps", "wide.geojson", "wide.map"};

  const Outcome written = RunMapgen(folder, split);
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_NE(written.out.find("mapgen: wrote maps/WIDEX001.MAP: "), std::string::npos) << written.out;
  EXPECT_NE(written.out.find("6 of 6 points and 2 of 2 labels in their tiles (100 %)"), std::string::npos)
      << written.out;
  EXPECT_EQ(FileNamesIn(folder), (std::vector<std::string>{"maps", "wide.geojson"}));
  fs::create_directory(folder / "tiles");
  const Outcome converted = RunProgram("src/app/map2dmf-batch", folder, {"-o", "tiles", "maps"});
  ASSERT_EQ(converted.status, 0) << converted.err;
  EXPECT_EQ(converted.err.find("warning"), std::string::npos) << converted.err;
  std::vector<DrawnTile> tiles;
  for (const std::string& name : FileNamesIn(folder / "tiles")) {
    if (name.ends_with(".DMF")) tiles.push_back(ReadDrawnTile(ReadFile(folder / "tiles" / name)));
  }
  for (const auto& [longitude, latitude] : vertices) {
    EXPECT_TRUE(Draws(tiles, longitude, latitude)) << longitude << "," << latitude;
  }
  for (const auto& place : places) EXPECT_TRUE(Labels(tiles, place.first)) << place.first;
  fs::remove_all(folder / "tiles");

  struct Refusal {
    std::vector<std::string> arguments;
    std::string said;
  };
  const std::vector<Refusal> refusals{
      {split, "mapgen import: maps/WIDEX000.MAP exists (--force replaces it); nothing written"},
      {{"import", "--split", "-o", "none", "wide.geojson", "wide.map"}, "none is not a directory"},
      {{"import", "-o", "maps", "wide.geojson", "wide.map"}, "-o DIR is for --split"},
      {{"import", "--split", "--force", "wide.geojson", "maps/wide.map"}, "maps/WIDEX002.MAP is a directory"},
  };
  fs::remove(folder / "maps/WIDEX002.MAP");
  fs::create_directory(folder / "maps/WIDEX002.MAP");
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.said);
    const std::map<std::string, std::string> before = TreeOf(folder);
    const Outcome outcome = RunMapgen(folder, refusal.arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find(refusal.said), std::string::npos) << outcome.err;
    EXPECT_EQ(TreeOf(folder), before);
  }
  // With the folder gone, --force writes the same maps over those there.
  fs::remove(folder / "maps/WIDEX002.MAP");
  const std::map<std::string, std::string> first = TreeOf(folder / "maps");
  WriteText(folder / "maps/WIDEX000.MAP", "not a map");
  split.insert(split.begin() + 1, "--force");
  const Outcome forced = RunMapgen(folder, split);
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(forced.out, written.out);
  const std::map<std::string, std::string> again = TreeOf(folder / "maps");
  EXPECT_EQ(again.size(), first.size() + 1);
  EXPECT_EQ(again.at("WIDEX000.MAP"), first.at("WIDEX000.MAP"));
}

// A copy of mapgen finds its plugin beside itself or in ../lib/map2dmf and
// nowhere else; without a plugin it can load, or with one of another
// build, it says what to install, with the exit status of a build without
// GDAL, and writes nothing.
TEST(MapgenImport, LoadsItsPluginFromItsOwnFolderOrRefusesOne) {
  TemporaryDirectory directory("mapgen-import-plugin");
  struct Case {
    std::string what;
    std::string plugin;  // copied as the plugin; none where empty
    std::string pluginFolder;
    int status;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases{
      {"the plugin beside mapgen", MAP2DMF_GIS_PLUGIN, "bin", 0, {"mapgen: wrote"}},
      {"the plugin installed", MAP2DMF_GIS_PLUGIN, "lib/map2dmf", 0, {"mapgen: wrote"}},
      {"the plugin in the folder the run is in",
       MAP2DMF_GIS_PLUGIN,
       "data",
       2,
       {"mapgen import: importing GIS data needs map2dmf's GDAL plugin map2dmf-gdal.so, which is neither in ",
        "/bin nor in ", "/lib/map2dmf: install map2dmf again\n"}},
      {"a plugin of another build",
       MAP2DMF_STALE_GIS_PLUGIN,
       "bin",
       2,
       {"/bin/map2dmf-gdal.so is not the GDAL plugin of this map2dmf ", "but one of another build"}},
      {"a plugin whose GDAL is gone",
       MAP2DMF_GIS_PLUGIN_NEEDING_GONE_LIBRARY,
       "lib/map2dmf",
       2,
       {"mapgen import: importing GIS data needs GDAL, which is not installed: install the Debian package libgdal",
        "(apt install libgdal", "); loading the plugin says: libgone_library.so: cannot open shared object file"}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& test = cases[i];
    SCOPED_TRACE(test.what);
    const fs::path root = directory.path() / std::to_string(i);
    fs::create_directories(root / "bin");
    fs::create_directories(root / "data");
    fs::copy_file(fs::path(FromEnvironment("MAP2DMF_BUILD_DIR")) / "tools/mapgen", root / "bin/mapgen");
    if (!test.plugin.empty()) {
      fs::create_directories(root / test.pluginFolder);
      fs::copy_file(test.plugin, root / test.pluginFolder / "map2dmf-gdal.so");
    }
    WriteText(root / "data/roads.geojson", Collection({Line("", "[-122,47],[-121,46]")}));
    const Outcome outcome =
        RunProgram((root / "bin/mapgen").string(), root / "data", {"import", "roads.geojson", "ROADS.MAP"});
    EXPECT_EQ(outcome.status, test.status) << outcome.err;
    for (const std::string& word : test.words) {
      EXPECT_NE((outcome.out + outcome.err).find(word), std::string::npos) << word << " not in:\n" << outcome.err;
    }
    EXPECT_EQ(fs::exists(root / "data/ROADS.MAP"), test.status == 0);
  }
}

}  // namespace
}  // namespace map2dmf
