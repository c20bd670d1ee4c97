// From GIS data to tiles and back, through the real executables: a GeoJSON
// fixture imported by mapgen, converted by map2dmf-batch with --geojson,
// and the tiles' GeoJSON read back must hold every vertex of the fixture
// that lies in the box, within the two formats' precision, in its colour,
// with the lines cut exactly at the box. The same fixture written by GDAL
// as Shapefiles and as a GeoPackage must import to the same map bytes.
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/grid_units.h"
#include "support/test_files.h"

namespace map2dmf {
namespace {

namespace fs = std::filesystem;

// A map position is rounded to 1/kMapUnitsPerDegree degree and a tile's to
// 1/kPlotUnitsPerDegree from the tile's corner, which its header writes to
// 1/10000: at most half of each off, on each axis; but a point on a tile's
// west edge is written one plot unit east of it, as px 0 would read as a
// vector marker.
constexpr double kTolerance = 0.5 / kMapUnitsPerDegree + 1.0 / kPlotUnitsPerDegree + 0.5 / 10000 + 1e-9;
// Label positions are written to hundredths of a degree.
constexpr double kLabelTolerance = 0.5 / kMapUnitsPerDegree + 0.005 + 1e-9;

constexpr double kWest = -125, kSouth = 44.5, kEast = -119.5, kNorth = 49;

struct Vertex {
  double longitude = 0;
  double latitude = 0;
  int colour = 0;
};

struct Label {
  double longitude = 0;
  double latitude = 0;
  std::string text;
  int value = 0;
};

struct Layer {
  std::vector<Vertex> vertices;
  std::vector<Label> labels;
};

fs::path Fixture() {
  const char* source = std::getenv("MAP2DMF_SOURCE_DIR");
  return fs::path(source ? source : ".") / "tests/gis/fixtures/sound.geojson";
}

fs::path Executable(const std::string& relative) {
  const char* build = std::getenv("MAP2DMF_BUILD_DIR");
  return fs::path(build ? build : ".") / relative;
}

int RunCommand(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ColourOf(const OGRFeature& feature) {
  const auto has = [&](const char* field, const char* value) {
    const int index = feature.GetFieldIndex(field);
    return index >= 0 && feature.IsFieldSetAndNotNull(index) &&
           (value == nullptr || std::string(feature.GetFieldAsString(index)) == value);
  };
  if (has("highway", "motorway")) return 4;
  if (has("natural", "coastline")) return 9;
  if (has("waterway", nullptr)) return 11;
  if (has("natural", "water")) return 1;
  return 15;
}

void AddVertices(const OGRGeometry& geometry, int colour, std::vector<Vertex>& vertices) {
  switch (wkbFlatten(geometry.getGeometryType())) {
    case wkbLineString:
    case wkbLinearRing:
      for (const OGRPoint& point : *geometry.toLineString()) vertices.push_back({point.getX(), point.getY(), colour});
      return;
    case wkbPolygon:
      for (const OGRCurve* ring : *geometry.toPolygon()) AddVertices(*ring, colour, vertices);
      return;
    case wkbPoint: vertices.push_back({geometry.toPoint()->getX(), geometry.toPoint()->getY(), colour}); return;
    default:
      for (const OGRGeometry* part : *geometry.toGeometryCollection()) AddVertices(*part, colour, vertices);
  }
}

// The fixture's line and ring vertices, coloured as the import is told to,
// and its named points.
Layer ReadFixture() {
  Layer fixture;
  GDALDatasetUniquePtr dataset(GDALDataset::Open(Fixture().c_str(), GDAL_OF_VECTOR));
  EXPECT_TRUE(dataset) << Fixture();
  if (!dataset) return fixture;
  for (const auto& feature : *dataset->GetLayer(0)) {
    const OGRGeometry& geometry = *feature->GetGeometryRef();
    if (wkbFlatten(geometry.getGeometryType()) == wkbPoint) {
      if (feature->IsFieldSetAndNotNull(feature->GetFieldIndex("name"))) {
        fixture.labels.push_back({geometry.toPoint()->getX(), geometry.toPoint()->getY(),
                                  feature->GetFieldAsString("name"), feature->GetFieldAsInteger("pop")});
      }
    } else {
      AddVertices(geometry, ColourOf(*feature), fixture.vertices);
    }
  }
  return fixture;
}

// Every tile's GeoJSON of a directory, together.
Layer ReadTiles(const fs::path& directory) {
  Layer tiles;
  for (const std::string& name : FileNamesIn(directory)) {
    GDALDatasetUniquePtr dataset(GDALDataset::Open((directory / name).c_str(), GDAL_OF_VECTOR));
    EXPECT_TRUE(dataset) << name;
    if (!dataset) continue;
    for (const auto& feature : *dataset->GetLayer(0)) {
      const std::string kind = feature->GetFieldAsString("kind");
      const OGRGeometry& geometry = *feature->GetGeometryRef();
      if (kind == "vector") {
        AddVertices(geometry, feature->GetFieldAsInteger("colour"), tiles.vertices);
      } else {
        EXPECT_EQ(kind, "label");
        tiles.labels.push_back({geometry.toPoint()->getX(), geometry.toPoint()->getY(),
                                feature->GetFieldAsString("text"), feature->GetFieldAsInteger("value")});
      }
    }
  }
  return tiles;
}

bool Near(const Vertex& a, const Vertex& b, double tolerance) {
  return a.colour == b.colour && std::fabs(a.longitude - b.longitude) <= tolerance &&
         std::fabs(a.latitude - b.latitude) <= tolerance;
}

bool InBox(double longitude, double latitude) {
  return longitude >= kWest && longitude <= kEast && latitude >= kSouth && latitude <= kNorth;
}

bool OnBoxEdge(const Vertex& v) {
  const bool withinX = v.longitude >= kWest - kTolerance && v.longitude <= kEast + kTolerance;
  const bool withinY = v.latitude >= kSouth - kTolerance && v.latitude <= kNorth + kTolerance;
  return withinX && withinY &&
         (std::fabs(v.longitude - kWest) <= kTolerance || std::fabs(v.longitude - kEast) <= kTolerance ||
          std::fabs(v.latitude - kSouth) <= kTolerance || std::fabs(v.latitude - kNorth) <= kTolerance);
}

// A path for the shell. Built by appending: GCC 12 warns wrongly of
// overlapping copies in "'" + std::string at -O3.
std::string Quoted(const fs::path& path) {
  std::string text = "'";
  text += path.string();
  text += "'";
  return text;
}

std::string Describe(const Vertex& v) {
  return std::to_string(v.longitude) + "," + std::to_string(v.latitude) + " colour " + std::to_string(v.colour);
}

class RoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GDALAllRegister();
    for (const char* folder : {"maps", "out", "geojson", "shp", "gpkg"}) fs::create_directory(root_ / folder);
  }

  // mapgen import with the round trip's options; the map's name is the
  // same whatever the input, so that the bytes can be compared.
  int import(const std::string& inputs, const fs::path& map) {
    return RunCommand(
        Quoted(Executable("tools/mapgen")) + " import --bbox " + std::to_string(kWest) + "," + std::to_string(kSouth) +
        "," + std::to_string(kEast) + "," + std::to_string(kNorth) +
        " --colour 'highway=motorway:4,natural=coastline:9,waterway=*:11,natural=water:1' --value-field pop" +
        " --name 'Puget Sound' " + inputs + " '" + map.string() + "' >'" + (root_ / "import.txt").string() + "' 2>&1");
  }

  // GDAL's own writer, as ogr2ogr runs it.
  static void Translate(const fs::path& to, const std::vector<std::string>& arguments) {
    GDALDatasetUniquePtr source(GDALDataset::Open(Fixture().c_str(), GDAL_OF_VECTOR));
    ASSERT_TRUE(source);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    GDALVectorTranslateOptions* options = GDALVectorTranslateOptionsNew(argv.data(), nullptr);
    GDALDatasetH sourceHandle = GDALDataset::ToHandle(source.get());
    int usageError = 0;
    GDALDatasetH written = GDALVectorTranslate(to.c_str(), nullptr, 1, &sourceHandle, options, &usageError);
    GDALVectorTranslateOptionsFree(options);
    ASSERT_NE(written, nullptr) << to << ": " << CPLGetLastErrorMsg();
    GDALClose(written);
  }

  TemporaryDirectory directory_{"gis-round-trip"};
  fs::path root_ = directory_.path();
};

TEST_F(RoundTripTest, EveryVertexInTheBoxComesBackFromTheTiles) {
  const fs::path map = root_ / "maps" / "mapsound.map";
  ASSERT_EQ(import(Quoted(Fixture()), map), 0) << ReadFile(root_ / "import.txt");
  EXPECT_EQ(ReadFile(root_ / "import.txt").find("warning: "), ReadFile(root_ / "import.txt").find("warning: left out"))
      << "the only warning is of the unnamed point: " << ReadFile(root_ / "import.txt");
  // A link under a tile's GeoJSON name is replaced, never written through.
  WriteFile(root_ / "precious.txt", std::vector<std::uint8_t>{'k', 'e', 'e', 'p'});
  fs::create_symlink(root_ / "precious.txt", root_ / "geojson" / "SOUNDAA.GEOJSON");
  ASSERT_EQ(RunCommand(Quoted(Executable("src/app/map2dmf-batch")) + " -o '" + (root_ / "out").string() +
                       "' --geojson '" + (root_ / "geojson").string() + "' '" + map.string() + "' >/dev/null 2>&1"),
            0);
  ASSERT_EQ(FileNamesIn(root_ / "geojson").size(), 15u);
  EXPECT_EQ(FileNamesIn(root_ / "geojson").front(), "SOUNDAA.GEOJSON");
  EXPECT_FALSE(fs::is_symlink(root_ / "geojson" / "SOUNDAA.GEOJSON"));
  EXPECT_EQ(ReadFile(root_ / "precious.txt"), "keep");

  const Layer fixture = ReadFixture();
  const Layer tiles = ReadTiles(root_ / "geojson");
  ASSERT_FALSE(fixture.vertices.empty());

  // Every vertex in the box is in some tile, in its line's colour.
  for (const Vertex& vertex : fixture.vertices) {
    if (!InBox(vertex.longitude, vertex.latitude)) continue;
    const bool found = std::any_of(tiles.vertices.begin(), tiles.vertices.end(),
                                   [&](const Vertex& tile) { return Near(vertex, tile, kTolerance); });
    EXPECT_TRUE(found) << "missing from the tiles: " << Describe(vertex);
  }
  // Every vertex of the tiles is one of those, or where a line meets the
  // box's edge: nothing lies outside the box.
  for (const Vertex& tile : tiles.vertices) {
    const bool known = std::any_of(fixture.vertices.begin(), fixture.vertices.end(), [&](const Vertex& vertex) {
      return InBox(vertex.longitude, vertex.latitude) && Near(vertex, tile, kTolerance);
    });
    EXPECT_TRUE(known || OnBoxEdge(tile)) << "not in the fixture's box: " << Describe(tile);
  }
  // The coast enters through the west edge, the river leaves through the
  // south edge, where straight lines between their vertices cross them.
  for (const Vertex& crossing : {Vertex{kWest, 48.5 - 0.1 * 0.5 / 1.3, 9}, Vertex{-121.2 - 0.1 / 1.5, kSouth, 11}}) {
    const bool found = std::any_of(tiles.vertices.begin(), tiles.vertices.end(),
                                   [&](const Vertex& tile) { return Near(crossing, tile, kTolerance); });
    EXPECT_TRUE(found) << "no vertex where the line meets the box: " << Describe(crossing);
  }

  // The named points in the box, with their texts and values; no other.
  std::size_t inBox = 0;
  for (const Label& label : fixture.labels) {
    if (!InBox(label.longitude, label.latitude)) continue;
    ++inBox;
    const bool found = std::any_of(tiles.labels.begin(), tiles.labels.end(), [&](const Label& tile) {
      return tile.text == label.text && tile.value == label.value &&
             std::fabs(tile.longitude - label.longitude) <= kLabelTolerance &&
             std::fabs(tile.latitude - label.latitude) <= kLabelTolerance;
    });
    EXPECT_TRUE(found) << "label missing from the tiles: " << label.text;
  }
  EXPECT_EQ(inBox, 2u);
  for (const Label& tile : tiles.labels) EXPECT_NE(tile.text, "Offshore");
}

TEST_F(RoundTripTest, ShapefilesAndGeoPackagesImportToTheSameBytes) {
  // A Shapefile holds one kind of geometry: lines, polygons and points go
  // to three, imported in the fixture's order of its kinds.
  const std::vector<std::pair<std::string, std::string>> kinds{
      {"lines", "OGR_GEOMETRY IN ('LINESTRING', 'MULTILINESTRING')"},
      {"polygons", "OGR_GEOMETRY IN ('POLYGON', 'MULTIPOLYGON')"},
      {"points", "OGR_GEOMETRY = 'POINT'"}};
  std::string shapefiles;
  for (const auto& [name, filter] : kinds) {
    const fs::path file = root_ / "shp" / (name + ".shp");
    Translate(file, {"-f", "ESRI Shapefile", "-where", filter, "-nln", name});
    shapefiles += " '" + file.string() + "'";
  }
  Translate(root_ / "gpkg" / "sound.gpkg", {"-f", "GPKG", "-nln", "sound"});

  ASSERT_EQ(import(Quoted(Fixture()), root_ / "maps" / "MAPSOUND.MAP"), 0);
  ASSERT_EQ(import(shapefiles, root_ / "shp" / "MAPSOUND.MAP"), 0) << ReadFile(root_ / "import.txt");
  ASSERT_EQ(import(Quoted(root_ / "gpkg" / "sound.gpkg"), root_ / "gpkg" / "MAPSOUND.MAP"), 0)
      << ReadFile(root_ / "import.txt");
  const std::string fromGeoJson = ReadFile(root_ / "maps" / "MAPSOUND.MAP");
  ASSERT_GT(fromGeoJson.size(), 256u);
  EXPECT_TRUE(ReadFile(root_ / "shp" / "MAPSOUND.MAP") == fromGeoJson) << "Shapefiles";
  EXPECT_TRUE(ReadFile(root_ / "gpkg" / "MAPSOUND.MAP") == fromGeoJson) << "GeoPackage";
}

}  // namespace
}  // namespace map2dmf
