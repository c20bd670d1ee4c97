#pragma once
// Builds the bytes of a winAPRS map file for tests, the fuzzer's seeds and
// the mapgen tool: the 256-byte header, point records, counted label
// records, trailing short label records and any raw bytes after them, all
// integers big-endian. The header's counts follow what was added unless a
// test overrides them to make the header lie.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mapbuild/map_records.h"

namespace map2dmf {

struct MapPoint {
  std::int32_t x = 0;  // MapUnits
  std::int32_t y = 0;
};

// Degrees to MapUnits (longitude positive west), rounded to the nearest
// unit, ties to even: x = (180 - west longitude) x kMapUnitsPerDegree,
// y = (90 - latitude) x kMapUnitsPerDegree. "Overflow" outside the 32-bit
// range.
std::int32_t MapUnitsX(double westLongitude);
std::int32_t MapUnitsY(double latitude);
MapPoint MapPointAt(double latitude, double westLongitude);

class MapBuilder {
 public:
  // Header texts: the bytes are copied as given, cut to the field's width
  // and padded with zero bytes.
  MapBuilder& mapType(std::string_view text);
  MapBuilder& mapVersion(std::string_view text);
  MapBuilder& fileName(std::string_view text);
  MapBuilder& mapName(std::string_view text);
  MapBuilder& mapMaker(std::string_view text);
  MapBuilder& edges(std::int32_t westX, std::int32_t eastX, std::int32_t northY, std::int32_t southY);
  // Any header byte, for the areas the reader ignores; applied last.
  MapBuilder& headerByte(int offset, std::uint8_t value);

  // The header's pointCount; by default the number of point records added.
  MapBuilder& pointCount(std::int32_t count);
  // The whole 32-bit label field at offset 112; by default the number of
  // counted labels added.
  MapBuilder& labelField(std::int32_t field);

  // A polyline: its first point with code 255, its second with colourCode
  // (the colour is its low four bits), each further point with colourCode
  // too. A polyline of one point gets only the 255 record.
  MapBuilder& polyline(std::uint8_t colourCode, const std::vector<MapPoint>& points);
  // One raw point record.
  MapBuilder& point(std::uint8_t code, std::int32_t x, std::int32_t y);
  // A counted label: text cut or zero-padded to 32 bytes.
  MapBuilder& label(std::int32_t x, std::int32_t y, std::uint16_t value, std::string_view text);
  // A trailing short label: name cut or zero-padded to 11 bytes, the
  // record's 23 last bytes zero.
  MapBuilder& shortLabel(std::int32_t x, std::int32_t y, std::string_view name);
  // Raw bytes after the short labels (a partial record, say).
  MapBuilder& trailingBytes(std::string_view bytes);

  std::int32_t pointRecordCount() const { return static_cast<std::int32_t>(points_.size() / 10); }
  std::int32_t labelRecordCount() const { return static_cast<std::int32_t>(labels_.size() / 44); }

  // The file: header, point records, counted labels, short labels, raw bytes.
  std::vector<std::uint8_t> bytes() const;
  std::string text() const;  // the same bytes as a string

 private:
  std::array<std::uint8_t, kMapHeaderBytes> header_{};
  std::vector<std::pair<int, std::uint8_t>> headerBytes_;
  std::optional<std::int32_t> pointCount_;
  std::optional<std::int32_t> labelField_;
  std::vector<std::uint8_t> points_;
  std::vector<std::uint8_t> labels_;
  std::vector<std::uint8_t> shortLabels_;
  std::vector<std::uint8_t> trailing_;
};

// Appends value as 4 bytes, most significant first.
void AppendBigEndian32(std::vector<std::uint8_t>& bytes, std::int32_t value);

}  // namespace map2dmf
