#pragma once
// One map converted for the batch front end in one sweep of its records
// (TileSweep), where the interactive program reads the map again for each
// tile: the same files, the same bytes and the same pen left for the next
// map as ConvertMap gives, written under fresh names and put under their
// own names only when the map's turn comes (publish). Every tile's file is
// open at once for the sweep, with a buffer each, so memory is bounded by
// the tile count (at most 20), not by the map.

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/stop_token.h"
#include "convert/map_conversion.h"
#include "convert/staging_file_system.h"
#include "output/processing_log.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "source/map_summary.h"
#include "source/selection.h"
#include "source/source_map_reader.h"
#include "tiling/map_coverage.h"
#include "tiling/tile_grid.h"
#include "tiling/vector_pass.h"

namespace map2dmf {

class DmfWriter;

class MapSweep {
 public:
  // files: where the map is read and its files are created (they are
  // staged through it); entry: the map's picker entry. A map of at least
  // writesBehindFrom point records writes its tiles' files on a thread of
  // the sweep's own while the sweep lays out their next lines; files must
  // then be safe to use from two threads at once. The batch front end does
  // not ask for it: on the hosts measured so far the sweep slowed by as
  // much as the writes it no longer waited for.
  //
  // A map of at least sweepsInTwoFrom point records (and two tiles or
  // more) is swept twice at once, on two threads, each writing half of the
  // tiles' files and passing over the other half's lines: each thread's
  // lines go from its own core to the kernel, where one thread writing
  // what another laid out costs as much again in moving them. Both read
  // the whole map. files must then be safe to use from two threads at
  // once.
  MapSweep(FileSystem& files, Clock& clock, std::string entry,
           std::int64_t writesBehindFrom = std::numeric_limits<std::int64_t>::max(),
           std::int64_t sweepsInTwoFrom = std::numeric_limits<std::int64_t>::max());

  // Measured on a 15-core host, two sweeps against one: 0.89 of the time
  // for a map of four million points, 0.85 for ten; one of two million
  // came out between 0.95 and 1.00, one of a million took 1.04 times as
  // long (the second thread, reader and buffers cost what they save).
  static constexpr std::int64_t kSweepsInTwoFrom = 3'000'000;
  ~MapSweep();
  MapSweep(const MapSweep&) = delete;
  MapSweep& operator=(const MapSweep&) = delete;

  // Parses the entry, opens the map, reads its header and lays its grid.
  // Fails as ConvertMap fails on its way there.
  void open();
  // Whether the pen the map comes in with changes what its tiles write:
  // only for records before its first polyline start.
  bool needsPen() const { return needsPen_; }
  // Whether the map leaves the pen as it came: it has no point records.
  bool passesPenOn() const { return passesPenOn_; }

  // The log and every tile, staged and closed; the map closed. Fails where
  // a tile-by-tile conversion would fail, though not always at the same
  // place: what is staged then is of no use.
  // stop ends it with Interrupted once asked for.
  void convert(PenCarry mapPen, StopToken stop);
  // What the last tile leaves for the next map (when the map does not
  // pass the pen on).
  PenCarry endPen() const { return endPen_; }

  // The tiles in walk order, then the log, under their names: a failure
  // leaves the files before it published, the rest staged.
  void publish() { staging_.publish(); }
  // Removes whatever is still staged.
  void discard() { staging_.discard(); }

  // What a tile-by-tile conversion tells its observer, told at once.
  void report(MapObserver& observer) const;
  // How much of the map its tiles take, counted on the way: what
  // MapCoverage::Measure gives in one more read, but for the box the
  // records lie in, left empty (the overview picture that draws it is made
  // tile by tile).
  const MapCoverage& coverage() const { return coverage_; }

 private:
  struct TileCounts {
    std::int32_t pointsWritten = 0;
    std::int32_t labelsWritten = 0;
  };
  // What a sweep tells of the tiles: each one's counts, the pen the last
  // one leaves, and the coverage counted.
  struct Swept {
    std::vector<TileCounts> counts;
    PenCarry lastEndPen;
    MapCoverage coverage;
  };

  Swept sweepTiles(const std::vector<DmfWriter*>& outputs, const std::vector<PenCarry>& startPens,
                   SourceMapReader& reader, StopToken stop);
  Swept sweepInTwo(const std::vector<DmfWriter*>& writers, const std::vector<PenCarry>& startPens, StopToken stop);

  StagingFileSystem staging_;
  Clock& clock_;
  std::int64_t writesBehindFrom_;
  std::int64_t sweepsInTwoFrom_;
  std::string entry_;
  std::optional<Selection> selection_;
  SourceMapReader reader_;
  SourceHeader header_;
  std::vector<Tile> tiles_;
  bool needsPen_ = false;
  bool passesPenOn_ = false;
  std::vector<TileCounts> counts_;
  PenCarry endPen_;
  MapCoverage coverage_;
};

}  // namespace map2dmf
