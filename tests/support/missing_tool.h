#pragma once
// What a test does when the machine lacks something it needs (a program, a
// Python module, a kernel feature): on a developer's machine it skips and
// says what is missing; in continuous integration (CI=true, as CI services
// and .ci/run set it) it fails, so that a green run means every test ran.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace map2dmf {

inline bool InContinuousIntegration() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

// Ends the calling test, or its SetUp, as skipped or as failed; the caller
// returns right after it:
//   if (!found) return SkipOrFailWithoutTool("tmux is not installed (Debian: tmux)");
// The failure is fatal, so that a test body after a failing SetUp does not
// run.
inline void SkipOrFailWithoutTool(const std::string& missing) {
  if (InContinuousIntegration()) {
    FAIL() << missing << " (CI=true: a test that cannot run fails)";
  }
  GTEST_SKIP() << missing;
}

}  // namespace map2dmf
