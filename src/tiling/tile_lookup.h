#pragma once
// Which tiles of a map's grid hold a point, for a pass that serves every
// tile at once: one bit per tile, in walk order, set exactly where the
// tile's TileArea holds the point (PointInTile on all four edges).
//
// The grid's bands are a degree of MapUnits tall and follow each other
// from the map's north edge, sharing their edges: the point's offset below
// the first band's top names the band (two bands on a shared edge), and
// only that band's columns are tested.
//
// Each tile also has a sole area: a box inside it that no other tile
// reaches, where a point lies in that tile alone. A run of points within
// one tile is tested against it alone, at a fraction of the lookup's cost.

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/grid_units.h"
#include "tiling/tile_grid.h"
#include "tiling/vector_pass.h"

namespace map2dmf {

class TileLookup {
 public:
  static constexpr std::size_t kMostTiles = 32;

  // x - left below width and y - top below height, both taken modulo
  // 2^32: an area of no width or height holds no point.
  struct SoleArea {
    std::uint32_t left = 0;
    std::uint32_t width = 0;
    std::uint32_t top = 0;
    std::uint32_t height = 0;

    [[gnu::always_inline]] bool holds(std::int32_t x, std::int32_t y) const {
      const bool xInside = static_cast<std::uint32_t>(x) - left < width;
      const bool yInside = static_cast<std::uint32_t>(y) - top < height;
      return xInside & yInside;
    }
  };

  // The tiles in walk order, as TileGrid::Walk gives them; tiles of any
  // other arrangement are looked up one by one.
  explicit TileLookup(std::span<const Tile> tiles);

  [[gnu::always_inline]] std::uint32_t holding(std::int32_t x, std::int32_t y) const {
    if (!regular_) return holdingOneByOne(x, y);
    const std::uint32_t below = static_cast<std::uint32_t>(y) - top_;
    if (below > kBandCount * kBandHeight) return 0;
    // Most offsets name their band through the table; a stretch that holds
    // an edge between bands is worked out.
    const std::uint8_t band = bandAt_[below >> kStretchShift];
    if (band != kStretchWithEdge) return bands_[band].holding(x);
    return holdingNearEdge(below, x);
  }

  // Every tile's bit.
  std::uint32_t all() const { return all_; }

  // Where holding(x, y) is the tile's bit alone; it may be empty.
  const SoleArea& soleAreaOf(std::size_t tile) const { return soleAreas_[tile]; }

 private:
  static constexpr std::uint32_t kBandCount = 5;
  static constexpr std::uint32_t kBandHeight = kMapUnitsPerDegree;
  static constexpr std::size_t kMostColumns = 4;

  // One band's columns: x lies in a column when x - left, taken modulo
  // 2^32, is at most its width; a column that holds no point at all (or
  // is not there) has no bit in `columns`.
  // The four columns are tested at once where the processor has SSE2,
  // with the unsigned comparison made signed by flipping the top bits.
  struct alignas(64) Band {
    std::array<std::uint32_t, kMostColumns> left{};
    std::array<std::uint32_t, kMostColumns> width{};
    std::array<std::uint32_t, kMostColumns> flippedWidth{};  // width ^ 2^31
    std::uint32_t columns = 0;
    std::uint32_t firstTile = 0;

    [[gnu::always_inline]] std::uint32_t holding(std::int32_t x) const {
#if defined(__SSE2__)
      const __m128i topBit = _mm_set1_epi32(std::numeric_limits<std::int32_t>::min());
      const __m128i lefts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left.data()));
      const __m128i widths = _mm_loadu_si128(reinterpret_cast<const __m128i*>(flippedWidth.data()));
      const __m128i offsets = _mm_xor_si128(_mm_sub_epi32(_mm_set1_epi32(x), lefts), topBit);
      const __m128i outside = _mm_cmpgt_epi32(offsets, widths);
      const auto inside = static_cast<std::uint32_t>(~_mm_movemask_ps(_mm_castsi128_ps(outside)));
      return (inside & columns) << firstTile;
#else
      const auto at = static_cast<std::uint32_t>(x);
      const auto in = [&](std::size_t c) { return static_cast<std::uint32_t>(at - left[c] <= width[c]) << c; };
      return ((in(0) | in(1) | in(2) | in(3)) & columns) << firstTile;
#endif
    }
  };

  bool arrange(std::span<const Tile> tiles);
  std::uint32_t holdingOneByOne(std::int32_t x, std::int32_t y) const;
  std::uint32_t holdingNearEdge(std::uint32_t below, std::int32_t x) const {
    const std::uint32_t band = below / kBandHeight;
    std::uint32_t mask = bands_[band].holding(x);
    // On the edge between two bands: in both.
    if (below == band * kBandHeight && band > 0) mask |= bands_[band - 1].holding(x);
    return mask;
  }

  // The offsets below the first band's top in stretches of 256 units: the
  // band of each stretch that holds no band edge.
  static constexpr int kStretchShift = 8;
  static constexpr std::uint8_t kStretchWithEdge = 0xFF;
  static constexpr std::size_t kStretches = (kBandCount * kBandHeight >> kStretchShift) + 1;
  std::array<std::uint8_t, kStretches> bandAt_{};

  // The five bands, and one that holds nothing for a point on the last
  // band's south edge to look at.
  std::array<Band, kBandCount + 1> bands_{};
  std::vector<TileArea> areas_;
  std::vector<SoleArea> soleAreas_;
  std::uint32_t top_ = 0;
  std::uint32_t all_ = 0;
  bool regular_ = false;
};

}  // namespace map2dmf
