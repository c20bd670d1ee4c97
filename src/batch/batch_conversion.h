#pragma once
// The batch front end's run: maps named on the command line converted in
// order with no screen and no keys, each as if the operator had chosen it
// in the picker of its own directory, so that its DOS map files and its log
// come out as the interactive program writes them.

#include <iosfwd>

#include "batch/batch_options.h"
#include "common/exit_status.h"
#include "common/stop_token.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace map2dmf {

struct BatchStreams {
  std::ostream& out;           // a summary per converted map
  std::ostream& err;           // progress and failures
  bool errIsTerminal = false;  // progress as a bar rather than a line per tile
};

// Converts the maps in the order given through host, with the pen and
// colour carried from one map to the next; stops at the first map that
// fails. After each map, its summary and how much of it the tiles take;
// with a picture directory, the tiles' pictures and the map's overview.
// Each map is read once for all its tiles, several maps at once
// (options.jobs), its files staged and published in the order given; with
// --tile-by-tile, --geojson or --png, or where host cannot stage files,
// the maps are converted one after another, each tile reading its map
// again. host must be safe to use from several threads at once unless
// options.jobs is 1. The exit status: kExitSuccess, kExitFailure,
// kExitUsage when a map's name begins with STOP, makes no file names or
// names its log as a device (nothing is converted then), or
// kExitInterrupted once stop is asked for (the break key, an ending
// signal), or for standard output or error that can no longer be written.
int RunBatch(const BatchOptions& options, FileSystem& host, Clock& clock, const BatchStreams& streams, StopToken stop);

// One job per processor, at most kMostJobs.
int DefaultJobs();

}  // namespace map2dmf
