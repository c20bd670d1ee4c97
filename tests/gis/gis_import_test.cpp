// The import from GIS data: what each kind of geometry becomes, how
// positions reach map units, what the options change, and that bad input
// is named and leaves nothing behind.
#include "gis/gis_import.h"

#include <cpl_conv.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/grid_units.h"
#include "common/stop_token.h"
#include "mapbuild/map_builder.h"
#include "source/source_records.h"
#include "support/test_files.h"

namespace map2dmf {
namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) {
  WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// properties is the inside of the JSON object without its braces, so "" gives a feature with no
// properties; geometry is a whole JSON object.
std::string Feature(const std::string& properties, const std::string& geometry) {
  return R"({"type":"Feature","properties":{)" + properties + R"(},"geometry":)" + geometry + "}";
}

// crs is spliced in before "features", so it must be a whole JSON member ending in its comma;
// without it GeoJSON positions count as WGS 84 longitude and latitude.
std::string Collection(const std::vector<std::string>& features, const std::string& crs = "") {
  std::string text = R"({"type":"FeatureCollection",)" + crs + R"("features":[)";
  for (std::size_t i = 0; i < features.size(); ++i) text += (i ? ",\n" : "\n") + features[i];
  return text + "]}\n";
}

MapPoint At(double longitude, double latitude) {
  return {MapUnitsOfLongitude(longitude), MapUnitsOfLatitude(latitude)};
}

// Reads the point records back out of a finished map: a big-endian count at byte 108, then records
// of 10 bytes from byte 256, so record 2 starts at 276. The map passed in must hold its whole
// header and as many records as it counts.
std::vector<PointRecord> PointsOf(const std::string& map) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(map.data());
  const std::int32_t count = ReadBigEndian32(&bytes[108]);
  std::vector<PointRecord> points;
  for (std::int32_t i = 0; i < count; ++i) points.push_back(DecodePointRecord(&bytes[256 + 10 * i]));
  return points;
}

// Each test gets a fresh directory that holds both its inputs and the map, so a test that lists
// the directory sees a leftover temporary file as an extra name.
class GisImportTest : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& text) {
    const fs::path path = directory_.path() / name;
    WriteText(path, text);
    return path;
  }
  ImportOptions optionsFor(const std::vector<fs::path>& inputs) const {
    ImportOptions options;
    for (const fs::path& input : inputs) options.inputs.push_back(input.string());
    options.output = output_.string();
    return options;
  }
  std::string map() const { return ReadFile(output_); }

  TemporaryDirectory directory_{"gis-import"};
  // Must stay below directory_, whose path it uses: members are initialised in the order they are
  // declared.
  fs::path output_ = directory_.path() / "OUT.MAP";
};

TEST(ImportOptions, PositionsRoundOnceHalvesAwayFromZero) {
  // 1/64 degree is 562.5 units exactly: the halves fall on both sides.
  struct Case {
    double degrees;
    std::int32_t x;
    std::int32_t y;
  };
  // A degree is 36000 units; x counts east from 180 W and y south from 90 N. For 1/64, y is
  // 3240000 - 562.5 = 3239437.5 and goes to 3239438. Rounding the 562.5 before the subtraction
  // would give 3239437, and rounding halves to even would turn x, 6480562.5, into 6480562.
  for (const Case& c : std::vector<Case>{{-180, 0, 9'720'000},
                                         {180, kMapUnitsAt360, -kMapUnitsAt90},
                                         {-122.5, 2'070'000, 7'650'000},
                                         {1.0 / 64, 6'480'563, 3'239'438},
                                         {3.0 / 64, 6'481'688, 3'238'313},
                                         {-1.0 / 64, 6'479'438, 3'240'563},
                                         {90, 9'720'000, 0}}) {
    EXPECT_EQ(MapUnitsOfLongitude(c.degrees), c.x) << c.degrees;
    EXPECT_EQ(MapUnitsOfLatitude(c.degrees), c.y) << c.degrees;
  }
}

TEST(ImportOptions, ReadsBoxesAndColourRules) {
  EXPECT_EQ(ParseGeoBox("-125,44,-119.5,49"), (GeoBox{-125, 44, -119.5, 49}));
  // The order is west, south, east, north. Refused in turn: nothing, too few numbers, no numbers,
  // too many, west beyond east, south beyond north, and a west and a north off the earth.
  for (const char* bad : {"", "-125,44,-119", "a,b,c,d", "-125,44,-119,49,1", "-119,44,-125,49", "-125,49,-119,44",
                          "-181,44,-119,49", "-125,44,-119,91"}) {
    EXPECT_THROW(ParseGeoBox(bad), BadInput) << bad;
  }

  // A rule is KEY=VALUE:COLOUR and the first that matches wins, so the star for highway has to
  // come after motorway.
  ColourRules rules = ColourRules::Parse("highway=motorway:4,highway=*:14,natural=coast:line:9");
  rules.setDefault(7);
  // Plays the part of a feature: colourFor asks by rule index, and the answer is the feature's
  // value for that rule's key, or nullopt where it has none.
  const auto colourOf = [&](std::optional<std::string> highway, std::optional<std::string> natural) {
    return rules.colourFor([&](std::size_t rule) { return rules.rules()[rule].key == "highway" ? highway : natural; });
  };
  EXPECT_EQ(colourOf("motorway", std::nullopt), 4);
  EXPECT_EQ(colourOf("track", "coast:line"), 14);
  EXPECT_EQ(colourOf(std::nullopt, "coast:line"), 9);  // the value may hold a colon; the colour follows the last
  // A missing highway does not match the star, and coast is not the whole value coast:line, so the
  // default set above is used.
  EXPECT_EQ(colourOf(std::nullopt, "coast"), 7);
  for (const char* bad : {"highway", "highway=motorway", "=x:3", "highway=motorway:16", "a=b:-1", "a=b:3,"}) {
    EXPECT_THROW(ColourRules::Parse(bad), BadInput) << bad;
  }
}

TEST_F(GisImportTest, GeometriesBecomePolylinesAndNamedPointsLabels) {
  const fs::path input = write(
      "data.geojson",
      Collection({
          Feature(R"("highway":"primary")", R"({"type":"LineString","coordinates":[[-122.5,47.5],[-122,47.9]]})"),
          // Outer ring and hole, each a closed polyline.
          Feature(R"("natural":"water")",
                  R"({"type":"Polygon","coordinates":[[[-123,47],[-123,47.5],[-122.5,47.5],[-123,47]],)"
                  R"([[-122.9,47.2],[-122.8,47.3],[-122.9,47.3],[-122.9,47.2]]]})"),
          Feature(R"("highway":"track")",
                  R"({"type":"MultiLineString","coordinates":[[[-121,46],[-121.1,46.1]],[[-121.2,46],[-121.3,46]]]})"),
          Feature(R"("name":"Zürich","pop":70000)", R"({"type":"Point","coordinates":[-122.33,47.61]})"),
          Feature(R"("name":"TWIN","pop":12.5)", R"({"type":"MultiPoint","coordinates":[[-121,46.5],[-121.5,46.5]]})"),
          Feature(R"("pop":3)", R"({"type":"Point","coordinates":[-120,45]})"),
          // Both vertices round to one map position.
          Feature("", R"({"type":"LineString","coordinates":[[-120,45],[-120.000001,45]]})"),
          Feature(R"("name":"A NAME LONGER THAN THIRTY-TWO BYTES")",
                  R"({"type":"GeometryCollection","geometries":[{"type":"Point","coordinates":[-121,46]},)"
                  R"({"type":"LineString","coordinates":[[-121,46],[-120.5,45.5]]}]})"),
      }));
  ImportOptions options = optionsFor({input});
  options.colours = ColourRules::Parse("highway=primary:4,natural=*:9");
  options.valueField = "pop";
  options.mapName = "Test area";
  const ImportReport report = ImportGisMap(options);

  // The expected map is built record by record and compared as a whole, so the header fields and
  // the order of the records count as much as their contents.
  MapBuilder expected;
  expected.mapType("VECT").mapVersion("1.00").fileName("OUT.MAP").mapName("Test area").mapMaker("mapgen");
  // The corners come from what is in the map. The unnamed point and the collapsed line, both at
  // 120 W 45 N, must not widen them: if they did, east would be -120 and south 45.
  expected.edges(MapUnitsOfLongitude(-123), MapUnitsOfLongitude(-120.5), MapUnitsOfLatitude(47.9),
                 MapUnitsOfLatitude(45.5));
  // Polylines stand in the order of the features. highway=track matches no rule of this run and
  // gets 15, as does the line that has neither highway nor natural.
  expected.polyline(4, {At(-122.5, 47.5), At(-122, 47.9)})
      .polyline(9, {At(-123, 47), At(-123, 47.5), At(-122.5, 47.5), At(-123, 47)})
      .polyline(9, {At(-122.9, 47.2), At(-122.8, 47.3), At(-122.9, 47.3), At(-122.9, 47.2)})
      .polyline(15, {At(-121, 46), At(-121.1, 46.1)})
      .polyline(15, {At(-121.2, 46), At(-121.3, 46)})
      .polyline(15, {At(-121, 46), At(-120.5, 45.5)});
  const MapPoint zurich = At(-122.33, 47.61), twin1 = At(-121, 46.5), twin2 = At(-121.5, 46.5), named = At(-121, 46);
  // The value is capped, so 70000 becomes 65535; 12.5 rounds to 13, and a missing pop gives 0. The
  // ü of the UTF-8 input is the single byte 0x81 in the map, and the long name is cut to its first
  // 32 bytes.
  expected.label(zurich.x, zurich.y, 65535, "Z\x81rich")
      .label(twin1.x, twin1.y, 13, "TWIN")
      .label(twin2.x, twin2.y, 13, "TWIN")
      .label(named.x, named.y, 0, "A NAME LONGER THAN THIRTY-TWO BY");
  EXPECT_EQ(map(), expected.text());

  EXPECT_EQ(report.polylines, 6);
  // 2 for the road, 4 each for the ring and the hole, 2 for each track part and 2 for the
  // collection's line.
  EXPECT_EQ(report.pointRecords, 16);
  EXPECT_EQ(report.labels, 4);
  EXPECT_EQ(report.unnamedPoints, 1);
  EXPECT_EQ(report.degenerateLines, 1);
  EXPECT_EQ(report.textsCut, 1);
  EXPECT_EQ(report.valuesClamped, 1);
  EXPECT_EQ(report.bytes, expected.bytes().size());
  EXPECT_EQ(FileNamesIn(directory_.path()), (std::vector<std::string>{"OUT.MAP", "data.geojson"}));
}

TEST_F(GisImportTest, PositionsComeToWgs84FromTheLayersSystem) {
  // UTM zone 10 north: easting 500000 is 123 W; 45 N lies 4982950.40 m up.
  const fs::path input = write(
      "utm.geojson",
      Collection({Feature("", R"({"type":"LineString","coordinates":[[500000,4982950.40022655],[500000,5000000]]})")},
                 R"("crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::32610"}},)"));
  ImportGisMap(optionsFor({input}));
  const std::vector<PointRecord> points = PointsOf(map());
  ASSERT_EQ(points.size(), 2u);
  // Easting 500000 is the zone's central meridian, so both points keep longitude 123 W however far
  // north they lie. The second is farther north, and as y grows southwards its y must be the
  // smaller.
  EXPECT_EQ(points[0].x, MapUnitsOfLongitude(-123));
  EXPECT_EQ(points[0].y, MapUnitsOfLatitude(45));
  EXPECT_EQ(points[1].x, MapUnitsOfLongitude(-123));
  EXPECT_LT(points[1].y, points[0].y);
}

TEST_F(GisImportTest, TheBoxCutsLinesAtItsEdgesAndGivesTheCorners) {
  const fs::path input = write(
      "data.geojson",
      Collection({
          // Across the west edge, out through the north edge.
          Feature("", R"({"type":"LineString","coordinates":[[-124,47.5],[-122,47.5],[-122,49]]})"),
          // A polygon ring half in the box: its inside part as one line,
          // though the ring starts inside; no line along the box's edge.
          Feature("", R"({"type":"Polygon","coordinates":[[[-121,46],[-121,47],[-119,47],[-119,46],[-121,46]]]})"),
          Feature("", R"({"type":"LineString","coordinates":[[-110,40],[-111,41]]})"),
          Feature(R"("name":"IN")", R"({"type":"Point","coordinates":[-122,47]})"),
          Feature(R"("name":"OUT")", R"({"type":"Point","coordinates":[-118,47]})"),
      }));
  ImportOptions options = optionsFor({input});
  options.box = GeoBox{-123, 45, -120, 48};
  const ImportReport report = ImportGisMap(options);

  const std::vector<PointRecord> points = PointsOf(map());
  struct Expected {
    std::uint8_t code;
    MapPoint at;
  };
  // Code 255 opens a polyline and 15, the default colour, marks the points after it. The first
  // line enters at 123 W and leaves at 48 N. The ring enters on its last side at (-120, 46),
  // passes its own start at (-121, 46) and leaves at (-120, 47); if the parts before and after the
  // start were not joined, a second 255 would stand at (-121, 46). The line at 110 W gives
  // nothing.
  const std::vector<Expected> expected{
      {255, At(-123, 47.5)}, {15, At(-122, 47.5)}, {15, At(-122, 48)}, {255, At(-120, 46)},
      {15, At(-121, 46)},    {15, At(-121, 47)},   {15, At(-120, 47)},
  };
  ASSERT_EQ(points.size(), expected.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(points[i].code, expected[i].code) << i;
    EXPECT_EQ(points[i].x, expected[i].at.x) << i;
    EXPECT_EQ(points[i].y, expected[i].at.y) << i;
  }
  EXPECT_EQ(report.labels, 1);
  EXPECT_EQ(report.corners, (GeoBox{-123, 45, -120, 48}));
  const std::string bytes = map();
  const auto* header = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // The header holds west, east, north and south from byte 84 on, four bytes each. South shows
  // that the box decides: nothing drawn lies farther south than 46, yet 45 is stored.
  EXPECT_EQ(ReadBigEndian32(&header[84]), MapUnitsOfLongitude(-123));
  EXPECT_EQ(ReadBigEndian32(&header[88]), MapUnitsOfLongitude(-120));
  EXPECT_EQ(ReadBigEndian32(&header[92]), MapUnitsOfLatitude(48));
  EXPECT_EQ(ReadBigEndian32(&header[96]), MapUnitsOfLatitude(45));
}

// The two lines test one axis each. Counted at the full length of a degree, 0.0004 degrees of
// longitude would be about 44 m and survive a tolerance of 30 m, leaving 5 points instead of the 4
// end points.
TEST_F(GisImportTest, SimplifyingDropsOnlyWhatLiesWithinTheTolerance) {
  // A vertex 0.0002 degrees (22 m) off a straight line at 60 N, where a
  // degree of longitude is half a degree of latitude long.
  const fs::path input =
      write("wiggle.geojson",
            Collection({Feature("", R"({"type":"LineString","coordinates":[[10,60],[10.5,60.0002],[11,60]]})"),
                        Feature("", R"({"type":"LineString","coordinates":[[10,61],[10.0004,61.5],[10,62]]})")}));
  const auto pointsAt = [&](double metres) {
    ImportOptions options = optionsFor({input});
    options.simplifyMetres = metres;
    return ImportGisMap(options).pointRecords;
  };
  EXPECT_EQ(pointsAt(0), 6);
  EXPECT_EQ(pointsAt(15), 6);
  // The second line's vertex is 0.0004 degrees of longitude off, about
  // 21 m at 61 N: kept at 15 m, gone at 30 m with the first's.
  EXPECT_EQ(pointsAt(30), 4);
}

TEST_F(GisImportTest, ShortLabelsAreCutToElevenCharacters) {
  const fs::path input =
      write("places.geojson",
            Collection({Feature(R"("town":"PORT ANGELES")", R"({"type":"Point","coordinates":[-123.4,48.1]})"),
                        Feature(R"("town":"SEQUIM")", R"({"type":"Point","coordinates":[-123.1,48.08]})")}));
  ImportOptions options = optionsFor({input});
  options.labels = LabelKind::kShort;
  options.labelField = "town";
  const ImportReport report = ImportGisMap(options);
  EXPECT_EQ(report.shortLabels, 2);
  EXPECT_EQ(report.labels, 0);
  // PORT ANGELES has 12 characters and loses its S; SEQUIM fits.
  EXPECT_EQ(report.textsCut, 1);
  const std::string bytes = map();
  // A header of 256 bytes and two records of 44; with no points in the map, the first label starts
  // right after the header.
  ASSERT_EQ(bytes.size(), 256u + 2 * 44);
  const ShortLabelRecord first = DecodeShortLabelRecord(reinterpret_cast<const std::uint8_t*>(&bytes[256]));
  EXPECT_EQ(std::string(first.name.begin(), first.name.end()), "PORT ANGELE");
  EXPECT_EQ(first.x, MapUnitsOfLongitude(-123.4));
}

TEST_F(GisImportTest, TagsOfOpenStreetMapsOtherTagsColourLines) {
  // natural is no field of its own here but a pair inside the text of other_tags; the backslashes
  // are JSON's escapes for the inner quotes. The rule must find the pair there, and the run must
  // not be refused for want of a natural field.
  const fs::path input =
      write("osm.geojson", Collection({Feature(R"("other_tags":"\"natural\"=>\"coastline\",\"source\"=>\"survey\"")",
                                               R"({"type":"LineString","coordinates":[[-124,48],[-124.1,48.1]]})"),
                                       Feature(R"("other_tags":"\"natural\"=>\"wood\"")",
                                               R"({"type":"LineString","coordinates":[[-124,48],[-124.1,48.1]]})")}));
  ImportOptions options = optionsFor({input});
  options.colours = ColourRules::Parse("natural=coastline:9");
  ImportGisMap(options);
  const std::vector<PointRecord> points = PointsOf(map());
  ASSERT_EQ(points.size(), 4u);
  // Points 0 and 2 open the two lines and carry 255, so the colour is read from the second point
  // of each.
  EXPECT_EQ(points[1].code, 9);
  EXPECT_EQ(points[3].code, ColourRules::kDefaultColour);
}

TEST_F(GisImportTest, GeometriesWithNoMapFormAreCountedAndLeftOut) {
  const fs::path input = write("shapes.csv",
                               "WKT,name\n"
                               "\"TIN (((0 0,0 1,1 0,0 0)))\",a\n"
                               "\"POLYHEDRALSURFACE (((0 0,0 1,1 1,0 0)))\",b\n"
                               "\"CIRCULARSTRING (0 0,1 1,2 0)\",c\n");
  const ImportReport report = ImportGisMap(optionsFor({input}));
  EXPECT_EQ(report.skippedGeometries, (std::map<std::string, std::int64_t>{{"TIN", 1}, {"PolyhedralSurface", 1}}));
  EXPECT_EQ(report.polylines, 1);  // the arc, as a line string
  // The arc is given by 3 positions; more than 3 points show that it is followed as a curve and
  // not joined up straight.
  EXPECT_GT(report.pointRecords, 3);
}

TEST_F(GisImportTest, TellsWhatTheTilesLeaveOut) {
  // From 50 N, five bands reach 45 N; the line runs on to 40 N.
  const fs::path input = write(
      "long.geojson", Collection({Feature("", R"({"type":"LineString","coordinates":[[-100,50],[-100,45],[-100,40]]})"),
                                  Feature(R"("name":"FAR")", R"({"type":"Point","coordinates":[-100,41]})")}));
  const ImportReport report = ImportGisMap(optionsFor({input}));
  ASSERT_TRUE(report.coverageKnown);
  EXPECT_EQ(report.coverage.tiles, 15);
  // The vertex at 45 N lies on the south edge of the tiles and still counts as covered; the one at
  // 40 N is outside, as is the label at 41 N.
  EXPECT_EQ(report.coverage.pointsOutside(), 1);
  EXPECT_EQ(report.coverage.labelsOutside(), 1);
  EXPECT_DOUBLE_EQ(report.coverage.covered.north, 50);
  EXPECT_DOUBLE_EQ(report.coverage.covered.south, 45);
  EXPECT_DOUBLE_EQ(report.coverage.covered.west, -100);
  // Three columns of the south band (at 45 N) are 3 x 1.88561690 degrees.
  EXPECT_NEAR(report.coverage.covered.east, -100 + 3 * 1.88561690, 1e-4);
}

TEST_F(GisImportTest, BadInputIsNamedAndNothingIsWritten) {
  const fs::path good =
      write("good.geojson", Collection({Feature(R"("name":"X")", R"({"type":"Point","coordinates":[-122,47]})")}));
  const fs::path text = write("notes.txt", "these are not map data\n");
  const fs::path offEarth =
      write("far.geojson", Collection({Feature("", R"({"type":"LineString","coordinates":[[-122,47],[-121,46]]})"),
                                       Feature("", R"({"type":"LineString","coordinates":[[170,47],[190,46]]})")}));
  const fs::path missing = directory_.path() / "missing.geojson";
  struct Case {
    std::vector<fs::path> inputs;
    std::string option;
    std::string fragment;
  };
  // Where two inputs are given the good one comes first, so a valid file does not save the run. A
  // GeoJSON layer without a name of its own is called after its file, hence good and far; features
  // are counted from 0, so feature 1 is the second.
  const std::vector<Case> cases{
      {{good, text}, "", "notes.txt: GDAL cannot open it"},
      {{missing}, "", "missing.geojson: GDAL cannot open it"},
      {{good}, "layer", "no layer \"roads\" in " + good.string() + " (its layers: good)"},
      {{good}, "label", "--label-field: no field \"town\""},
      {{good}, "value", "--value-field: no field \"population\""},
      {{good}, "colour", "--colour: no field \"highway\""},
      {{good, offEarth}, "", "far.geojson: layer \"far\", feature 1: longitude 190 lies off the earth"},
  };
  for (const Case& c : cases) {
    // Written afresh for each case, so that a case is judged on what it does itself to an existing
    // map.
    WriteText(output_, "old map");
    ImportOptions options = optionsFor(c.inputs);
    if (c.option == "layer") options.layers = {"roads"};
    if (c.option == "label") options.labelField = "town";
    if (c.option == "value") options.valueField = "population";
    if (c.option == "colour") options.colours = ColourRules::Parse("highway=*:3");
    // The message has to name the file or option at fault, so the exception is caught and read;
    // EXPECT_THROW would check its type alone.
    try {
      ImportGisMap(options);
      ADD_FAILURE() << "no failure for " << c.fragment;
    } catch (const BadInput& error) {
      EXPECT_NE(error.message().find(c.fragment), std::string::npos) << error.message();
    }
    EXPECT_EQ(map(), "old map") << c.fragment;
    EXPECT_EQ(FileNamesIn(directory_.path()),
              (std::vector<std::string>{"OUT.MAP", "far.geojson", "good.geojson", "notes.txt"}))
        << c.fragment;
  }
}

// --config holds for the import only: what was set before comes back.
TEST_F(GisImportTest, ConfigurationOptionsHoldForTheImportOnly) {
  const fs::path input =
      write("roads.geojson", Collection({Feature("", R"({"type":"LineString","coordinates":[[-122,47],[-121,46]]})")}));
  // Two starting states are tested: this option has a value, which must come back as 300, and
  // MAP2DMF_TEST_OPTION is unset, which must come back as unset and not as an empty text.
  CPLSetThreadLocalConfigOption("OGR_GEOJSON_MAX_OBJ_SIZE", "300");
  ImportOptions options = optionsFor({input});
  options.gdalConfig = {{"OGR_GEOJSON_MAX_OBJ_SIZE", "0"}, {"MAP2DMF_TEST_OPTION", "x"}};
  ImportGisMap(options);
  EXPECT_STREQ(CPLGetThreadLocalConfigOption("OGR_GEOJSON_MAX_OBJ_SIZE", nullptr), "300");
  EXPECT_EQ(CPLGetThreadLocalConfigOption("MAP2DMF_TEST_OPTION", nullptr), nullptr);
  // The setting belongs to the thread and would outlast this test, so it is cleared for those that
  // follow.
  CPLSetThreadLocalConfigOption("OGR_GEOJSON_MAX_OBJ_SIZE", nullptr);

  EXPECT_EQ(ParseOpenOption("USE_CUSTOM_INDEXING=NO"), (GdalOption{"USE_CUSTOM_INDEXING", "NO"}));
  EXPECT_EQ(ParseOpenOption("A=b=c"), (GdalOption{"A", "b=c"}));
  for (const char* bad : {"A", "=b", ""}) EXPECT_THROW(ParseOpenOption(bad), BadInput) << bad;
  // This option tells GDAL where to load driver code from, so it is refused although its key and
  // value are well formed.
  EXPECT_THROW(CheckedConfigOption("GDAL_DRIVER_PATH", "/tmp"), BadInput);
  EXPECT_THROW(CheckedConfigOption("", "x"), BadInput);
}

// A stop during an import (the break key) leaves the old map and no files
// of the writer's behind.
TEST_F(GisImportTest, TheBreakKeyLeavesTheOldMapAsItWas) {
  const fs::path input =
      write("roads.geojson", Collection({Feature("", R"({"type":"LineString","coordinates":[[-122,47],[-121,46]]})")}));
  WriteText(output_, "old map");
  StopSource stop;
  // Requested before the import starts, so the outcome does not hang on timing.
  stop.requestStop();
  EXPECT_THROW(ImportGisMap(optionsFor({input}), stop.token()), Interrupted);
  EXPECT_EQ(map(), "old map");
  EXPECT_EQ(FileNamesIn(directory_.path()), (std::vector<std::string>{"OUT.MAP", "roads.geojson"}));
}

}  // namespace
}  // namespace map2dmf
