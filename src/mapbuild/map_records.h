#pragma once
// The byte layout of a winAPRS map file's parts as the builders write them:
// texts copied into fixed fields and padded with zero bytes, integers
// big-endian, and the three kinds of record. MapBuilder (in memory) and
// MapFileWriter (streamed to disk) share it, so both write the same bytes.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace map2dmf {

inline constexpr std::size_t kMapHeaderBytes = 256;
inline constexpr std::size_t kPointRecordBytes = 10;
inline constexpr std::size_t kLabelRecordBytes = 44;

// Header offsets of the fields the builders set.
inline constexpr std::size_t kPointCountOffset = 108;
inline constexpr std::size_t kLabelFieldOffset = 112;

// Copies text into bytes, cut to their size and padded with zero bytes.
void PutText(std::span<std::uint8_t> field, std::string_view text);
// Four bytes, most significant first.
void PutBigEndian32(std::span<std::uint8_t, 4> bytes, std::int32_t value);

// The texts and edges of a header, in place.
struct MapHeaderFields {
  static void MapType(std::span<std::uint8_t, kMapHeaderBytes> header, std::string_view text);
  static void MapVersion(std::span<std::uint8_t, kMapHeaderBytes> header, std::string_view text);
  static void FileName(std::span<std::uint8_t, kMapHeaderBytes> header, std::string_view text);
  static void MapName(std::span<std::uint8_t, kMapHeaderBytes> header, std::string_view text);
  static void MapMaker(std::span<std::uint8_t, kMapHeaderBytes> header, std::string_view text);
  static void Edges(std::span<std::uint8_t, kMapHeaderBytes> header, std::int32_t westX, std::int32_t eastX,
                    std::int32_t northY, std::int32_t southY);
  static void Counts(std::span<std::uint8_t, kMapHeaderBytes> header, std::int32_t pointCount, std::int32_t labelField);
};

std::array<std::uint8_t, kPointRecordBytes> PointRecordBytes(std::uint8_t code, std::int32_t x, std::int32_t y);
// Text cut or zero-padded to 32 bytes.
std::array<std::uint8_t, kLabelRecordBytes> LabelRecordBytes(std::int32_t x, std::int32_t y, std::uint16_t value,
                                                             std::string_view text);
// Name cut or zero-padded to 11 bytes, the record's 23 last bytes zero.
std::array<std::uint8_t, kLabelRecordBytes> ShortLabelRecordBytes(std::int32_t x, std::int32_t y,
                                                                  std::string_view name);

}  // namespace map2dmf
