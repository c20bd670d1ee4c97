/*
 * Turns texts and integers into the fixed byte positions of a map's header and records, with
 * PutText and PutBigEndian32 doing all the multi-byte fields except a label's 16-bit value. The
 * header functions change only their own field of the caller's array, so they can be called in any
 * order and repeated. The record functions return a new zeroed array with x at offset 2 and y at
 * offset 6, and bytes without a field stay zero.
 */
#include "mapbuild/map_records.h"

#include <algorithm>

namespace map2dmf {

// Clearing the whole field first keeps the tail of a longer, earlier text from surviving. A text
// that fills the field gets no closing zero: "ABCDE" in four bytes becomes "ABCD".
void PutText(std::span<std::uint8_t> field, std::string_view text) {
  std::fill(field.begin(), field.end(), std::uint8_t{0});
  std::copy_n(text.begin(), std::min(field.size(), text.size()), field.begin());
}

void PutBigEndian32(std::span<std::uint8_t, 4> bytes, std::int32_t value) {
  // Shifting the unsigned form keeps the two's complement bits: -2 is stored as FF FF FF FE, and
  // 36000 as 00 00 8C A0.
  const auto bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (24 - 8 * i));
}

// The five text fields lie end to end over bytes 0 to 79, so a wrong width here would run into the
// next field.
void MapHeaderFields::MapType(std::span<std::uint8_t, kMapHeaderBytes> header, std::string_view text) {
  PutText(header.subspan(0, 4), text);
}
void MapHeaderFields::MapVersion(std::span<std::uint8_t, kMapHeaderBytes> header, std::string_view text) {
  PutText(header.subspan(4, 4), text);
}
void MapHeaderFields::FileName(std::span<std::uint8_t, kMapHeaderBytes> header, std::string_view text) {
  PutText(header.subspan(8, 32), text);
}
void MapHeaderFields::MapName(std::span<std::uint8_t, kMapHeaderBytes> header, std::string_view text) {
  PutText(header.subspan(40, 32), text);
}
void MapHeaderFields::MapMaker(std::span<std::uint8_t, kMapHeaderBytes> header, std::string_view text) {
  PutText(header.subspan(72, 8), text);
}

void MapHeaderFields::Edges(std::span<std::uint8_t, kMapHeaderBytes> header, std::int32_t westX, std::int32_t eastX,
                            std::int32_t northY, std::int32_t southY) {
  // The offset and length are template arguments because PutBigEndian32 takes a span of exactly
  // four bytes, fixed at compile time.
  PutBigEndian32(header.subspan<84, 4>(), westX);
  PutBigEndian32(header.subspan<88, 4>(), eastX);
  PutBigEndian32(header.subspan<92, 4>(), northY);
  PutBigEndian32(header.subspan<96, 4>(), southY);
}

// labelField fills all four bytes; a count up to 32767 leaves bytes 112 and 113 zero and sits in
// 114 and 115.
void MapHeaderFields::Counts(std::span<std::uint8_t, kMapHeaderBytes> header, std::int32_t pointCount,
                             std::int32_t labelField) {
  PutBigEndian32(header.subspan<kPointCountOffset, 4>(), pointCount);
  PutBigEndian32(header.subspan<kLabelFieldOffset, 4>(), labelField);
}

std::array<std::uint8_t, kPointRecordBytes> PointRecordBytes(std::uint8_t code, std::int32_t x, std::int32_t y) {
  std::array<std::uint8_t, kPointRecordBytes> record{};
  record[0] = code;
  PutBigEndian32(std::span(record).subspan<2, 4>(), x);
  PutBigEndian32(std::span(record).subspan<6, 4>(), y);
  return record;
}

std::array<std::uint8_t, kLabelRecordBytes> LabelRecordBytes(std::int32_t x, std::int32_t y, std::uint16_t value,
                                                             std::string_view text) {
  std::array<std::uint8_t, kLabelRecordBytes> record{};
  PutBigEndian32(std::span(record).subspan<2, 4>(), x);
  PutBigEndian32(std::span(record).subspan<6, 4>(), y);
  // High byte first, like the other integers: 0x1234 is stored as 12 34.
  record[10] = static_cast<std::uint8_t>(value >> 8);
  record[11] = static_cast<std::uint8_t>(value);
  PutText(std::span(record).subspan(12, 32), text);
  return record;
}

// The name starts at offset 10, where a counted label has its value, but the record keeps the same
// 44-byte length.
std::array<std::uint8_t, kLabelRecordBytes> ShortLabelRecordBytes(std::int32_t x, std::int32_t y,
                                                                  std::string_view name) {
  std::array<std::uint8_t, kLabelRecordBytes> record{};
  PutBigEndian32(std::span(record).subspan<2, 4>(), x);
  PutBigEndian32(std::span(record).subspan<6, 4>(), y);
  PutText(std::span(record).subspan(10, 11), name);
  return record;
}

}  // namespace map2dmf
