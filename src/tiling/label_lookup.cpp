/*
 * Builds the tables that tell, as a bit mask, which of up to 32 label areas hold a position in
 * units. The constructor fills groups_ with four areas to a group, then tries to arrange the same
 * areas in rows that share a y range; inRows_ records whether that worked. Both forms keep a range
 * as first value and width, so that one unsigned comparison tests both ends.
 */
#include "tiling/label_lookup.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "common/failure.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace map2dmf {
namespace {

// Flipping this bit on both sides lets a signed comparison give the unsigned answer: 1 and
// 0x80000000 become 0x80000001, which is negative, and 0, still in order.
constexpr std::uint32_t kTopBit = std::uint32_t{1} << 31;

// A range within 32-bit units, whose first value and width place it.
bool HoldsAny(const UnitRange& range) {
  // A range found by search can end one step outside 32 bits, at 2^31 or -2^31 - 1, when no unit
  // qualifies; it is turned down here.
  return range.first <= range.last && range.last >= std::numeric_limits<std::int32_t>::min() &&
         range.first <= std::numeric_limits<std::int32_t>::max();
}

std::uint32_t FirstOf(const UnitRange& range) {
  return static_cast<std::uint32_t>(
      static_cast<std::int32_t>(std::max<std::int64_t>(range.first, std::numeric_limits<std::int32_t>::min())));
}

// Only for a range that HoldsAny accepts. The width is last minus first, so 10 to 20 gives 10, and
// the whole 32-bit range gives 2^32 - 1, which still fits.
std::uint32_t WidthOf(const UnitRange& range) {
  const std::int64_t first = std::max<std::int64_t>(range.first, std::numeric_limits<std::int32_t>::min());
  const std::int64_t last = std::min<std::int64_t>(range.last, std::numeric_limits<std::int32_t>::max());
  return static_cast<std::uint32_t>(last - first);
}

}  // namespace

LabelLookup::LabelLookup(std::span<const LabelUnitArea> areas) {
  if (areas.size() > kMostAreas) throw Failure("too many label areas");
  groups_.resize((areas.size() + 3) / 4);
  for (std::size_t i = 0; i < areas.size(); ++i) {
    Group& group = groups_[i / 4];
    const std::size_t lane = i % 4;
    const LabelUnitArea& area = areas[i];
    // A skipped area keeps its lane, so that bit i still means area i; its clear bit in
    // group.areas masks out whatever the zeroed ranges answer.
    if (!HoldsAny(area.x) || !HoldsAny(area.y)) continue;
    group.xFirst[lane] = FirstOf(area.x);
    group.xWidth[lane] = WidthOf(area.x) ^ kTopBit;
    group.yFirst[lane] = FirstOf(area.y);
    group.yWidth[lane] = WidthOf(area.y) ^ kTopBit;
    group.areas |= std::uint32_t{1} << lane;
  }
  inRows_ = arrangeInRows(areas);
}

// The areas that hold anything, row by row in the order given: each row
// one y range, its areas next to each other.
bool LabelLookup::arrangeInRows(std::span<const LabelUnitArea> areas) {
  std::size_t rows = 0;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const LabelUnitArea& area = areas[i];
    if (!HoldsAny(area.x) || !HoldsAny(area.y)) continue;
    const std::uint32_t yFirst = FirstOf(area.y);
    const std::uint32_t yWidth = WidthOf(area.y) ^ kTopBit;
    const bool sameRow = rows > 0 && rowsOf_.yFirst[rows - 1] == yFirst && rowsOf_.yWidth[rows - 1] == yWidth;
    if (sameRow) {
      Row& row = row_[rows - 1];
      const auto lane = static_cast<std::size_t>(std::bit_width(row.lanes));
      // A lane's bit is later shifted by firstArea, so a row's areas must follow each other
      // without a gap: with firstArea 4 and two lanes taken, only area 6 fits.
      if (lane == 4 || row.firstArea + lane != i) return false;
      row.xFirst[lane] = FirstOf(area.x);
      row.xWidth[lane] = WidthOf(area.x) ^ kTopBit;
      row.lanes |= std::uint32_t{1} << lane;
      continue;
    }
    if (rows == kMostRows) return false;
    for (std::size_t earlier = 0; earlier < rows; ++earlier) {
      if (rowsOf_.yFirst[earlier] == yFirst && rowsOf_.yWidth[earlier] == yWidth) return false;
    }
    rowsOf_.yFirst[rows] = yFirst;
    rowsOf_.yWidth[rows] = yWidth;
    rowsOf_.rows |= std::uint32_t{1} << rows;
    Row& row = row_[rows];
    row.firstArea = static_cast<std::uint32_t>(i);
    row.xFirst[0] = FirstOf(area.x);
    row.xWidth[0] = WidthOf(area.x) ^ kTopBit;
    row.lanes = 1;
    ++rows;
  }
  return true;
}

std::uint32_t LabelLookup::holdingByGroups(std::int32_t x, std::int32_t y) const {
  std::uint32_t mask = 0;
#if defined(__SSE2__)
  const __m128i topBit = _mm_set1_epi32(std::numeric_limits<std::int32_t>::min());
  const __m128i xs = _mm_set1_epi32(x);
  const __m128i ys = _mm_set1_epi32(y);
  // Values below a range count as outside too: 9 against 10 to 20 gives the offset 2^32 - 1, above
  // the width 10. The aligned loads rely on Group's alignas(16).
  const auto outside = [&topBit](__m128i at, const std::uint32_t* first, const std::uint32_t* width) {
    const __m128i offsets =
        _mm_xor_si128(_mm_sub_epi32(at, _mm_load_si128(reinterpret_cast<const __m128i*>(first))), topBit);
    return _mm_cmpgt_epi32(offsets, _mm_load_si128(reinterpret_cast<const __m128i*>(width)));
  };
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    const Group& group = groups_[g];
    const __m128i either =
        _mm_or_si128(outside(xs, group.xFirst, group.xWidth), outside(ys, group.yFirst, group.yWidth));
    // The complement also sets the bits above the four lanes; group.areas clears them.
    const auto inside = static_cast<std::uint32_t>(~_mm_movemask_ps(_mm_castsi128_ps(either)));
    mask |= (inside & group.areas) << (4 * g);
  }
#else
  const auto ux = static_cast<std::uint32_t>(x);
  const auto uy = static_cast<std::uint32_t>(y);
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    const Group& group = groups_[g];
    std::uint32_t inside = 0;
    for (std::size_t lane = 0; lane < 4; ++lane) {
      const bool in = ux - group.xFirst[lane] <= (group.xWidth[lane] ^ kTopBit) &&
                      uy - group.yFirst[lane] <= (group.yWidth[lane] ^ kTopBit);
      inside |= static_cast<std::uint32_t>(in) << lane;
    }
    mask |= (inside & group.areas) << (4 * g);
  }
#endif
  return mask;
}

}  // namespace map2dmf
