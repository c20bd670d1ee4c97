// The GeoJSON copy of a tile is written through the program's file system:
// its name, its bytes and its failures are the file system's, as for the
// tile's own file.
#include "gis/tile_geojson_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "common/failure.h"
#include "common/grid_units.h"
#include "platform/memory_file_system.h"

namespace map2dmf {
namespace {

Tile ExampleTile() {
  Tile tile;
  tile.northLat = 48.0f;
  tile.westLon = 123.0f;
  tile.fileName = "SOUNDab.dmf";
  return tile;
}

void WriteVectors(TileGeoJsonWriter& writer, int count) {
  for (int i = 0; i < count; ++i) {
    writer.beginVector(9, static_cast<std::int16_t>(i + 1));
    writer.writePoint(1, 1);
    writer.writePoint(kPlotUnitsPerDegree, kPlotUnitsPerDegree / 2);
  }
  writer.endVectors();
  std::array<std::uint8_t, 11> name{};
  name.fill(' ');
  name[0] = 'X';
  writer.writeShortLabel(47.5f, 122.5f, name);
}

TEST(TileGeoJsonWriter, WritesTheFileUnderItsUpperCasedNameThroughTheFileSystem) {
  MemoryFileSystem files;
  TileGeoJsonWriter writer(ExampleTile(), files, "SOUNDab.geojson");
  WriteVectors(writer, 2);
  writer.close();

  ASSERT_TRUE(files.exists("SOUNDAB.GEOJSON"));
  EXPECT_EQ(files.openFileCount(), 0);
  const std::string text = files.contents("SOUNDAB.GEOJSON");
  EXPECT_NE(text.find("\"type\": \"FeatureCollection\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"name\": \"SOUNDab\""), std::string::npos) << text;
  EXPECT_NE(text.find("[ [ -122.9992857, 47.9992857 ], [ -122.0, 47.5 ] ]"), std::string::npos) << text;
  EXPECT_NE(text.find("\"text\": \"X\""), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');
}

// A full disk is reported as the file system reports it, wherever GDAL
// meets it: while it writes features, or as it writes the rest out at close.
TEST(TileGeoJsonWriter, AFullDiskIsTheFileSystemsFailure) {
  for (const int vectors : {1, 2000}) {
    MemoryFileSystem files;
    files.failWritesAfter(300);
    try {
      TileGeoJsonWriter writer(ExampleTile(), files, "SOUNDab.geojson");
      WriteVectors(writer, vectors);
      writer.close();
      ADD_FAILURE() << vectors << " vectors: no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), "Disk full") << vectors << " vectors";
    }
    EXPECT_EQ(files.contents("SOUNDAB.GEOJSON").size(), 300u) << vectors << " vectors";
    EXPECT_EQ(files.openFileCount(), 0);
  }
}

TEST(TileGeoJsonWriter, ANameThatCannotBeCreatedFailsAtOnce) {
  MemoryFileSystem files;
  files.failCreate("SOUNDAB.GEOJSON", "Permission denied");
  try {
    TileGeoJsonWriter writer(ExampleTile(), files, "SOUNDab.geojson");
    ADD_FAILURE() << "created";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "Permission denied");
  }
}

}  // namespace
}  // namespace map2dmf
