// map2dmf-batch: converts winAPRS maps with no screen and no keys.

#include <unistd.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "common/version.h"
#include "convert/batch_conversion.h"
#include "platform/ending_signals.h"
#include "platform/posix_file_system.h"
#include "platform/standard_streams.h"
#include "platform/system_clock.h"

namespace map2dmf {
namespace {

int Main(int argc, char** argv) {
  ReserveStandardStreams();
  BatchOptions options;
  try {
    options = ParseBatchArguments(std::vector<std::string>(argv + 1, argv + argc));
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
    std::cerr << kBatchProgram << ": " << error.what() << "\n"
              << "Try '" << kBatchProgram << " --help' for more information.\n";
    return kExitUsage;
  }
  const EndingSignals signals(EndingSignals::Second::kEndsAtOnce);
  int status = kExitFailure;
  try {
    PosixFileSystem fileSystem;
    SystemClock clock;
    status = RunBatch(options, fileSystem, clock, {std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1});
  } catch (const std::exception& error) {
    std::cerr << kBatchProgram << ": " << error.what() << "\n";
  }
  FlushAllOpenFiles();
  return status;
}

}  // namespace
}  // namespace map2dmf

int main(int argc, char** argv) { return map2dmf::Main(argc, argv); }
