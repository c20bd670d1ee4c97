#pragma once
// The records of a winAPRS map file: a 256-byte header, 10-byte point
// records, 44-byte counted label records and 44-byte trailing label
// records to the end of the file, every integer big-endian; their decoding
// from bytes, and the conversion of their positions to degrees.

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/grid_units.h"
#include "common/numbers.h"

namespace map2dmf {

struct SourceHeader {
  std::array<std::uint8_t, 4> mapType{};
  std::array<std::uint8_t, 4> mapVersion{};
  std::array<std::uint8_t, 32> fileName{};
  std::array<std::uint8_t, 32> mapName{};
  std::array<std::uint8_t, 8> mapMaker{};
  std::int32_t westX = 0;
  std::int32_t eastX = 0;
  std::int32_t northY = 0;
  std::int32_t southY = 0;
  std::int32_t pointCount = 0;
  std::int16_t labelCount = 0;  // the low 16 bits of the int32 at offset 112
};

struct PointRecord {
  std::uint8_t code = 0;  // 255 starts a polyline
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct LabelRecord {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t value = 0;  // uint16 held in 32 bits
  std::array<std::uint8_t, 32> text{};
};

struct ShortLabelRecord {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::array<std::uint8_t, 11> name{};
};

inline constexpr int kHeaderSize = 256;
inline constexpr int kPointRecordSize = 10;
inline constexpr int kLabelRecordSize = 44;

// Each byte masked and moved to its mirrored place, the parts added with
// 32-bit wrap-around: every 4-byte pattern decodes, none fails.
inline std::int32_t ReadBigEndian32(const std::uint8_t* bytes) {
  const std::uint32_t value = (std::uint32_t{bytes[0]} & 0xFF) << 24 | (std::uint32_t{bytes[1]} & 0xFF) << 16 |
                              (std::uint32_t{bytes[2]} & 0xFF) << 8 | (std::uint32_t{bytes[3]} & 0xFF);
  return Wrap32(value);
}
inline std::int32_t ReadBigEndian16(const std::uint8_t* bytes) {  // 0..65535
  return (std::int32_t{bytes[0]} & 0xFF) << 8 | (std::int32_t{bytes[1]} & 0xFF);
}

// A record's fields from its bytes, by the record's layout. The texts are
// copied straight into the record, not through a temporary: a passing
// copy of an odd-sized array costs more than the rest of the decoding.
inline PointRecord DecodePointRecord(const std::uint8_t* bytes) {
  return {bytes[0], ReadBigEndian32(&bytes[2]), ReadBigEndian32(&bytes[6])};
}
inline LabelRecord DecodeLabelRecord(const std::uint8_t* bytes) {
  LabelRecord record;
  record.x = ReadBigEndian32(&bytes[2]);
  record.y = ReadBigEndian32(&bytes[6]);
  record.value = ReadBigEndian16(&bytes[10]);
  std::copy_n(&bytes[12], record.text.size(), record.text.begin());
  return record;
}
inline ShortLabelRecord DecodeShortLabelRecord(const std::uint8_t* bytes) {
  ShortLabelRecord record;
  record.x = ReadBigEndian32(&bytes[2]);
  record.y = ReadBigEndian32(&bytes[6]);
  std::copy_n(&bytes[10], record.name.size(), record.name.begin());
  return record;
}

// 180 - x/kMapUnitsPerDegree is computed as
// (kMapUnitsAt180 - x)/kMapUnitsPerDegree: one division of
// exact operands, so the double is the correctly rounded quotient, and no
// such quotient lies close enough to a point halfway between two floats for
// the rounding to float to go astray. The float is therefore the exact value
// rounded once, for every 32-bit x (and likewise for y). Inline: the
// label passes convert every label they read.
inline float XToLongitude(std::int32_t x) {  // west positive
  return ToFloat(static_cast<double>(std::int64_t{kMapUnitsAt180} - x) / kMapUnitsPerDegreeAsDouble);
}

inline float YToLatitude(std::int32_t y) {
  return ToFloat(static_cast<double>(std::int64_t{kMapUnitsAt90} - y) / kMapUnitsPerDegreeAsDouble);
}

// The header's fields from its 256 bytes.
SourceHeader DecodeSourceHeader(const std::array<std::uint8_t, kHeaderSize>& bytes);

}  // namespace map2dmf
