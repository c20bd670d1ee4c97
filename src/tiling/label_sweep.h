#pragma once
// The labels of a map offered to a set of tiles at once, in one walk from
// where the points end: the counted labels, then the trailing short ones.
// A label lies in a tile by the label passes' own test (LabelInTile); the
// label areas pass over most labels on their integers first. The sweep
// writes what each tile takes; the coverage read only asks whether any
// tile takes it. Either way the labels counted for the coverage are the
// records the file holds whole.

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "common/stop_token.h"
#include "source/source_map_reader.h"
#include "source/source_records.h"
#include "tiling/label_lookup.h"
#include "tiling/label_pass.h"
#include "tiling/label_records.h"
#include "tiling/map_coverage.h"
#include "tiling/tile_grid.h"

namespace map2dmf {

class LabelTiles {
 public:
  explicit LabelTiles(std::span<const Tile> tiles) : lookup_(AreasOf(tiles)), tiles_(tiles.begin(), tiles.end()) {}

  // take(tile, latitude, longitude) for each tile, in walk order, that the
  // label lies in, with the label's degrees made once and only for a label
  // that some tile's area holds; whether any tile took it.
  template <typename Take>
  bool offer(std::int32_t x, std::int32_t y, Take take) const {
    std::uint32_t holding = lookup_.holding(x, y);
    if (holding == 0) return false;
    const float longitude = XToLongitude(x);
    const float latitude = YToLatitude(y);
    bool taken = false;
    for (; holding != 0; holding &= holding - 1) {
      const auto index = static_cast<std::size_t>(std::countr_zero(holding));
      const Tile& tile = tiles_[index];
      if (!LabelInTile(longitude, latitude, tile.northLat, tile.southLat, tile.westLon, tile.eastLon)) continue;
      take(index, latitude, longitude);
      taken = true;
    }
    return taken;
  }

 private:
  static std::vector<LabelUnitArea> AreasOf(std::span<const Tile> tiles) {
    std::vector<LabelUnitArea> areas;
    areas.reserve(tiles.size());
    for (const Tile& tile : tiles) areas.push_back(LabelUnitArea::Of(tile));
    return areas;
  }

  LabelLookup lookup_;
  std::vector<Tile> tiles_;
};

// Both label walks from the reader's current position, as the label passes
// read: takeCounted(record, tile, latitude, longitude) and
// takeShort(record, tile, latitude, longitude) for each tile that takes a
// label, met(x, y, counted, inTiles) for every label the file holds whole,
// which is counted in the coverage.
template <typename TakeCounted, typename TakeShort, typename Met>
void FollowLabelsInTiles(SourceMapReader& reader, std::int16_t labelCount, const LabelTiles& tiles,
                         MapCoverage& coverage, StopToken stop, TakeCounted takeCounted, TakeShort takeShort, Met met) {
  int sinceCheck = 0;
  constexpr int kRecordsPerCheck = 4096;
  const auto checkNowAndThen = [&sinceCheck, stop] {
    if (++sinceCheck == kRecordsPerCheck) {
      sinceCheck = 0;
      stop.throwIfStopped();
    }
  };
  FollowCountedLabels(reader, labelCount, [&](const LabelRecord& record, bool whole) {
    const bool inTiles = tiles.offer(record.x, record.y, [&](std::size_t tile, float latitude, float longitude) {
      takeCounted(record, tile, latitude, longitude);
    });
    if (whole) {
      ++coverage.countedLabels;
      coverage.countedLabelsInTiles += inTiles ? 1 : 0;
      met(record.x, record.y, true, inTiles);
    }
    checkNowAndThen();
  });
  FollowTrailingLabels(reader, [&](const ShortLabelRecord& record, bool whole) {
    const bool inTiles = tiles.offer(record.x, record.y, [&](std::size_t tile, float latitude, float longitude) {
      takeShort(record, tile, latitude, longitude);
    });
    if (whole) {
      ++coverage.shortLabels;
      coverage.shortLabelsInTiles += inTiles ? 1 : 0;
      met(record.x, record.y, false, inTiles);
    }
    checkNowAndThen();
  });
}

}  // namespace map2dmf
