#pragma once
// How a run of any of the programs ends, as its exit status.

namespace map2dmf {

enum ExitStatus : int {
  kExitSuccess = 0,        // "STOP" chosen, or every map converted
  kExitFailure = 1,        // a failure ended the run through its report
  kExitUsage = 2,          // bad arguments, or a map that cannot be taken
  kExitInterrupted = 130,  // the break key or an ending signal
};

}  // namespace map2dmf
