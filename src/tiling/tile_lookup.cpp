#include "tiling/tile_lookup.h"

#include <stdexcept>

#include "common/numbers.h"

namespace map2dmf {

TileLookup::TileLookup(std::span<const Tile> tiles) {
  if (tiles.size() > kMostTiles) throw std::invalid_argument("TileLookup: more tiles than bits");
  all_ = tiles.size() == kMostTiles ? ~std::uint32_t{0} : (std::uint32_t{1} << tiles.size()) - 1;
  for (const Tile& tile : tiles) areas_.emplace_back(tile.top, tile.bottom, tile.left, tile.right);
  regular_ = arrange(tiles);
  for (std::size_t stretch = 0; stretch < kStretches; ++stretch) {
    const std::uint32_t first = static_cast<std::uint32_t>(stretch) << kStretchShift;
    const std::uint32_t last = first + (1u << kStretchShift) - 1;
    const std::uint32_t band = first / kBandHeight;
    const bool holdsEdge = first % kBandHeight == 0 || last / kBandHeight != band || band >= kBandCount;
    bandAt_[stretch] = holdsEdge ? kStretchWithEdge : static_cast<std::uint8_t>(band);
  }
}

// The bands of TileGrid::Walk: five of them, each 36000 units below the
// one before it (in 32-bit wrap-around, as the grid computes them) and
// as tall, with one to four columns in order.
bool TileLookup::arrange(std::span<const Tile> tiles) {
  if (tiles.empty()) return false;
  top_ = static_cast<std::uint32_t>(tiles.front().top);
  std::size_t next = 0;
  for (std::uint32_t band = 0; band < kBandCount; ++band) {
    const std::int32_t top = Wrap32(std::int64_t{tiles.front().top} + std::int64_t{kBandHeight} * band);
    Band& columns = bands_[band];
    columns.firstTile = static_cast<std::uint32_t>(next);
    for (std::size_t c = 0; next < tiles.size() && tiles[next].band == static_cast<int>(band + 1); ++c, ++next) {
      const Tile& tile = tiles[next];
      if (c == kMostColumns || tile.column != static_cast<int>(c + 1) || tile.top != top ||
          tile.bottom != Wrap32(std::int64_t{top} + kBandHeight)) {
        return false;
      }
      columns.left[c] = static_cast<std::uint32_t>(tile.left);
      columns.width[c] = static_cast<std::uint32_t>(tile.right) - static_cast<std::uint32_t>(tile.left);
      columns.flippedWidth[c] = columns.width[c] ^ (std::uint32_t{1} << 31);
      // A tile whose edges come the wrong way round holds no point.
      if (tile.top <= tile.bottom && tile.left <= tile.right) columns.columns |= std::uint32_t{1} << c;
    }
  }
  return next == tiles.size();
}

std::uint32_t TileLookup::holdingOneByOne(std::int32_t x, std::int32_t y) const {
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i < areas_.size(); ++i) mask |= static_cast<std::uint32_t>(areas_[i].holds(x, y)) << i;
  return mask;
}

}  // namespace map2dmf
