// The GeoJSON copy of a tile is written through the program's file system:
// its name, its bytes and its failures are the file system's, as for the
// tile's own file.
#include "gis/tile_geojson_writer.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

std::array<std::uint8_t, 11> ShortLabelText(std::string_view bytes) {
  std::array<std::uint8_t, 11> text{};
  text.fill(' ');
  std::memcpy(text.data(), bytes.data(), bytes.size());
  return text;
}

// A label's PC bytes come out as a JSON string of UTF-8: up to a zero
// byte, without the padding blanks, the escapes JSON needs and no others.
TEST(TileGeoJsonWriter, LabelTextsAreJsonStringsOfUtf8) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases{
      {"PORT", R"("PORT")"},
      {"  Q  ", R"("  Q")"},
      {"", R"("")"},
      {std::string_view("AB\0CD", 5), R"("AB")"},
      {"A\"B\\C/D", R"("A\"B\\C/D")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"\x01\x0b\x1b\x1f", R"("\u0001\u000b\u001b\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"\x80\x9b\xe1\xea", "\"\u00c7\u00a2\u00df\u03a9\""},
      {"\xb3\xdb\xfb", "\"\u2502\u2588\u221a\""},
      {"X\xff", "\"X\u00a0\""},
  };
  for (const auto& [bytes, json] : cases) {
    MemoryFileSystem files;
    TileGeoJsonWriter writer(ExampleTile(), files, "SOUNDab.geojson");
    writer.writeShortLabel(47.5f, 122.5f, ShortLabelText(bytes));
    writer.close();
    const std::string text = files.contents("SOUNDAB.GEOJSON");
    const std::string expected = "\"text\": " + std::string(json) + " },";
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " not in\n" << text;
  }
}

struct ReadBack {
  std::vector<std::string> kinds;
  std::vector<std::string> texts;
  std::vector<int> pointCounts;  // of the geometries
};

ReadBack ReadWithGdal(const std::string& contents) {
  GDALAllRegister();
  const std::string path = "/vsimem/tile_geojson_writer_test.geojson";
  VSILFILE* file = VSIFileFromMemBuffer(path.c_str(), reinterpret_cast<GByte*>(const_cast<char*>(contents.data())),
                                        contents.size(), FALSE);
  VSIFCloseL(file);
  ReadBack read;
  {
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR));
    EXPECT_TRUE(dataset) << contents;
    if (dataset) {
      OGRLayer* layer = dataset->GetLayer(0);
      for (const OGRFeatureUniquePtr& feature : *layer) {
        read.kinds.emplace_back(feature->GetFieldAsString("kind"));
        read.texts.emplace_back(feature->GetFieldAsString("text"));
        const OGRGeometry* geometry = feature->GetGeometryRef();
        const OGRwkbGeometryType type = wkbFlatten(geometry->getGeometryType());
        read.pointCounts.push_back(type == wkbPoint ? 1 : geometry->toLineString()->getNumPoints());
      }
    }
  }
  VSIUnlink(path.c_str());
  return read;
}

// GDAL reads the file back whole: vectors of no point, one point and more
// points than one piece of the file holds, and a label of every PC byte
// with the text that GDAL's own recoding of the PC character set gives.
TEST(TileGeoJsonWriter, GdalReadsBackEveryVectorAndEveryPcCharacter) {
  MemoryFileSystem files;
  TileGeoJsonWriter writer(ExampleTile(), files, "SOUNDab.geojson");
  const std::vector<int> pointCounts{0, 1, 2, 20000};
  for (const int count : pointCounts) {
    writer.beginVector(3, 1);
    for (int i = 0; i < count; ++i) {
      writer.writePoint(static_cast<std::int16_t>(i % kPlotUnitsPerDegree),
                        static_cast<std::int16_t>(i % (kPlotUnitsPerDegree / 2)));
    }
  }
  writer.endVectors();
  std::vector<std::string> expectedTexts;
  for (int byte = 1; byte < 256; ++byte) {
    const std::string bytes{'<', static_cast<char>(byte), '>'};
    writer.writeShortLabel(47.5f, 122.5f, ShortLabelText(bytes));
    char* recoded = CPLRecode(bytes.c_str(), "CP437", CPL_ENC_UTF8);
    expectedTexts.emplace_back(recoded);
    CPLFree(recoded);
  }
  writer.close();

  const ReadBack read = ReadWithGdal(files.contents("SOUNDAB.GEOJSON"));
  ASSERT_EQ(read.kinds.size(), pointCounts.size() + expectedTexts.size());
  for (std::size_t i = 0; i < pointCounts.size(); ++i) {
    EXPECT_EQ(read.kinds[i], "vector");
    EXPECT_EQ(read.pointCounts[i], pointCounts[i]) << "vector " << i;
  }
  for (std::size_t i = 0; i < expectedTexts.size(); ++i) {
    EXPECT_EQ(read.kinds[pointCounts.size() + i], "short label");
    EXPECT_EQ(read.texts[pointCounts.size() + i], expectedTexts[i]) << "byte " << i + 1;
  }
}

// A tile whose conversion fails leaves a file that ends as a GeoJSON file
// does, with the features written before the failure and not the vector
// then in hand.
TEST(TileGeoJsonWriter, WithoutCloseTheFileIsEndedWithoutTheVectorInHand) {
  MemoryFileSystem files;
  {
    TileGeoJsonWriter writer(ExampleTile(), files, "SOUNDab.geojson");
    writer.writeShortLabel(47.5f, 122.5f, ShortLabelText("KEPT"));
    writer.beginVector(9, 1);
    writer.writePoint(1, 1);
    writer.writePoint(2, 2);
  }
  const std::string text = files.contents("SOUNDAB.GEOJSON");
  EXPECT_TRUE(text.ends_with(
      "\"text\": \"KEPT\" }, \"geometry\": { \"type\": \"Point\", \"coordinates\": [ -122.5, 47.5 ] } }\n]\n}\n"))
      << text;
  EXPECT_EQ(ReadWithGdal(text).kinds, std::vector<std::string>{"short label"});
  EXPECT_EQ(files.openFileCount(), 0);
}

}  // namespace
}  // namespace map2dmf
