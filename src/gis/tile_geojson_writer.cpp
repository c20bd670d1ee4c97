#include "gis/tile_geojson_writer.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "common/grid_units.h"
#include "common/pc_character_set.h"
#include "output/number_format.h"

namespace map2dmf {
namespace {

// The file's head names the tile (the name is left out when the tile has
// none) and says that positions are longitude and latitude on WGS 84.
constexpr std::string_view kHeadBeforeName = "{\n\"type\": \"FeatureCollection\",\n";
constexpr std::string_view kHeadAfterName =
    "\"crs\": { \"type\": \"name\", \"properties\": { \"name\": \"urn:ogc:def:crs:OGC:1.3:CRS84\" } },\n"
    "\"features\": [\n";
constexpr std::string_view kFeatureSeparator = ",\n";
constexpr std::string_view kEnding = "\n]\n}\n";

// What is formatted goes to the file in pieces of about this size, so that
// a vector of any length is held in memory only as far as one piece.
constexpr std::size_t kPieceSize = 64 * 1024;

// A number as the DOS map file's template writes it, read back: what the
// DOS program takes from the file. The overflow marker is passed over.
double AsWritten(std::string_view templateText, float value) {
  const std::string text = UsingTemplate(templateText).apply({value});
  const std::size_t start = text.find_first_not_of(" %");
  return start == std::string::npos ? 0.0 : std::strtod(text.c_str() + start, nullptr);
}

// Seven decimals, finer than a tenth of a plot unit, with the trailing
// zeros dropped down to one ("-122.0", "47.9992857"). The rounding is the
// exact value's, the same on every host.
void AppendCoordinate(std::string& out, double value) {
  std::array<char, 64> digits{};
  const std::to_chars_result end =
      std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, 7);
  std::string_view text(digits.data(), static_cast<std::size_t>(end.ptr - digits.data()));
  while (text.size() > 2 && text.back() == '0' && text[text.size() - 2] != '.') text.remove_suffix(1);
  out += text;
}

void AppendPosition(std::string& out, double x, double y) {
  out += "[ ";
  AppendCoordinate(out, x);
  out += ", ";
  AppendCoordinate(out, y);
  out += " ]";
}

// A JSON string of UTF-8 text: quotes and backslashes escaped, control
// characters as their short escapes or \u00XX; with escapeSlash, "/" as
// "\/" too, as the file's name has always been written.
void AppendString(std::string& out, std::string_view text, bool escapeSlash) {
  static constexpr std::string_view kHex = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '/': out += escapeSlash ? "\\/" : "/"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[static_cast<unsigned char>(c) >> 4];
          out += kHex[static_cast<unsigned char>(c) & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// A label's PC text in UTF-8: up to its first zero byte, without the
// blanks that pad it.
std::string TextOf(const std::uint8_t* bytes, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(bytes), size);
  text = text.substr(0, text.find('\0'));
  const std::size_t last = text.find_last_not_of(' ');
  text = last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
  std::string utf8;
  utf8.reserve(text.size());
  for (const char c : text) AppendUtf8(PcTextCharacter(static_cast<std::uint8_t>(c)), utf8);
  return utf8;
}

}  // namespace

TileGeoJsonWriter::TileGeoJsonWriter(const Tile& tile, FileSystem& files, const std::string& name)
    : north_(AsWritten("###.####", tile.northLat)), west_(-AsWritten("####.####", tile.westLon)) {
  file_ = files.createFile(name);
  pending_.reserve(kPieceSize + 1024);
  pending_ += kHeadBeforeName;
  const std::string layerName = tile.fileName.substr(0, tile.fileName.find('.'));
  if (!layerName.empty()) {
    pending_ += "\"name\": ";
    AppendString(pending_, layerName, true);
    pending_ += ",\n";
  }
  pending_ += kHeadAfterName;
}

// The vector in hand is dropped where none of it has gone out yet, and
// ended where it has; what the file cannot take any more it does not get.
TileGeoJsonWriter::~TileGeoJsonWriter() {
  if (!file_) return;
  try {
    if (inVector_ && !vectorOut_) {
      pending_.resize(vectorStart_);
      inVector_ = false;
    }
    endVector();
    pending_ += kEnding;
    file_->write(pending_);
  } catch (...) {
    // A destructor reports nothing; the file keeps what it took.
  }
}

void TileGeoJsonWriter::beginVector(std::int16_t colour, std::int16_t vectorNumber) {
  endVector();
  inVector_ = true;
  vectorOut_ = false;
  vectorStart_ = pending_.size();
  colour_ = colour;
  vectorNumber_ = vectorNumber;
  points_ = 0;
}

void TileGeoJsonWriter::writePoint(std::int16_t px, std::int16_t py) {
  const double x = west_ + px / kPlotUnitsPerDegreeAsDouble;
  const double y = north_ - py / kPlotUnitsPerDegreeAsDouble;
  // A vector of one point is a point: the line string begins at the second.
  if (points_ == 0) {
    firstX_ = x;
    firstY_ = y;
  } else if (points_ == 1) {
    beginVectorFeature("LineString");
    pending_ += "[ ";
    AppendPosition(pending_, firstX_, firstY_);
    pending_ += ", ";
    AppendPosition(pending_, x, y);
  } else {
    pending_ += ", ";
    AppendPosition(pending_, x, y);
    writeOutIfLarge();
  }
  ++points_;
}

void TileGeoJsonWriter::endVectors() { endVector(); }

void TileGeoJsonWriter::writeLabel(float latitude, float longitude, float value,
                                   const std::array<std::uint8_t, 32>& text) {
  const int written = static_cast<int>(AsWritten("####", value));
  writeLabelFeature("label", latitude, longitude, TextOf(text.data(), text.size()), &written);
}

void TileGeoJsonWriter::writeShortLabel(float latitude, float longitude, const std::array<std::uint8_t, 11>& name) {
  writeLabelFeature("short label", latitude, longitude, TextOf(name.data(), name.size()), nullptr);
}

void TileGeoJsonWriter::close() {
  endVector();
  pending_ += kEnding;
  // Closed from here on, whatever the writes meet: the destructor adds
  // nothing.
  const std::unique_ptr<OutputFile> file = std::move(file_);
  file->write(pending_);
  pending_.clear();
  file->close();
}

void TileGeoJsonWriter::beginFeature() {
  if (anyFeature_) pending_ += kFeatureSeparator;
  anyFeature_ = true;
  pending_ += "{ \"type\": \"Feature\", \"properties\": { \"kind\": ";
}

void TileGeoJsonWriter::beginVectorFeature(std::string_view geometry) {
  beginFeature();
  pending_ += "\"vector\", \"colour\": ";
  pending_ += std::to_string(colour_);
  pending_ += ", \"vector\": ";
  pending_ += std::to_string(vectorNumber_);
  pending_ += " }, \"geometry\": { \"type\": \"";
  pending_ += geometry;
  pending_ += "\", \"coordinates\": ";
}

void TileGeoJsonWriter::endVector() {
  if (!inVector_) return;
  inVector_ = false;
  if (points_ == 0) {
    beginVectorFeature("LineString");
    pending_ += "[ ] } }";
  } else if (points_ == 1) {
    beginVectorFeature("Point");
    AppendPosition(pending_, firstX_, firstY_);
    pending_ += " } }";
  } else {
    pending_ += " ] } }";
  }
  writeOutIfLarge();
}

void TileGeoJsonWriter::writeLabelFeature(const char* kind, float latitude, float longitude, std::string_view text,
                                          const int* value) {
  endVector();
  beginFeature();
  AppendString(pending_, kind, false);
  pending_ += ", \"text\": ";
  AppendString(pending_, text, false);
  if (value) {
    pending_ += ", \"value\": ";
    pending_ += std::to_string(*value);
  }
  pending_ += " }, \"geometry\": { \"type\": \"Point\", \"coordinates\": ";
  AppendPosition(pending_, -AsWritten("####.##", longitude), AsWritten("###.##", latitude));
  pending_ += " } }";
  writeOutIfLarge();
}

void TileGeoJsonWriter::writeOutIfLarge() {
  if (pending_.size() < kPieceSize) return;
  file_->write(pending_);
  pending_.clear();
  vectorStart_ = 0;
  if (inVector_ && points_ >= 2) vectorOut_ = true;
}

}  // namespace map2dmf
