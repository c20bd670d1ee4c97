#pragma once
// A tile output that keeps the passes' calls as short texts, in order: the
// passes' side of a tile's file. How the calls become lines is the writer's
// concern, tested with it. Labels keep their numbers exactly (the shortest
// text that reads back as the same float), so that a label is expected at
// the place its record names (LabelAt).

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "source/source_records.h"
#include "tiling/tile_output.h"

namespace map2dmf {

inline std::string ExactText(float value) {
  std::array<char, 32> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
  return {text.data(), end};
}

inline std::string VectorCall(int colour, int vectorNumber) {
  return "vector " + std::to_string(colour) + " " + std::to_string(vectorNumber);
}
inline std::string PointCall(int px, int py) { return std::to_string(px) + "," + std::to_string(py); }
inline const std::string kEndOfVectors = "end of vectors";
inline std::string LabelCall(float latitude, float longitude, float value, std::string_view text) {
  return "label " + ExactText(latitude) + " " + ExactText(longitude) + " " + ExactText(value) + " " + std::string(text);
}
inline std::string ShortLabelCall(float latitude, float longitude, std::string_view name) {
  return "short label " + ExactText(latitude) + " " + ExactText(longitude) + " " + std::string(name);
}
// A label written at the place of a record at x, y.
inline std::string LabelAt(std::int32_t x, std::int32_t y, float value, std::string_view text) {
  return LabelCall(YToLatitude(y), XToLongitude(x), value, text);
}
inline std::string ShortLabelAt(std::int32_t x, std::int32_t y, std::string_view name) {
  return ShortLabelCall(YToLatitude(y), XToLongitude(x), name);
}

class RecordingTileOutput final : public TileOutput {
 public:
  void beginVector(std::int16_t colour, std::int16_t vectorNumber) override {
    calls_.push_back(VectorCall(colour, vectorNumber));
  }
  void writePoint(std::int16_t px, std::int16_t py) override { calls_.push_back(PointCall(px, py)); }
  void endVectors() override { calls_.push_back(kEndOfVectors); }
  void writeLabel(float latitude, float longitude, float value, const std::array<std::uint8_t, 32>& text) override {
    calls_.push_back(LabelCall(latitude, longitude, value, {reinterpret_cast<const char*>(text.data()), text.size()}));
  }
  void writeShortLabel(float latitude, float longitude, const std::array<std::uint8_t, 11>& name) override {
    calls_.push_back(ShortLabelCall(latitude, longitude, {reinterpret_cast<const char*>(name.data()), name.size()}));
  }

  const std::vector<std::string>& calls() const { return calls_; }

 private:
  std::vector<std::string> calls_;
};

}  // namespace map2dmf
