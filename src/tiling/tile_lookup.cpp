#include "tiling/tile_lookup.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "common/numbers.h"

namespace map2dmf {
namespace {

// A tile's edges, inclusive, in 64 bits: a box holds no point when either
// pair comes the wrong way round.
struct Box {
  std::int64_t top = 0;
  std::int64_t bottom = 0;
  std::int64_t left = 0;
  std::int64_t right = 0;

  static Box Of(const Tile& tile) { return {tile.top, tile.bottom, tile.left, tile.right}; }
  bool empty() const { return top > bottom || left > right; }
  bool meets(const Box& other) const {
    return left <= other.right && other.left <= right && top <= other.bottom && other.top <= bottom;
  }
  // Only ever compared, so a double's rounding does no harm.
  double size() const {
    return empty() ? 0.0 : static_cast<double>(bottom - top + 1) * static_cast<double>(right - left + 1);
  }
};

// The largest of the four boxes that cut `other` off one side of `box`;
// it meets `other` no longer.
Box CutOff(const Box& box, const Box& other) {
  const Box cuts[] = {{box.top, box.bottom, other.right + 1, box.right},
                      {box.top, box.bottom, box.left, other.left - 1},
                      {other.bottom + 1, box.bottom, box.left, box.right},
                      {box.top, other.top - 1, box.left, box.right}};
  const Box* best = &cuts[0];
  for (const Box& cut : cuts) {
    if (cut.size() > best->size()) best = &cut;
  }
  return *best;
}

// The tile's own box with every other tile cut off it, one at a time:
// each cut only shrinks the box, so no tile cut off before comes back.
TileLookup::SoleArea SoleAreaOf(std::span<const Tile> tiles, std::size_t tile) {
  Box sole = Box::Of(tiles[tile]);
  for (std::size_t other = 0; other < tiles.size() && !sole.empty(); ++other) {
    const Box box = Box::Of(tiles[other]);
    if (other != tile && !box.empty() && sole.meets(box)) sole = CutOff(sole, box);
  }
  if (sole.empty()) return {};
  // A width of 2^32 does not fit: one unit less is as sole.
  constexpr std::int64_t kWidest = std::numeric_limits<std::uint32_t>::max();
  return {
      static_cast<std::uint32_t>(sole.left), static_cast<std::uint32_t>(std::min(sole.right - sole.left + 1, kWidest)),
      static_cast<std::uint32_t>(sole.top), static_cast<std::uint32_t>(std::min(sole.bottom - sole.top + 1, kWidest))};
}

}  // namespace

TileLookup::TileLookup(std::span<const Tile> tiles) {
  if (tiles.size() > kMostTiles) throw std::invalid_argument("TileLookup: more tiles than bits");
  all_ = tiles.size() == kMostTiles ? ~std::uint32_t{0} : (std::uint32_t{1} << tiles.size()) - 1;
  for (const Tile& tile : tiles) areas_.emplace_back(tile.top, tile.bottom, tile.left, tile.right);
  regular_ = arrange(tiles);
  for (std::size_t tile = 0; tile < tiles.size(); ++tile) soleAreas_.push_back(SoleAreaOf(tiles, tile));
  for (std::size_t stretch = 0; stretch < kStretches; ++stretch) {
    const std::uint32_t first = static_cast<std::uint32_t>(stretch) << kStretchShift;
    const std::uint32_t last = first + (1u << kStretchShift) - 1;
    const std::uint32_t band = first / kBandHeight;
    const bool holdsEdge = first % kBandHeight == 0 || last / kBandHeight != band || band >= kBandCount;
    bandAt_[stretch] = holdsEdge ? kStretchWithEdge : static_cast<std::uint8_t>(band);
  }
}

// The bands of TileGrid::Walk: five of them, each a degree below the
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
