#pragma once
// Which tiles of a map's grid hold a point, for a pass that serves every
// tile at once: one bit per tile, in walk order, set exactly where the
// tile's TileArea holds the point (PointInTile on all four edges).
//
// The grid's bands are 36000 MapUnits tall and follow each other from the
// map's north edge, sharing their edges: the point's offset below the
// first band's top names the band (two bands on a shared edge), and only
// that band's columns are tested.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "tiling/tile_grid.h"
#include "tiling/vector_pass.h"

namespace map2dmf {

class TileLookup {
 public:
  static constexpr std::size_t kMostTiles = 32;

  // The tiles in walk order, as TileGrid::Walk gives them; tiles of any
  // other arrangement are looked up one by one.
  explicit TileLookup(std::span<const Tile> tiles);

  std::uint32_t holding(std::int32_t x, std::int32_t y) const {
    if (!regular_) return holdingOneByOne(x, y);
    const std::uint32_t below = static_cast<std::uint32_t>(y) - top_;
    if (below > kBandCount * kBandHeight) return 0;
    const std::uint32_t band = below / kBandHeight;
    std::uint32_t mask = bands_[band].holding(x);
    // On the edge between two bands: in both.
    if (below == band * kBandHeight && band > 0) mask |= bands_[band - 1].holding(x);
    return mask;
  }

  // Every tile's bit.
  std::uint32_t all() const { return all_; }

 private:
  static constexpr std::uint32_t kBandCount = 5;
  static constexpr std::uint32_t kBandHeight = 36000;
  static constexpr std::size_t kMostColumns = 4;

  // One band's columns: x lies in a column when x - left, taken modulo
  // 2^32, is at most its width; a column that holds no point at all (or
  // is not there) has no bit in `columns`.
  struct Band {
    std::array<std::uint32_t, kMostColumns> left{};
    std::array<std::uint32_t, kMostColumns> width{};
    std::uint32_t columns = 0;
    int firstTile = 0;

    std::uint32_t holding(std::int32_t x) const {
      std::uint32_t mask = 0;
      for (std::size_t c = 0; c < kMostColumns; ++c) {
        mask |= static_cast<std::uint32_t>(static_cast<std::uint32_t>(x) - left[c] <= width[c]) << c;
      }
      return (mask & columns) << firstTile;
    }
  };

  bool arrange(std::span<const Tile> tiles);
  std::uint32_t holdingOneByOne(std::int32_t x, std::int32_t y) const;

  bool regular_ = false;
  std::uint32_t top_ = 0;
  // The five bands, and one that holds nothing for a point on the last
  // band's south edge to look at.
  std::array<Band, kBandCount + 1> bands_{};
  std::vector<TileArea> areas_;
  std::uint32_t all_ = 0;
};

}  // namespace map2dmf
