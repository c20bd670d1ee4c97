// Files written under hidden names and named when published, on the POSIX
// file system, where a link may stand under the name: publishing replaces
// the link, as creating the file does, and what it led to keeps its bytes.
// host_staged_file_test.cpp has what every host's staged files do.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix_file_system.h"
#include "support/test_files.h"

namespace map2dmf {
namespace {

namespace fs = std::filesystem;

TEST(PosixStagedFile, ReplacesALinkAndLeavesWhatItLedTo) {
  TemporaryDirectory directory("map2dmf-staged");
  const fs::path root = directory.path();
  const std::string target = "target";
  WriteFile(root / "TARGET", std::vector<std::uint8_t>(target.begin(), target.end()));
  fs::create_symlink(root / "TARGET", root / "LINK.DMF");
  PosixFileSystem files;
  auto staged = files.createStagedFile((root / "link.dmf").string());
  staged->write("new");
  staged->publish();
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root / "LINK.DMF")));
  EXPECT_EQ(ReadFile(root / "LINK.DMF"), "new");
  EXPECT_EQ(ReadFile(root / "TARGET"), "target");
}

}  // namespace
}  // namespace map2dmf
