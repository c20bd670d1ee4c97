// The sweep's own rules; what it writes against the passes of each tile,
// through the real DOS map writer, is tested with the conversion
// (tests/convert/map_sweep_test.cpp).
#include "tiling/tile_sweep.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/stop_token.h"
#include "mapbuild/map_builder.h"
#include "support/open_map.h"
#include "tiling/map_coverage.h"
#include "tiling/pen_forecast.h"
#include "tiling/recording_tile_output.h"

namespace map2dmf {
namespace {

// Every delta a plain tile's point can have, rounded as the passes round.
TEST(TileSweep, PlainTilePlotsRoundAsTheTilesScale) {
  for (std::uint32_t delta = 0; delta <= kWidestPlainTile; ++delta) {
    ASSERT_EQ(RoundInPlainTilePlot(delta), RoundInTilePlot(delta)) << delta;
  }
}

// A stop asked for ends the forecast, the sweep and the coverage read at
// their next look, with Interrupted.
TEST(TileSweep, AStopEndsEveryWalkWithInterrupted) {
  MapBuilder bytes;
  bytes.edges(1'980'000, 2'200'000, 1'476'000, 1'656'000).point(3, 2'000'000, 1'500'000);
  bytes.polyline(3, {{2'000'000, 1'500'000}, {2'001'000, 1'500'000}});
  OpenMap map(bytes);
  std::vector<Tile> tiles;
  TileGrid::Walk(map.header, "R", [&](const Tile& tile) { tiles.push_back(tile); });
  StopSource source;
  source.requestStop();
  EXPECT_THROW(PenForecast(map.reader, map.header, tiles, source.token()), Interrupted);
  EXPECT_THROW(MapCoverage::Measure(map.reader, map.header, nullptr, source.token()), Interrupted);
  std::vector<RecordingTileOutput> outputs(tiles.size());
  std::vector<TileSweep<TileOutput>::Part> parts;
  for (std::size_t i = 0; i < tiles.size(); ++i) parts.push_back({&tiles[i], &outputs[i], PenCarry{}});
  TileSweep<TileOutput> sweep(map.header, parts);
  EXPECT_THROW(sweep.run(map.reader, source.token()), Interrupted);
  // Unstopped, the same walks run through.
  EXPECT_NO_THROW(MapCoverage::Measure(map.reader, map.header, nullptr, StopSource().token()));
}

}  // namespace
}  // namespace map2dmf
