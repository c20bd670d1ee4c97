#pragma once
// What a fuzz target does when the code under test breaks one of its
// promises: say which one and abort, so that libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

namespace map2dmf {

[[noreturn]] inline void FuzzCheckFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, what);
  std::abort();
}

}  // namespace map2dmf

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::map2dmf::FuzzCheckFailed(#condition, __FILE__, __LINE__))
