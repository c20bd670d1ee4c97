/*
 * Runs one batch on the host's own files, clock and standard streams, with ending signals reaching
 * it as a stop request and an escaped exception becoming a message and a failure status.
 */
#include "batch/batch_program.h"

#include <exception>
#include <iostream>
#include <memory>

#include "batch/batch_conversion.h"
#include "batch/batch_progress.h"
#include "common/exit_status.h"
#include "common/stop_token.h"
#include "platform/ending_signals.h"
#include "platform/file_system.h"
#include "platform/host.h"
#include "platform/system_clock.h"

namespace map2dmf {

int RunBatchProgram(const BatchOptions& options) {
  StopSource stop;
  const EndingSignals signals(stop, EndingSignals::Second::kEndsAtOnce);
  // Stays at failure unless RunBatch returns, so an exception still reaches the flush and return
  // below.
  int status = kExitFailure;
  try {
    const std::unique_ptr<FileSystem> fileSystem = MakeHostFileSystem();
    SystemClock clock;
    status = RunBatch(options, *fileSystem, clock, {std::cout, std::cerr, StandardErrorIsTerminal()}, stop.token());
  } catch (const std::exception& error) {
    std::cerr << Joined(kBatchProgram, ": ", error.what(), "\n");
  }
  FlushAllOpenFiles();
  return status;
}

}  // namespace map2dmf
