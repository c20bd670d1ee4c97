#pragma once
// The lines a DOS map file holds by the thousand (points, vector headers,
// labels), each laid out straight into the writer's buffer with its CR LF
// by integer arithmetic: the same bytes as the line's template gives,
// without parsing it or building a string. The header block, written eight
// lines a tile, goes through the templates themselves.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace map2dmf {

// No line laid out here is longer: a label line with three numbers of any
// float's width (46 characters at most) and its 32 text bytes.
inline constexpr std::size_t kLongestBulkLine = 192;

// Any line: the point line's fields when a value needs more than five
// positions.
char* LayOutPointLineWithOverflow(char* out, std::int16_t px, std::int16_t py);

// "#####_,#####" with px and py, and CR LF.
inline char* LayOutPointLine(char* out, std::int16_t px, std::int16_t py);

// "####_,vec####" with the colour and the vector number, and CR LF.
char* LayOutVectorHeaderLine(char* out, std::int16_t colour, std::int16_t vectorNumber);

// "###.##_,####.##_,####_,&" with latitude, longitude, value and the 32
// text bytes, and CR LF.
char* LayOutLabelLine(char* out, float latitude, float longitude, float value,
                      const std::array<std::uint8_t, 32>& text);

// "###.##_,####.##_,&" with latitude, longitude and the 11 name bytes, and
// CR LF.
char* LayOutShortLabelLine(char* out, float latitude, float longitude, const std::array<std::uint8_t, 11>& name);

namespace detail {

// "00" to "99" as the two characters of each pair.
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// A value from -9999 to 99999 right-aligned in five positions: the five
// digits are made first, then as many leading ones as the value does not
// use become blanks, the last of them the minus sign of a negative value.
// Built as one word whose bytes are the characters in order, so that no
// branch depends on the value. Stores eight bytes, of which five count.
inline char* LayOutFivePositions(char* out, std::int32_t value) {
  const bool negative = value < 0;
  const auto magnitude = static_cast<std::uint32_t>(negative ? -value : value);
  const std::uint32_t high = magnitude / 100;  // up to 999
  const std::uint32_t low = magnitude - high * 100;
  const std::uint32_t top = high / 100;
  const std::uint32_t middle = high - top * 100;
  const auto character = [](char c) { return static_cast<std::uint64_t>(static_cast<unsigned char>(c)); };
  std::uint64_t word = character(static_cast<char>('0' + top)) | character(kDigitPairs[2 * middle]) << 8 |
                       character(kDigitPairs[2 * middle + 1]) << 16 | character(kDigitPairs[2 * low]) << 24 |
                       character(kDigitPairs[2 * low + 1]) << 32;
  const int digits = 1 + (magnitude >= 10) + (magnitude >= 100) + (magnitude >= 1000) + (magnitude >= 10000);
  const int unused = 5 - digits;  // 0 to 4 leading positions
  const std::uint64_t blanks = (std::uint64_t{1} << (8 * unused)) - 1;
  word = (word & ~blanks) | (0x2020202020ull & blanks);
  // A negative value has at most four digits, so at least one blank to take.
  const int signAt = 8 * (unused - 1) * negative;
  word ^= std::uint64_t{negative} * (std::uint64_t{' ' ^ '-'} << signAt);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &word, sizeof word);
  } else {
    for (std::size_t i = 0; i < sizeof word; ++i) out[i] = static_cast<char>(word >> (8 * i));
  }
  return out + 5;
}

}  // namespace detail

inline char* LayOutPointLine(char* out, std::int16_t px, std::int16_t py) {
  constexpr std::int16_t kLeastInFive = -9999;
  if (px < kLeastInFive || py < kLeastInFive) return LayOutPointLineWithOverflow(out, px, py);
  out = detail::LayOutFivePositions(out, px);
  *out++ = ',';
  out = detail::LayOutFivePositions(out, py);
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

}  // namespace map2dmf
