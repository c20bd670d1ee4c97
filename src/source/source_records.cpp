/*
 * Decodes the fixed-offset header of a map file into its fields, copying texts byte for byte and
 * reading integers as big-endian.
 */
#include "source/source_records.h"

namespace map2dmf {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> CopyText(const std::uint8_t* bytes) {
  std::array<std::uint8_t, N> text{};
  std::copy_n(bytes, N, text.begin());
  return text;
}

}  // namespace

SourceHeader DecodeSourceHeader(const std::array<std::uint8_t, kHeaderSize>& bytes) {
  SourceHeader header;
  header.mapType = CopyText<4>(&bytes[0]);
  header.mapVersion = CopyText<4>(&bytes[4]);
  header.fileName = CopyText<32>(&bytes[8]);
  header.mapName = CopyText<32>(&bytes[40]);
  header.mapMaker = CopyText<8>(&bytes[72]);
  // Bytes 80 to 83 and 100 to 107 are passed over, so the offsets do not run on evenly.
  header.westX = ReadBigEndian32(&bytes[84]);
  header.eastX = ReadBigEndian32(&bytes[88]);
  header.northY = ReadBigEndian32(&bytes[92]);
  header.southY = ReadBigEndian32(&bytes[96]);
  header.pointCount = ReadBigEndian32(&bytes[108]);
  // A stored 65537 becomes 1, and 40000 becomes -25536.
  header.labelCount = Wrap16(ReadBigEndian32(&bytes[112]));
  return header;
}

}  // namespace map2dmf
