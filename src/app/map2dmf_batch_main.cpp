// map2dmf-batch: converts winAPRS maps with no screen and no keys. The same
// main serves every host; what differs comes through platform/host.h.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "batch/batch_conversion.h"
#include "batch/batch_progress.h"
#include "common/exit_status.h"
#include "common/stop_token.h"
#include "common/version.h"
#include "platform/ending_signals.h"
#include "platform/host.h"
#include "platform/standard_streams.h"
#include "platform/system_clock.h"

namespace map2dmf {
namespace {

int Main(const std::vector<std::string>& arguments) {
  BatchOptions options;
  try {
    options = ParseBatchArguments(arguments);
    if (options.help) {
      std::cout << BatchUsage();
      return kExitSuccess;
    }
    if (options.version) {
      std::cout << VersionText(kBatchProgram);
      return kExitSuccess;
    }
    CheckBatchOptions(options);
  } catch (const ArgumentError& error) {
    std::cerr << Joined(kBatchProgram, ": ", error.what(), "\nTry '", kBatchProgram,
                        " --help' for more information.\n");
    return kExitUsage;
  }
  StopSource stop;
  const EndingSignals signals(stop, EndingSignals::Second::kEndsAtOnce);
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

}  // namespace
}  // namespace map2dmf

int main(int argc, char** argv) {
  map2dmf::ReserveStandardStreams();
  return map2dmf::Main(map2dmf::ProgramArguments(argc, argv));
}
