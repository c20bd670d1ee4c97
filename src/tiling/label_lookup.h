#pragma once
// Which tiles' label areas hold a label, for a pass that serves every tile
// at once: one bit per area, in the order given, set exactly where the
// area's LabelUnitArea::holds is true. Labels lie anywhere on a map, so
// testing the areas one after another in branches would have the
// processor guess wrong about as often as right; here every area is
// tested, four at a time where the processor has SSE2, and the answer is
// a mask.

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "tiling/label_pass.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace map2dmf {

class LabelLookup {
 public:
  static constexpr std::size_t kMostAreas = 32;

  explicit LabelLookup(std::span<const LabelUnitArea> areas);

  // Inline: the sweep asks it of every label record.
  std::uint32_t holding(std::int32_t x, std::int32_t y) const {
#if defined(__SSE2__)
    if (inRows_) return holdingByRows(x, y);
#endif
    return holdingByGroups(x, y);
  }

 private:
  // Tiles of one band share their label areas' rows of units: where the
  // areas fall into at most kMostRows such rows, each of at most four
  // areas in a row of the given order, a label is tested against the rows
  // first and then against the areas of the one or two rows it lies in,
  // not against every area.
  static constexpr std::size_t kMostRows = 8;
  struct Rows {
    std::uint32_t yFirst[kMostRows] = {};
    std::uint32_t yWidth[kMostRows] = {};  // top bit flipped, as in a Group
    std::uint32_t rows = 0;                // a bit for each row there is
  };
  // A row's areas: lanes as in a Group, the area of lane i being
  // firstArea + i.
  struct Row {
    std::uint32_t xFirst[4] = {};
    std::uint32_t xWidth[4] = {};
    std::uint32_t lanes = 0;
    std::uint32_t firstArea = 0;
  };

  bool arrangeInRows(std::span<const LabelUnitArea> areas);
  std::uint32_t holdingByRows(std::int32_t x, std::int32_t y) const;
  std::uint32_t holdingByGroups(std::int32_t x, std::int32_t y) const;

  // Four areas: a unit lies in a range when its offset from the range's
  // first value, taken modulo 2^32, is at most the range's width. The
  // widths are kept with their top bit flipped, for SSE2's signed
  // comparison; an area whose ranges hold nothing has no bit in `areas`.
  struct alignas(16) Group {
    std::uint32_t xFirst[4] = {};
    std::uint32_t xWidth[4] = {};
    std::uint32_t yFirst[4] = {};
    std::uint32_t yWidth[4] = {};
    std::uint32_t areas = 0;
  };

  std::vector<Group> groups_;
  bool inRows_ = false;
  Rows rowsOf_;
  std::array<Row, kMostRows> row_{};
};

#if defined(__SSE2__)
inline std::uint32_t LabelLookup::holdingByRows(std::int32_t x, std::int32_t y) const {
  const __m128i topBit = _mm_set1_epi32(std::numeric_limits<std::int32_t>::min());
  // Unaligned loads: the rows stay inside the lookup, which would otherwise
  // pad whatever holds it.
  const auto inside = [&topBit](__m128i at, const std::uint32_t* first, const std::uint32_t* width) {
    const __m128i offsets =
        _mm_xor_si128(_mm_sub_epi32(at, _mm_loadu_si128(reinterpret_cast<const __m128i*>(first))), topBit);
    const __m128i outside = _mm_cmpgt_epi32(offsets, _mm_loadu_si128(reinterpret_cast<const __m128i*>(width)));
    return static_cast<std::uint32_t>(~_mm_movemask_ps(_mm_castsi128_ps(outside))) & 0xF;
  };
  const __m128i ys = _mm_set1_epi32(y);
  std::uint32_t rows =
      (inside(ys, rowsOf_.yFirst, rowsOf_.yWidth) | inside(ys, rowsOf_.yFirst + 4, rowsOf_.yWidth + 4) << 4) &
      rowsOf_.rows;
  std::uint32_t mask = 0;
  const __m128i xs = _mm_set1_epi32(x);
  for (; rows != 0; rows &= rows - 1) {
    const Row& row = row_[static_cast<std::size_t>(std::countr_zero(rows))];
    mask |= (inside(xs, row.xFirst, row.xWidth) & row.lanes) << row.firstArea;
  }
  return mask;
}
#endif

}  // namespace map2dmf
