#include "source/source_records.h"

#include "common/grid_units.h"

namespace map2dmf {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> CopyText(const std::uint8_t* bytes) {
  std::array<std::uint8_t, N> text{};
  std::copy_n(bytes, N, text.begin());
  return text;
}

}  // namespace

// 180 - x/kMapUnitsPerDegree is computed as
// (kMapUnitsAt180 - x)/kMapUnitsPerDegree: one division of
// exact operands, so the double is the correctly rounded quotient, and no
// such quotient lies close enough to a point halfway between two floats for
// the rounding to float to go astray. The float is therefore the exact value
// rounded once, for every 32-bit x (and likewise for y).
float XToLongitude(std::int32_t x) {
  return ToFloat(static_cast<double>(std::int64_t{kMapUnitsAt180} - x) / kMapUnitsPerDegreeAsDouble);
}

float YToLatitude(std::int32_t y) {
  return ToFloat(static_cast<double>(std::int64_t{kMapUnitsAt90} - y) / kMapUnitsPerDegreeAsDouble);
}

SourceHeader DecodeSourceHeader(const std::array<std::uint8_t, kHeaderSize>& bytes) {
  SourceHeader header;
  header.mapType = CopyText<4>(&bytes[0]);
  header.mapVersion = CopyText<4>(&bytes[4]);
  header.fileName = CopyText<32>(&bytes[8]);
  header.mapName = CopyText<32>(&bytes[40]);
  header.mapMaker = CopyText<8>(&bytes[72]);
  header.westX = ReadBigEndian32(&bytes[84]);
  header.eastX = ReadBigEndian32(&bytes[88]);
  header.northY = ReadBigEndian32(&bytes[92]);
  header.southY = ReadBigEndian32(&bytes[96]);
  header.pointCount = ReadBigEndian32(&bytes[108]);
  header.labelCount = Wrap16(ReadBigEndian32(&bytes[112]));
  return header;
}

}  // namespace map2dmf
