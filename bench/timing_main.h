#pragma once
// The main of every timing program: what its run returns, or, when the
// run throws, status 1 with the failure on standard error after the
// program's name, as the project's programs report theirs.

#include <cstdio>
#include <exception>
#include <functional>

namespace map2dmf {

inline int TimingMain(const char* program, const std::function<int()>& run) {
  try {
    return run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", program, error.what());
    return 1;
  }
}

}  // namespace map2dmf
