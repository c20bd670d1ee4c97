#include "gis/tile_geojson_writer.h"

#ifdef MAP2DMF_HAVE_GDAL

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "common/failure.h"
#include "common/grid_units.h"
#include "gis/gdal_output_path.h"
#include "gis/gdal_session.h"
#include "gis/pc_characters.h"
#include "output/number_format.h"
#include "platform/dos_names.h"

namespace map2dmf {
namespace {

// A number as the DOS map file's template writes it, read back: what the
// DOS program takes from the file. The overflow marker is passed over.
double AsWritten(std::string_view templateText, float value) {
  const std::string text = UsingTemplate(templateText).apply({value});
  const std::size_t start = text.find_first_not_of(" %");
  return start == std::string::npos ? 0.0 : std::strtod(text.c_str() + start, nullptr);
}

std::string TextOf(const std::uint8_t* bytes, std::size_t size) {
  std::string text = FromPcCharacters(std::string_view(reinterpret_cast<const char*>(bytes), size));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

struct TileGeoJsonWriter::Dataset {
  GdalSession session;
  std::string fileName;
  std::unique_ptr<OutputFile> file;
  std::optional<GdalOutputPath> path;
  GDALDatasetUniquePtr dataset;
  OGRLayer* layer = nullptr;
  double north = 0;
  double west = 0;  // east positive
  bool inVector = false;
  int colour = 0;
  int vectorNumber = 0;
  OGRLineString points;

  // A failure of the file system's is reported as it is; one of GDAL's
  // with its reason.
  [[noreturn]] void fail(const std::string& doing) const {
    path->rethrowWriteFailure();
    throw Failure("cannot " + doing + " " + fileName + ": " + GdalSession::LastError());
  }

  void addField(const char* name, OGRFieldType type) {
    OGRFieldDefn field(name, type);
    if (layer->CreateField(&field) != OGRERR_NONE) fail("write");
  }

  OGRFeatureUniquePtr feature(const char* kind) const {
    OGRFeatureUniquePtr made(OGRFeature::CreateFeature(layer->GetLayerDefn()));
    made->SetField("kind", kind);
    return made;
  }

  void write(OGRFeature& made) {
    if (layer->CreateFeature(&made) != OGRERR_NONE) fail("write");
  }

  void endVector() {
    if (!inVector) return;
    inVector = false;
    OGRFeatureUniquePtr made = feature("vector");
    made->SetField("colour", colour);
    made->SetField("vector", vectorNumber);
    if (points.getNumPoints() == 1) {
      OGRPoint point(points.getX(0), points.getY(0));
      made->SetGeometry(&point);
    } else {
      made->SetGeometry(&points);
    }
    write(*made);
    points.empty();
  }

  void label(const char* kind, float latitude, float longitude, const std::string& text, const int* value) {
    endVector();
    OGRFeatureUniquePtr made = feature(kind);
    made->SetField("text", text.c_str());
    if (value) made->SetField("value", *value);
    OGRPoint point(-AsWritten("####.##", longitude), AsWritten("###.##", latitude));
    made->SetGeometry(&point);
    write(*made);
  }
};

TileGeoJsonWriter::TileGeoJsonWriter(const Tile& tile, FileSystem& files, const std::string& name)
    : dataset_(std::make_unique<Dataset>()) {
  Dataset& d = *dataset_;
  d.fileName = UpperCase(name);
  d.north = AsWritten("###.####", tile.northLat);
  d.west = -AsWritten("####.####", tile.westLon);
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GeoJSON");
  if (!driver) throw Failure("GDAL has no GeoJSON driver");
  d.file = files.createFile(name);
  d.path.emplace(*d.file, ".geojson");
  CPLErrorReset();
  d.dataset.reset(driver->Create(d.path->path().c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!d.dataset) d.fail("create");
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  const char* layerOptions[] = {"COORDINATE_PRECISION=7", nullptr};
  const std::string layerName = tile.fileName.substr(0, tile.fileName.find('.'));
  d.layer = d.dataset->CreateLayer(layerName.c_str(), &wgs84, wkbUnknown, const_cast<char**>(layerOptions));
  if (!d.layer) d.fail("create");
  d.addField("kind", OFTString);
  d.addField("colour", OFTInteger);
  d.addField("vector", OFTInteger);
  d.addField("text", OFTString);
  d.addField("value", OFTInteger);
}

// GDAL finishes what it has in hand into the file, which keeps it.
TileGeoJsonWriter::~TileGeoJsonWriter() = default;

void TileGeoJsonWriter::beginVector(std::int16_t colour, std::int16_t vectorNumber) {
  dataset_->endVector();
  dataset_->inVector = true;
  dataset_->colour = colour;
  dataset_->vectorNumber = vectorNumber;
}

void TileGeoJsonWriter::writePoint(std::int16_t px, std::int16_t py) {
  Dataset& d = *dataset_;
  d.points.addPoint(d.west + px / kPlotUnitsPerDegreeAsDouble, d.north - py / kPlotUnitsPerDegreeAsDouble);
}

void TileGeoJsonWriter::endVectors() { dataset_->endVector(); }

void TileGeoJsonWriter::writeLabel(float latitude, float longitude, float value,
                                   const std::array<std::uint8_t, 32>& text) {
  const int written = static_cast<int>(AsWritten("####", value));
  dataset_->label("label", latitude, longitude, TextOf(text.data(), text.size()), &written);
}

void TileGeoJsonWriter::writeShortLabel(float latitude, float longitude, const std::array<std::uint8_t, 11>& name) {
  dataset_->label("short label", latitude, longitude, TextOf(name.data(), name.size()), nullptr);
}

void TileGeoJsonWriter::close() {
  Dataset& d = *dataset_;
  d.endVector();
  CPLErrorReset();
  d.dataset.reset();  // GDAL writes the file out as it closes it
  if (CPLGetLastErrorType() == CE_Failure) d.fail("write");
  d.path->rethrowWriteFailure();
  d.file->close();
  dataset_.reset();
}

}  // namespace map2dmf

#endif
