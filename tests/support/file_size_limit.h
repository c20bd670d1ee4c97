#pragma once
// A file-size limit on the test's own process for the life of a scope, as
// `ulimit -f` sets one for a shell: a write to a plain file stores what
// fits below the limit and then fails with EFBIG. SIGXFSZ, which would kill
// the process at the limit, is ignored meanwhile, as both front ends
// ignore it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

namespace map2dmf {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    EXPECT_EQ(sigaction(SIGXFSZ, &ignore, &previousAction_), 0);
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &previousLimit_), 0);
    rlimit limit = previousLimit_;
    limit.rlim_cur = std::min<rlim_t>(static_cast<rlim_t>(bytes), previousLimit_.rlim_max);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previousLimit_);
    sigaction(SIGXFSZ, &previousAction_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct sigaction previousAction_ {};
  rlimit previousLimit_{};
};

}  // namespace map2dmf
