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

// The point line field by field, for any values.
char* LayOutPointLineByFields(char* out, std::int16_t px, std::int16_t py);

// "#####_,#####" with px and py, and CR LF; defined below.
inline char* LayOutPointLine(char* out, std::int16_t px, std::int16_t py);
// The same for px and py from 0 to 9999.
inline char* LayOutFourDigitPointLine(char* out, std::int16_t px, std::int16_t py);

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

// The values 0 to 9999 right-aligned in four positions, blank-led, one
// word each whose bytes are the characters in order (little-endian) or in
// reverse (big-endian, turned round when stored). Nearly every point a tile
// writes lies in this range: a tile is kPlotUnitsPerDegree plot units tall
// and at most about five times that wide.
inline constexpr std::int32_t kTabledValues = 10000;

struct FourPositionTable {
  std::array<std::uint32_t, kTabledValues> words{};
};

inline constexpr FourPositionTable kFourPositions = [] {
  FourPositionTable table;
  for (std::int32_t value = 0; value < kTabledValues; ++value) {
    std::array<char, 4> text{' ', ' ', ' ', ' '};
    std::int32_t rest = value;
    int at = 3;
    do {
      text[static_cast<std::size_t>(at--)] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4; ++i) word |= std::uint32_t{static_cast<unsigned char>(text[i])} << (8 * i);
    table.words[static_cast<std::size_t>(value)] = word;
  }
  return table;
}();

// Bytes in order, as one little-endian word, stored as they stand.
inline void StoreWord(char* out, std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &word, sizeof word);
  } else {
    for (std::size_t i = 0; i < sizeof word; ++i) out[i] = static_cast<char>(word >> (8 * i));
  }
}

}  // namespace detail

// Two values of 0 to 9999 make the thirteen bytes "·dddd,·dddd\r\n" of
// two words from the table.
[[gnu::always_inline]] inline char* LayOutFourDigitPointLine(char* out, std::int16_t px, std::int16_t py) {
  const std::uint64_t x = detail::kFourPositions.words[static_cast<std::size_t>(px)];
  const std::uint64_t y = detail::kFourPositions.words[static_cast<std::size_t>(py)];
  constexpr std::uint64_t kBlank = ' ';
  constexpr std::uint64_t kComma = ',';
  // " xxxx, y" then "yyy\r\n"
  detail::StoreWord(out, kBlank | x << 8 | kComma << 40 | kBlank << 48 | (y & 0xFF) << 56);
  detail::StoreWord(out + 8, y >> 8 | std::uint64_t{'\r'} << 24 | std::uint64_t{'\n'} << 32);
  return out + 13;
}

// Any other line is laid out field by field.
[[gnu::always_inline]] inline char* LayOutPointLine(char* out, std::int16_t px, std::int16_t py) {
  using detail::kTabledValues;
  if (static_cast<std::uint16_t>(px) >= kTabledValues || static_cast<std::uint16_t>(py) >= kTabledValues) {
    return LayOutPointLineByFields(out, px, py);
  }
  return LayOutFourDigitPointLine(out, px, py);
}

}  // namespace map2dmf
