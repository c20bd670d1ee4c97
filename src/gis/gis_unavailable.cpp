// A build without GDAL: the rest of the program is whole, and the export
// says that this build cannot do it (the import says so in gis_plugin.cpp).
#ifndef MAP2DMF_HAVE_GDAL

#include <string>

#include "common/failure.h"
#include "gis/pc_characters.h"
#include "gis/tile_geojson_writer.h"

namespace map2dmf {
namespace {

[[noreturn]] void FailUnavailable(const char* what) {
  throw Failure(std::string(what) + " is not available: this build of map2dmf has no GDAL");
}

}  // namespace

std::string ToPcCharacters(std::string_view utf8) { return std::string(utf8); }
std::string FromPcCharacters(std::string_view bytes) { return std::string(bytes.substr(0, bytes.find('\0'))); }

struct TileGeoJsonWriter::Dataset {};
TileGeoJsonWriter::TileGeoJsonWriter(const Tile&, FileSystem&, const std::string&) {
  FailUnavailable("exporting tiles as GeoJSON");
}
TileGeoJsonWriter::~TileGeoJsonWriter() = default;
void TileGeoJsonWriter::beginVector(std::int16_t, std::int16_t) {}
void TileGeoJsonWriter::writePoint(std::int16_t, std::int16_t) {}
void TileGeoJsonWriter::endVectors() {}
void TileGeoJsonWriter::writeLabel(float, float, float, const std::array<std::uint8_t, 32>&) {}
void TileGeoJsonWriter::writeShortLabel(float, float, const std::array<std::uint8_t, 11>&) {}
void TileGeoJsonWriter::close() {}

}  // namespace map2dmf

#endif
