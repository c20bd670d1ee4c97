#pragma once
// One tile's DOS map file as a GeoJSON file, for checking the conversion in
// a GIS beside the map's source data: every vector a line string (a point
// when it holds one point) with its colour and vector number, every label a
// point with its text and value. Positions are WGS 84 longitude (east
// positive) and latitude, worked out as the DOS program reads the tile:
// from the north-west corner as its header writes it, kPlotUnitsPerDegree
// plot units per degree, px eastward and py southward; labels at the
// degrees their lines write. Texts are turned from the PC character set
// into UTF-8.
//
// It takes the tile's output as the passes write it, so that it can stand
// beside the DOS map file as a second TileOutput. GDAL formats the file,
// but its bytes go through the program's file system like every file the
// program writes: created under the upper-cased name, replacing the name
// and never what a link there leads to, held against other runs, its
// failures ("Disk full", ...) the file system's own.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "tiling/tile_grid.h"
#include "tiling/tile_output.h"

namespace map2dmf {

class TileGeoJsonWriter final : public TileOutput {
 public:
  // Creates the file through files; Failure when it cannot be created, or
  // the build has no GDAL.
  TileGeoJsonWriter(const Tile& tile, FileSystem& files, const std::string& name);
  // Without close, the file keeps what was written, as an output file does.
  ~TileGeoJsonWriter() override;
  TileGeoJsonWriter(const TileGeoJsonWriter&) = delete;
  TileGeoJsonWriter& operator=(const TileGeoJsonWriter&) = delete;

  void beginVector(std::int16_t colour, std::int16_t vectorNumber) override;
  void writePoint(std::int16_t px, std::int16_t py) override;
  void endVectors() override;
  void writeLabel(float latitude, float longitude, float value, const std::array<std::uint8_t, 32>& text) override;
  void writeShortLabel(float latitude, float longitude, const std::array<std::uint8_t, 11>& name) override;

  // Writes what is pending and closes the file.
  void close();

 private:
  struct Dataset;
  std::unique_ptr<Dataset> dataset_;
};

}  // namespace map2dmf
