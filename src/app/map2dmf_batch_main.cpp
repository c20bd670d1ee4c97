// map2dmf-batch: converts winAPRS maps with no screen and no keys. The same
// main serves every host; what differs comes through platform/host.h.

#include <iostream>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "batch/batch_program.h"
#include "batch/batch_progress.h"
#include "common/exit_status.h"
#include "common/version.h"
#include "platform/host.h"
#include "platform/standard_streams.h"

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
  return RunBatchProgram(options);
}

}  // namespace
}  // namespace map2dmf

int main(int argc, char** argv) {
  // Comes before argument parsing, whose errors already write to standard error.
  map2dmf::ReserveStandardStreams();
  return map2dmf::Main(map2dmf::ProgramArguments(argc, argv));
}
