#pragma once
// The conversion of one chosen map, the same for both front ends: base
// name, source map and header, the map summary screen and its key, the
// processing log, and every tile of the grid with its DOS map file,
// preview, key and log line, in that order.

#include <cstdint>
#include <string>

#include "console/console_services.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "source/map_summary.h"
#include "source/source_records.h"
#include "tiling/tile_grid.h"
#include "tiling/tile_output.h"
#include "tiling/vector_pass.h"

namespace map2dmf {

class MapSummaryScreen;
class Selection;
class SourceMapReader;

// Told of a map's progress, for a front end that shows it its own way (the
// batch front end's progress line and summary). Every call comes after the
// step it reports has been done.
class MapObserver {
 public:
  virtual ~MapObserver() = default;
  // The header has been read; tileCount is the number of tiles the grid
  // will give (5 bands of 1 to 4 columns).
  virtual void mapOpened(const SourceHeader& header, const MapSummary& summary, int tileCount) {
    (void)header, (void)summary, (void)tileCount;
  }
  // The summary's rows are on the screen and its key is yet to come; the
  // reader stands after the header. For a line of the front end's own
  // below the rows (the interactive program's word on coverage).
  virtual void summaryShown(MapSummaryScreen& screen, SourceMapReader& reader, const SourceHeader& header,
                            const Selection& selection) {
    (void)screen, (void)reader, (void)header, (void)selection;
  }
  // The tile's file has its header block and the passes are about to run.
  // An output returned here is handed a copy of everything the passes
  // write to the file, in the same order, until tileFinished (the batch
  // front end's GeoJSON export).
  virtual TileOutput* tileStarted(const Tile& tile) {
    (void)tile;
    return nullptr;
  }
  // The tile's file is closed and its log line written.
  virtual void tileFinished(const Tile& tile, std::int32_t pointsWritten, std::int32_t labelsWritten) {
    (void)tile, (void)pointsWritten, (void)labelsWritten;
  }
  // The source map and the log are closed.
  virtual void mapFinished() {}
};

// Converts the map of one picker entry (not "STOP"): writes the empty
// line that follows the picker, parses the entry (the base name), opens
// and reads the source map, shows the map summary and waits for a key, creates the log,
// sets 80x43 text and runs every tile; then closes the source map and the
// log. pen carries over from one map to the next. A Failure propagates to
// the caller with every file closed and what was written kept.
void ConvertMap(const std::string& entry, ConsoleServices& console, FileSystem& fileSystem, Clock& clock, PenCarry& pen,
                MapObserver* observer = nullptr);

}  // namespace map2dmf
