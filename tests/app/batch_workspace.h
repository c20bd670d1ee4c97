#pragma once
// The fixture of the tests that run the real map2dmf-batch: the
// executable, and a fresh directory with maps/ and out/ to run it in.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/test_files.h"

namespace map2dmf {

class BatchWorkspace : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("MAP2DMF_BUILD_DIR");
    ASSERT_NE(build, nullptr) << "MAP2DMF_BUILD_DIR is not set (run the tests through CTest)";
    executable_ = std::filesystem::path(build) / "src/app/map2dmf-batch";
    ASSERT_TRUE(std::filesystem::exists(executable_)) << executable_;
    root_ = temporary_.path();
    ASSERT_FALSE(root_.empty());
    std::filesystem::create_directory(root_ / "maps");
    std::filesystem::create_directory(root_ / "out");
  }

  std::filesystem::path executable_;
  TemporaryDirectory temporary_{"map2dmf-batch"};
  std::filesystem::path root_;
};

}  // namespace map2dmf
