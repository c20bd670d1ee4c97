/*
 * Gathers a map in memory and joins it on request. Header texts and edges go straight into
 * header_, while each kind of record is encoded at once onto a byte vector of its own, so calls
 * may come in any order. bytes() then lays the vectors out in file order behind a copy of the
 * header, with counts taken from the vectors' sizes or from the overrides.
 */
#include "mapbuild/map_builder.h"

#include <span>
#include <stdexcept>

#include "common/grid_units.h"
#include "common/numbers.h"
#include "mapbuild/map_records.h"

namespace map2dmf {
namespace {

template <std::size_t N>
void Append(std::vector<std::uint8_t>& bytes, const std::array<std::uint8_t, N>& record) {
  bytes.insert(bytes.end(), record.begin(), record.end());
}

std::int32_t RoundedUnits(double units) { return RoundToInteger<std::int32_t>(units); }

}  // namespace

// 180 degrees west gives x = 0, and x grows eastward; below, the north pole gives y = 0, and y
// grows southward.
std::int32_t MapUnitsX(double westLongitude) { return RoundedUnits((180.0 - westLongitude) * kMapUnitsPerDegree); }
std::int32_t MapUnitsY(double latitude) { return RoundedUnits((90.0 - latitude) * kMapUnitsPerDegree); }
MapPoint MapPointAt(double latitude, double westLongitude) { return {MapUnitsX(westLongitude), MapUnitsY(latitude)}; }

// The span is taken after the resize, which may move the vector's storage.
void AppendBigEndian32(std::vector<std::uint8_t>& bytes, std::int32_t value) {
  bytes.resize(bytes.size() + 4);
  PutBigEndian32(std::span(bytes).last<4>(), value);
}

// Writes into header_ at once, so a later call replaces an earlier one, as in the other text
// setters.
MapBuilder& MapBuilder::mapType(std::string_view text) {
  MapHeaderFields::MapType(header_, text);
  return *this;
}
MapBuilder& MapBuilder::mapVersion(std::string_view text) {
  MapHeaderFields::MapVersion(header_, text);
  return *this;
}
MapBuilder& MapBuilder::fileName(std::string_view text) {
  MapHeaderFields::FileName(header_, text);
  return *this;
}
MapBuilder& MapBuilder::mapName(std::string_view text) {
  MapHeaderFields::MapName(header_, text);
  return *this;
}
MapBuilder& MapBuilder::mapMaker(std::string_view text) {
  MapHeaderFields::MapMaker(header_, text);
  return *this;
}

MapBuilder& MapBuilder::edges(std::int32_t westX, std::int32_t eastX, std::int32_t northY, std::int32_t southY) {
  MapHeaderFields::Edges(header_, westX, eastX, northY, southY);
  return *this;
}

MapBuilder& MapBuilder::headerByte(int offset, std::uint8_t value) {
  // Checked here because bytes() uses the offset as an index without a check of its own.
  if (offset < 0 || offset >= 256) throw std::out_of_range("header offset outside 0..255");
  headerBytes_.emplace_back(offset, value);
  return *this;
}

// Changes the header's number only: pointCount(5) with three points added still writes three
// records.
MapBuilder& MapBuilder::pointCount(std::int32_t count) {
  pointCount_ = count;
  return *this;
}
MapBuilder& MapBuilder::labelField(std::int32_t field) {
  labelField_ = field;
  return *this;
}

MapBuilder& MapBuilder::polyline(std::uint8_t colourCode, const std::vector<MapPoint>& points) {
  // An empty polyline adds nothing.
  for (std::size_t i = 0; i < points.size(); ++i) point(i == 0 ? 255 : colourCode, points[i].x, points[i].y);
  return *this;
}

MapBuilder& MapBuilder::point(std::uint8_t code, std::int32_t x, std::int32_t y) {
  Append(points_, PointRecordBytes(code, x, y));
  return *this;
}

MapBuilder& MapBuilder::label(std::int32_t x, std::int32_t y, std::uint16_t value, std::string_view text) {
  Append(labels_, LabelRecordBytes(x, y, value, text));
  return *this;
}

// Kept apart from the counted labels, so these leave labelRecordCount, and with it the header's
// default, unchanged.
MapBuilder& MapBuilder::shortLabel(std::int32_t x, std::int32_t y, std::string_view name) {
  Append(shortLabels_, ShortLabelRecordBytes(x, y, name));
  return *this;
}

MapBuilder& MapBuilder::trailingBytes(std::string_view bytes) {
  trailing_.insert(trailing_.end(), bytes.begin(), bytes.end());
  return *this;
}

std::vector<std::uint8_t> MapBuilder::bytes() const {
  // Works on a copy, so that header_ stays as set and more can be added between calls.
  std::array<std::uint8_t, kMapHeaderBytes> header = header_;
  MapHeaderFields::Counts(header, pointCount_.value_or(pointRecordCount()), labelField_.value_or(labelRecordCount()));
  std::vector<std::uint8_t> file(header.begin(), header.end());
  // After the counts, so that a single byte of them can be overridden too; of two values for one
  // offset the later wins.
  for (const auto& [offset, value] : headerBytes_) file[static_cast<std::size_t>(offset)] = value;
  for (const auto* part : {&points_, &labels_, &shortLabels_, &trailing_}) {
    file.insert(file.end(), part->begin(), part->end());
  }
  return file;
}

std::string MapBuilder::text() const {
  const auto file = bytes();
  // Built from the range, so zero bytes do not end the string.
  return std::string(file.begin(), file.end());
}

}  // namespace map2dmf
