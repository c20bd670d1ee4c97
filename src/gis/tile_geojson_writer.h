#pragma once
// One tile's DOS map file as a GeoJSON file, for checking the conversion in
// a GIS beside the map's source data: every vector a line string (a point
// when it holds one point) with its colour and vector number, every label a
// point with its text and value. Positions are WGS 84 longitude (east
// positive) and latitude, worked out as the DOS program reads the tile:
// from the north-west corner as its header writes it, 1400 plot units per
// degree, px eastward and py southward; labels at the degrees their lines
// write. Texts are turned from the PC character set into UTF-8.
//
// It takes the tile's output as the passes write it, so that it can stand
// beside the DOS map file as a second TileOutput. The file is written
// through GDAL under a temporary name and takes its own at close.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "tiling/tile_grid.h"
#include "tiling/tile_output.h"

namespace map2dmf {

class TileGeoJsonWriter final : public TileOutput {
 public:
  // Failure when the file cannot be created, or the build has no GDAL.
  TileGeoJsonWriter(const Tile& tile, std::string path);
  // Without close, the temporary file is removed.
  ~TileGeoJsonWriter() override;
  TileGeoJsonWriter(const TileGeoJsonWriter&) = delete;
  TileGeoJsonWriter& operator=(const TileGeoJsonWriter&) = delete;

  void beginVector(std::int16_t colour, std::int16_t vectorNumber) override;
  void writePoint(std::int16_t px, std::int16_t py) override;
  void endVectors() override;
  void writeLabel(float latitude, float longitude, float value, const std::array<std::uint8_t, 32>& text) override;
  void writeShortLabel(float latitude, float longitude, const std::array<std::uint8_t, 11>& name) override;

  // Writes what is pending and gives the file its name.
  void close();

 private:
  struct Dataset;
  std::unique_ptr<Dataset> dataset_;
};

}  // namespace map2dmf
