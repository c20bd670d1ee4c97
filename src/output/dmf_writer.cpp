#include "output/dmf_writer.h"

#include "output/number_format.h"

namespace map2dmf {
namespace {

std::string_view BytesOf(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The templates are parsed once and kept for the run.
const UsingTemplate& LatitudeTemplate() {  // three integer positions
  static const UsingTemplate parsed("###.####_,");
  return parsed;
}
const UsingTemplate& LongitudeTemplate() {  // four integer positions
  static const UsingTemplate parsed("####.####_,");
  return parsed;
}
const UsingTemplate& ScaleTemplate() {
  static const UsingTemplate parsed("#####.##_,");
  return parsed;
}
const UsingTemplate& VectorHeaderTemplate() {
  static const UsingTemplate parsed("####_,vec####");
  return parsed;
}
const UsingTemplate& PointTemplate() {
  static const UsingTemplate parsed("#####_,#####");
  return parsed;
}
const UsingTemplate& LabelTemplate() {
  static const UsingTemplate parsed("###.##_,####.##_,####_,&");
  return parsed;
}
const UsingTemplate& ShortLabelTemplate() {
  static const UsingTemplate parsed("###.##_,####.##_,&");
  return parsed;
}

constexpr std::string_view kReservedLine = "0,Reservd";
constexpr std::string_view kVectorMarker = "   0,   0";
constexpr std::string_view kEndOfVectors = "   0,  -1";

// "*" and the first 8 characters of the file name.
std::string NameLineFor(const std::string& fileName) { return "*" + fileName.substr(0, 8); }

}  // namespace

DmfWriter::DmfWriter(FileSystem& fileSystem) : fileSystem_(fileSystem) {}

DmfWriter::~DmfWriter() = default;  // the file closes itself, keeping its bytes

void DmfWriter::create(const std::string& fileName) { file_ = fileSystem_.createFile(fileName); }

void DmfWriter::writeHeader(const DmfHeader& header) {
  // The centre pair takes the widths of the corner pair the other way round.
  writeLine(LatitudeTemplate().apply({header.northLat}));
  writeLine(LongitudeTemplate().apply({header.westLon}));
  writeLine(ScaleTemplate().apply({header.plotUnitsPerDegree}));
  writeLine(LongitudeTemplate().apply({header.centreLat}));
  writeLine(LatitudeTemplate().apply({header.centreLon}));
  writeLine(ScaleTemplate().apply({header.headerConstant}));
  writeLine(kReservedLine);
  writeLine(NameLineFor(header.fileName));
}

void DmfWriter::beginVector(std::int16_t colour, std::int16_t vectorNumber) {
  writeLine(kVectorMarker);
  writeLine(VectorHeaderTemplate().apply({colour, vectorNumber}));
}

void DmfWriter::writePoint(std::int16_t px, std::int16_t py) { writeLine(PointTemplate().apply({px, py})); }

void DmfWriter::endVectors() { writeLine(kEndOfVectors); }

void DmfWriter::writeLabel(float latitude, float longitude, float value, const std::array<std::uint8_t, 32>& text) {
  writeLine(LabelTemplate().apply({latitude, longitude, value, BytesOf(text.data(), text.size())}));
}

void DmfWriter::writeShortLabel(float latitude, float longitude, const std::array<std::uint8_t, 11>& name) {
  writeLine(ShortLabelTemplate().apply({latitude, longitude, BytesOf(name.data(), name.size())}));
}

void DmfWriter::close() {
  if (!file_) return;
  // Released first: should the last write-out fail, the file is still
  // closed on the way out with what it holds.
  const std::unique_ptr<OutputFile> file = std::move(file_);
  file->close();
}

void DmfWriter::writeLine(std::string_view line) {
  file_->write(line);
  file_->write(kLineEnd);
}

// A formatted line takes its line end in place (two characters, pushed
// one by one): one write, no copy.
void DmfWriter::writeLine(std::string&& line) {
  for (const char c : kLineEnd) line.push_back(c);
  file_->write(line);
}

}  // namespace map2dmf
