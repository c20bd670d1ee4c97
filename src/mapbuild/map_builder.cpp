#include "mapbuild/map_builder.h"

#include <algorithm>
#include <stdexcept>

#include "common/numbers.h"

namespace map2dmf {
namespace {

void PutText(std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t width, std::string_view text) {
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), width, 0);
  std::copy_n(text.begin(), std::min(width, text.size()), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

void PutBigEndian32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i)
    bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (24 - 8 * i));
}

void AppendText(std::vector<std::uint8_t>& bytes, std::size_t width, std::string_view text) {
  const std::size_t start = bytes.size();
  bytes.resize(start + width, 0);
  PutText(bytes, start, width, text);
}

std::int32_t RoundedUnits(double units) { return RoundToInteger<std::int32_t>(units); }

}  // namespace

std::int32_t MapUnitsX(double westLongitude) { return RoundedUnits((180.0 - westLongitude) * 36000.0); }
std::int32_t MapUnitsY(double latitude) { return RoundedUnits((90.0 - latitude) * 36000.0); }
MapPoint MapPointAt(double latitude, double westLongitude) { return {MapUnitsX(westLongitude), MapUnitsY(latitude)}; }

void AppendBigEndian32(std::vector<std::uint8_t>& bytes, std::int32_t value) {
  bytes.resize(bytes.size() + 4);
  PutBigEndian32(bytes, bytes.size() - 4, value);
}

MapBuilder& MapBuilder::mapType(std::string_view text) {
  PutText(header_, 0, 4, text);
  return *this;
}
MapBuilder& MapBuilder::mapVersion(std::string_view text) {
  PutText(header_, 4, 4, text);
  return *this;
}
MapBuilder& MapBuilder::fileName(std::string_view text) {
  PutText(header_, 8, 32, text);
  return *this;
}
MapBuilder& MapBuilder::mapName(std::string_view text) {
  PutText(header_, 40, 32, text);
  return *this;
}
MapBuilder& MapBuilder::mapMaker(std::string_view text) {
  PutText(header_, 72, 8, text);
  return *this;
}

MapBuilder& MapBuilder::edges(std::int32_t westX, std::int32_t eastX, std::int32_t northY, std::int32_t southY) {
  PutBigEndian32(header_, 84, westX);
  PutBigEndian32(header_, 88, eastX);
  PutBigEndian32(header_, 92, northY);
  PutBigEndian32(header_, 96, southY);
  return *this;
}

MapBuilder& MapBuilder::headerByte(int offset, std::uint8_t value) {
  if (offset < 0 || offset >= 256) throw std::out_of_range("header offset outside 0..255");
  headerBytes_.emplace_back(offset, value);
  return *this;
}

MapBuilder& MapBuilder::pointCount(std::int32_t count) {
  pointCount_ = count;
  return *this;
}
MapBuilder& MapBuilder::labelField(std::int32_t field) {
  labelField_ = field;
  return *this;
}

MapBuilder& MapBuilder::polyline(std::uint8_t colourCode, const std::vector<MapPoint>& points) {
  for (std::size_t i = 0; i < points.size(); ++i) point(i == 0 ? 255 : colourCode, points[i].x, points[i].y);
  return *this;
}

MapBuilder& MapBuilder::point(std::uint8_t code, std::int32_t x, std::int32_t y) {
  points_.push_back(code);
  points_.push_back(0);
  AppendBigEndian32(points_, x);
  AppendBigEndian32(points_, y);
  return *this;
}

MapBuilder& MapBuilder::label(std::int32_t x, std::int32_t y, std::uint16_t value, std::string_view text) {
  labels_.insert(labels_.end(), {0, 0});
  AppendBigEndian32(labels_, x);
  AppendBigEndian32(labels_, y);
  labels_.push_back(static_cast<std::uint8_t>(value >> 8));
  labels_.push_back(static_cast<std::uint8_t>(value));
  AppendText(labels_, 32, text);
  return *this;
}

MapBuilder& MapBuilder::shortLabel(std::int32_t x, std::int32_t y, std::string_view name) {
  shortLabels_.insert(shortLabels_.end(), {0, 0});
  AppendBigEndian32(shortLabels_, x);
  AppendBigEndian32(shortLabels_, y);
  AppendText(shortLabels_, 11, name);
  shortLabels_.resize(shortLabels_.size() + 23, 0);
  return *this;
}

MapBuilder& MapBuilder::trailingBytes(std::string_view bytes) {
  trailing_.insert(trailing_.end(), bytes.begin(), bytes.end());
  return *this;
}

std::vector<std::uint8_t> MapBuilder::bytes() const {
  std::vector<std::uint8_t> file = header_;
  PutBigEndian32(file, 108, pointCount_.value_or(pointRecordCount()));
  PutBigEndian32(file, 112, labelField_.value_or(labelRecordCount()));
  for (const auto& [offset, value] : headerBytes_) file[static_cast<std::size_t>(offset)] = value;
  for (const auto* part : {&points_, &labels_, &shortLabels_, &trailing_}) {
    file.insert(file.end(), part->begin(), part->end());
  }
  return file;
}

std::string MapBuilder::text() const {
  const auto file = bytes();
  return std::string(file.begin(), file.end());
}

}  // namespace map2dmf
