// Files written under hidden names and named when published, on the POSIX
// file system: nothing shows under the name before, the old file under it
// is replaced whole by publishing, an unpublished file leaves nothing
// behind, and names are replaced as creating them replaces them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/failure.h"
#include "platform/posix_file_system.h"
#include "support/test_files.h"

namespace map2dmf {
namespace {

namespace fs = std::filesystem;

std::string FailureOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const Failure& failure) {
    return failure.message();
  }
  return "";
}

void WriteText(const fs::path& path, const std::string& text) {
  WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(PosixStagedFile, TakesItsNameOnlyWhenPublished) {
  TemporaryDirectory directory("map2dmf-staged");
  const fs::path root = directory.path();
  WriteText(root / "GA1AA.DMF", "old bytes");
  PosixFileSystem files;
  ASSERT_TRUE(files.canStageFiles());

  auto staged = files.createStagedFile((root / "ga1aa.dmf").string());
  staged->write("new ");
  staged->write("bytes");
  // Hidden beside the name, which keeps the old file.
  std::vector<std::string> names = FileNamesIn(root);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0].starts_with(".map2dmf-")) << names[0];
  EXPECT_EQ(ReadFile(root / "GA1AA.DMF"), "old bytes");

  staged->publish();
  EXPECT_EQ(FileNamesIn(root), std::vector<std::string>{"GA1AA.DMF"});
  EXPECT_EQ(ReadFile(root / "GA1AA.DMF"), "new bytes");
  // Held against other runs until the staged file goes.
  PosixFileSystem otherRun;
  EXPECT_EQ(FailureOf([&] { otherRun.createFile((root / "GA1AA.DMF").string()); }), "Permission denied");
  staged.reset();
  EXPECT_EQ(ReadFile(root / "GA1AA.DMF"), "new bytes");
  EXPECT_NO_THROW(otherRun.createFile((root / "GA1AA.DMF").string())->write("other"));

  EXPECT_EQ(ReadFile(root / "GA1AA.DMF"), "other");
  // A name with nothing under it, and a file never published.
  auto fresh = files.createStagedFile((root / "GA1.LOG").string());
  fresh->write("log");
  fresh->publish();
  EXPECT_EQ(ReadFile(root / "GA1.LOG"), "log");
  auto dropped = files.createStagedFile((root / "GA1AB.DMF").string());
  dropped->write("never seen");
  dropped.reset();
  EXPECT_EQ(FileNamesIn(root), (std::vector<std::string>{"GA1.LOG", "GA1AA.DMF"}));
}

// Publishing replaces the name as creating the file would: a link there,
// or one of the names of a file with several, is replaced, and what it led
// to keeps its bytes. A directory under the name, or a name that another
// run is writing, is refused.
TEST(PosixStagedFile, ReplacesNamesAsCreatingThemDoes) {
  TemporaryDirectory directory("map2dmf-staged");
  const fs::path root = directory.path();
  WriteText(root / "TARGET", "target");
  fs::create_symlink(root / "TARGET", root / "LINK.DMF");
  fs::create_hard_link(root / "TARGET", root / "HARD.DMF");
  fs::create_directory(root / "DIR.DMF");
  PosixFileSystem files;
  for (const char* name : {"LINK.DMF", "HARD.DMF"}) {
    auto staged = files.createStagedFile((root / name).string());
    staged->write(name);
    staged->publish();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root / name))) << name;
    EXPECT_EQ(ReadFile(root / name), name);
  }
  EXPECT_EQ(ReadFile(root / "TARGET"), "target");
  EXPECT_EQ(fs::hard_link_count(root / "TARGET"), 1u);
  EXPECT_EQ(FailureOf([&] { files.createStagedFile((root / "dir.dmf").string()); }), "Path/File access error");

  auto staged = files.createStagedFile((root / "BUSY.DMF").string());
  PosixFileSystem otherRun;
  const auto writing = otherRun.createFile((root / "BUSY.DMF").string());
  EXPECT_EQ(FailureOf([&] { staged->publish(); }), "Permission denied");
  EXPECT_EQ(FailureOf([&] { files.createStagedFile((root / "BUSY.DMF").string()); }), "Permission denied");
  staged.reset();
  EXPECT_EQ(FileNamesIn(root), (std::vector<std::string>{"BUSY.DMF", "DIR.DMF", "HARD.DMF", "LINK.DMF", "TARGET"}));
}

}  // namespace
}  // namespace map2dmf
