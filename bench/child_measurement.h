#pragma once
// Runs one piece of work in a forked child, so that its peak memory is its
// own: the kernel keeps each process's high-water resident set, and the
// parent reads it back with wait4. The work times itself and its report
// comes back through a pipe.

#include <cstdint>
#include <functional>
#include <string>

namespace map2dmf {

// What the work tells of itself.
struct WorkReport {
  double seconds = 0;  // the timed part of the work
  std::int64_t tiles = 0;
  std::int64_t points = 0;
  std::int64_t labels = 0;
};

struct ChildMeasurement {
  bool succeeded = false;
  std::string failure;  // the work's failure message, or how the child ended
  WorkReport report;
  // The child's peak resident set. It starts from the parent's resident set
  // at the fork, which therefore has to be small.
  std::int64_t peakResidentKiB = 0;
};

// An exception from work ends the child and becomes the failure. The child
// takes the default action for Ctrl-C, whatever the parent does with it.
ChildMeasurement MeasureInChild(const std::function<WorkReport()>& work);

// The resident set of this process now, in KiB; 0 where it cannot be read.
std::int64_t CurrentResidentKiB();

}  // namespace map2dmf
