// Files written under hidden names and named when published, on the host's
// file system (POSIX or Windows, whichever this build is for): nothing
// shows under the name before, the old file under it is replaced whole by
// publishing, an unpublished file leaves nothing behind, and names are
// replaced and refused as creating them replaces and refuses them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host.h"
#include "support/failure_message.h"
#include "support/test_files.h"

namespace map2dmf {
namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) {
  WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The "*.map" listing of a directory, as the picker would get it there.
std::vector<DirectoryEntry> MapsListedIn(const fs::path& directory) {
  const fs::path previous = fs::current_path();
  const auto files = MakeHostFileSystem();
  files->changeDirectory(HostText(directory));
  std::vector<DirectoryEntry> listed = files->listMaps();
  fs::current_path(previous);
  return listed;
}

TEST(HostStagedFile, TakesItsNameOnlyWhenPublished) {
  TemporaryDirectory directory("map2dmf-staged");
  const fs::path root = directory.path();
  WriteText(root / "GA1AA.DMF", "old bytes");
  const auto files = MakeHostFileSystem();
  ASSERT_TRUE(files->canStageFiles());

  auto staged = files->createStagedFile(HostText(root / "ga1aa.dmf"));
  staged->write("new ");
  staged->write("bytes");
  // Hidden beside the name, which keeps the old file; a map staged shows
  // in no listing.
  std::vector<std::string> names = FileNamesIn(root);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0].starts_with(".map2dmf-")) << names[0];
  EXPECT_EQ(ReadFile(root / "GA1AA.DMF"), "old bytes");
  auto map = files->createStagedFile(HostText(root / "NEW.MAP"));
  EXPECT_TRUE(MapsListedIn(root).empty());
  map.reset();

  staged->publish();
  EXPECT_EQ(FileNamesIn(root), std::vector<std::string>{"GA1AA.DMF"});
  // Held against other runs until the staged file goes (on Windows even
  // against readers that do not share deleting, as a file being written
  // is: its bytes are read only then).
  const auto otherRun = MakeHostFileSystem();
  EXPECT_EQ(FailureMessage([&] { otherRun->createFile(HostText(root / "GA1AA.DMF")); }), "Permission denied");
  staged.reset();
  EXPECT_EQ(ReadFile(root / "GA1AA.DMF"), "new bytes");
  EXPECT_EQ(FailureMessage([&] { otherRun->createFile(HostText(root / "GA1AA.DMF"))->write("other"); }),
            "(no failure)");

  EXPECT_EQ(ReadFile(root / "GA1AA.DMF"), "other");
  // A name with nothing under it, and a file never published.
  auto fresh = files->createStagedFile(HostText(root / "GA1.LOG"));
  fresh->write("log");
  fresh->publish();
  fresh.reset();
  EXPECT_EQ(ReadFile(root / "GA1.LOG"), "log");
  auto dropped = files->createStagedFile(HostText(root / "GA1AB.DMF"));
  dropped->write("never seen");
  dropped.reset();
  EXPECT_EQ(FileNamesIn(root), (std::vector<std::string>{"GA1.LOG", "GA1AA.DMF"}));
}

// Publishing replaces the name as creating the file would: one of the
// names of a file with several is replaced, and the other keeps its
// bytes. A directory under the name, or a name that another run is
// writing, is refused, when the file is staged and when it is published.
TEST(HostStagedFile, ReplacesNamesAsCreatingThemDoes) {
  TemporaryDirectory directory("map2dmf-staged");
  const fs::path root = directory.path();
  WriteText(root / "TARGET", "target");
  fs::create_hard_link(root / "TARGET", root / "HARD.DMF");
  fs::create_directory(root / "DIR.DMF");
  const auto files = MakeHostFileSystem();
  auto staged = files->createStagedFile(HostText(root / "hard.dmf"));
  staged->write("new");
  staged->publish();
  staged.reset();
  EXPECT_EQ(ReadFile(root / "HARD.DMF"), "new");
  EXPECT_EQ(ReadFile(root / "TARGET"), "target");
  EXPECT_EQ(fs::hard_link_count(root / "TARGET"), 1u);
  EXPECT_EQ(FailureMessage([&] { files->createStagedFile(HostText(root / "dir.dmf")); }), "Path/File access error");

  auto busy = files->createStagedFile(HostText(root / "BUSY.DMF"));
  const auto otherRun = MakeHostFileSystem();
  const auto writing = otherRun->createFile(HostText(root / "BUSY.DMF"));
  EXPECT_EQ(FailureMessage([&] { busy->publish(); }), "Permission denied");
  EXPECT_EQ(FailureMessage([&] { files->createStagedFile(HostText(root / "BUSY.DMF")); }), "Permission denied");
  busy.reset();
  EXPECT_EQ(FileNamesIn(root), (std::vector<std::string>{"BUSY.DMF", "DIR.DMF", "HARD.DMF", "TARGET"}));
}

}  // namespace
}  // namespace map2dmf
