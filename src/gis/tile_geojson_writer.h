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
// beside the DOS map file as a second TileOutput. The writer formats the
// file itself, the same bytes on every host, and hands it on in pieces, a
// vector of any length included. It goes through the program's file
// system like every file the program writes: created under the
// upper-cased name, replacing the name and never what a link there leads
// to, held against other runs, its failures ("Disk full", ...) the file
// system's own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "tiling/tile_grid.h"
#include "tiling/tile_output.h"

namespace map2dmf {

class TileGeoJsonWriter final : public TileOutput {
 public:
  // Creates the file through files and writes its head; Failure when it
  // cannot be created.
  TileGeoJsonWriter(const Tile& tile, FileSystem& files, const std::string& name);
  // Without close, the file keeps the features written and is ended, the
  // vector in hand left out; failures then go unreported.
  ~TileGeoJsonWriter() override;
  TileGeoJsonWriter(const TileGeoJsonWriter&) = delete;
  TileGeoJsonWriter& operator=(const TileGeoJsonWriter&) = delete;

  void beginVector(std::int16_t colour, std::int16_t vectorNumber) override;
  void writePoint(std::int16_t px, std::int16_t py) override;
  void endVectors() override;
  void writeLabel(float latitude, float longitude, float value, const std::array<std::uint8_t, 32>& text) override;
  void writeShortLabel(float latitude, float longitude, const std::array<std::uint8_t, 11>& name) override;

  // Writes what is pending, ends the file and closes it.
  void close();

 private:
  void beginFeature();
  void beginVectorFeature(std::string_view geometry);
  void endVector();
  void writeLabelFeature(const char* kind, float latitude, float longitude, std::string_view text, const int* value);
  void writeOutIfLarge();

  std::unique_ptr<OutputFile> file_;
  double north_ = 0;
  double west_ = 0;  // east positive
  bool anyFeature_ = false;
  bool inVector_ = false;
  std::int16_t colour_ = 0;
  std::int16_t vectorNumber_ = 0;
  std::uint64_t points_ = 0;     // of the vector in hand
  std::size_t vectorStart_ = 0;  // where its text begins in pending_
  bool vectorOut_ = false;       // some of its text has gone to the file
  double firstX_ = 0;
  double firstY_ = 0;
  std::string pending_;  // formatted, not yet handed to the file
};

}  // namespace map2dmf
