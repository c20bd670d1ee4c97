// Files written under hidden names and named when published, on the memory
// file system: nothing shows under the name before, publishing replaces
// the old file whole, an unpublished file leaves nothing behind, and the
// fault hooks hold for staged files too. host_staged_file_test.cpp has
// the host file systems'.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/memory_file_system.h"

namespace map2dmf {
namespace {

std::string FailureOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const Failure& failure) {
    return failure.message();
  }
  return "";
}

TEST(MemoryStagedFile, TakesItsNameOnlyWhenPublishedAndKeepsTheFaults) {
  MemoryFileSystem files;
  files.addFile("GA1AA.DMF", std::string("old bytes"));
  auto staged = files.createStagedFile("ga1aa.dmf");
  staged->write("new bytes");
  EXPECT_EQ(files.contents("GA1AA.DMF"), "old bytes");
  EXPECT_EQ(files.fileNames(), std::vector<std::string>{"GA1AA.DMF"});
  staged->publish();
  EXPECT_EQ(files.contents("GA1AA.DMF"), "new bytes");
  files.createStagedFile("GA1AB.DMF")->write("dropped");
  EXPECT_EQ(files.fileNames(), std::vector<std::string>{"GA1AA.DMF"});
  EXPECT_EQ(files.openFileCount(), 0);

  files.failCreate("GA1AC.DMF", "Permission denied");
  EXPECT_EQ(FailureOf([&] { files.createStagedFile("ga1ac.dmf"); }), "Permission denied");
  files.failWritesAfter(3);
  auto full = files.createStagedFile("GA1AD.DMF");
  EXPECT_EQ(FailureOf([&] { full->write("more than three"); }), "Disk full");
}

}  // namespace
}  // namespace map2dmf
