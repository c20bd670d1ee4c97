#pragma once
// The batch front end's run: maps named on the command line converted in
// order with no screen and no keys, each as if the operator had chosen it
// in the picker of its own directory, so that its DOS map files and its log
// come out as the interactive program writes them.

#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/exit_status.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace map2dmf {

inline constexpr std::string_view kBatchProgram = "map2dmf-batch";

struct BatchOptions {
  bool help = false;
  std::optional<std::string> outputDirectory;
  std::vector<std::string> maps;
};

// A command line the batch front end cannot take (exit status 2).
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The arguments after the program's name.
BatchOptions ParseBatchArguments(const std::vector<std::string>& arguments);
// The output directory must exist and every map must be a file that is
// there: the picker offers no other.
void CheckBatchOptions(const BatchOptions& options);
// What --help prints.
std::string_view BatchUsage();

struct BatchStreams {
  std::ostream& out;           // a summary per converted map
  std::ostream& err;           // progress and failures
  bool errIsTerminal = false;  // progress as a bar rather than a line per tile
};

// Converts the maps in the order given through host, with the pen and
// colour carried from one map to the next; stops at the first map that
// fails. The exit status: kExitSuccess, kExitFailure or kExitInterrupted.
int RunBatch(const BatchOptions& options, FileSystem& host, Clock& clock, const BatchStreams& streams);

}  // namespace map2dmf
