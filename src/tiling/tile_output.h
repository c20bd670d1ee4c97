#pragma once
// Where the passes of a tile put what they keep: the vector blocks, the
// end of the vector section, and the label lines, in the order the passes
// meet the records. The DOS map file is one such output; the passes know
// nothing of files or templates.

#include <array>
#include <cstdint>

namespace map2dmf {

class TileOutput {
 public:
  virtual ~TileOutput() = default;

  // A vector's marker and header: its colour and number.
  virtual void beginVector(std::int16_t colour, std::int16_t vectorNumber) = 0;
  // One point of the current vector, in plot units.
  virtual void writePoint(std::int16_t px, std::int16_t py) = 0;
  virtual void endVectors() = 0;
  virtual void writeLabel(float latitude, float longitude, float value, const std::array<std::uint8_t, 32>& text) = 0;
  virtual void writeShortLabel(float latitude, float longitude, const std::array<std::uint8_t, 11>& name) = 0;
};

}  // namespace map2dmf
