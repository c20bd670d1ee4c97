#pragma once
// A tile's passes written into its DOS map file, and the tile's values as
// the DOS map file's header block and the processing log's line take them.

#include <array>
#include <cstdint>

#include "output/dmf_writer.h"
#include "output/processing_log.h"
#include "tiling/tile_grid.h"
#include "tiling/tile_output.h"

namespace map2dmf {

class DmfTileOutput final : public TileOutput {
 public:
  explicit DmfTileOutput(DmfWriter& writer) : writer_(writer) {}

  void beginVector(std::int16_t colour, std::int16_t vectorNumber) override {
    writer_.beginVector(colour, vectorNumber);
  }
  void writePoint(std::int16_t px, std::int16_t py) override { writer_.writePoint(px, py); }
  void endVectors() override { writer_.endVectors(); }
  void writeLabel(float latitude, float longitude, float value, const std::array<std::uint8_t, 32>& text) override {
    writer_.writeLabel(latitude, longitude, value, text);
  }
  void writeShortLabel(float latitude, float longitude, const std::array<std::uint8_t, 11>& name) override {
    writer_.writeShortLabel(latitude, longitude, name);
  }

 private:
  DmfWriter& writer_;
};

DmfHeader DmfHeaderOf(const Tile& tile);

// The tile's line of the log; the file name is the tile's own.
TileLogLine TileLogLineOf(const Tile& tile, std::int32_t pointsWritten, std::int32_t labelsWritten);

}  // namespace map2dmf
