#pragma once
// The batch program once its arguments are read: the run on this host's
// files and clock, ended from outside by the ending signals, every file
// written so far flushed however it ends.

#include "batch/batch_options.h"

namespace map2dmf {

// Converts the maps options names (checked, neither help nor version) and
// gives the exit status, as RunBatch does; anything else that goes wrong
// is told on standard error and gives kExitFailure. A second ending signal
// of the same kind ends the process at once.
int RunBatchProgram(const BatchOptions& options);

}  // namespace map2dmf
