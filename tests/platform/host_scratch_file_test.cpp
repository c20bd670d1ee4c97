// The tools' own files on the host's file system (POSIX or Windows,
// whichever this build is for): made under fresh names beside the names
// they are for, read and written by offset, gone unless published, and
// publishing replaces a file of the new name whole. Failures name the
// fault in the host's own words.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/host.h"
#include "support/failure_message.h"
#include "support/test_files.h"

namespace map2dmf {
namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) {
  WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string ReadAt(ScratchFile& file, std::uint64_t offset, std::size_t count) {
  std::vector<std::uint8_t> into(count);
  into.resize(file.readAt(offset, into));
  return {into.begin(), into.end()};
}

TEST(HostScratchFile, IsWrittenByOffsetUnderAFreshNameAndTakesItsNameWhenPublished) {
  TemporaryDirectory directory("map2dmf-scratch");
  const fs::path root = directory.path();
  WriteText(root / "Out.map", "old map");
  WriteText(root / "Out.map.partial", "a bystander under the name the scratch file once had");
  const auto files = MakeHostFileSystem();

  auto file = files->createScratchFile(HostText(root / "Out.map"));
  EXPECT_EQ(fs::path(file->path()).parent_path(), root);
  EXPECT_EQ(ReadAt(*file, 0, 8), "") << "made empty";
  file->writeAt(0, "....body");
  file->writeAt(0, "head");
  file->writeAt(8, "tail");
  EXPECT_EQ(ReadAt(*file, 2, 100), "adbodytail");
  EXPECT_EQ(ReadAt(*file, 12, 4), "");
  file->close();
  EXPECT_EQ(FileNamesIn(root).size(), 3u);
  EXPECT_EQ(ReadFile(root / "Out.map"), "old map");
  file->publishAs(HostText(root / "Out.map"));
  file.reset();
  EXPECT_EQ(FileNamesIn(root), (std::vector<std::string>{"Out.map", "Out.map.partial"}));
  EXPECT_EQ(ReadFile(root / "Out.map"), "headbodytail");
  EXPECT_EQ(ReadFile(root / "Out.map.partial"), "a bystander under the name the scratch file once had");

  auto opened = files->openFile(HostText(root / "Out.map"));
  EXPECT_EQ(ReadWholeFile(*opened), "headbodytail");
  opened->close();
}

// Unpublished, a scratch file goes, and a spool never had a name to leave.
TEST(HostScratchFile, GoesUnlessPublished) {
  TemporaryDirectory directory("map2dmf-scratch");
  const auto files = MakeHostFileSystem();
  auto open = files->createScratchFile(HostText(directory.path() / "a.map"));
  open->writeAt(0, "bytes");
  auto closed = files->createScratchFile(HostText(directory.path() / "b.map"));
  closed->close();
  auto spool = files->createSpoolFile(HostText(directory.path() / "a.map"));
  spool->writeAt(0, "spooled");
  EXPECT_EQ(ReadAt(*spool, 0, 7), "spooled");
  EXPECT_EQ(spool->path(), "");
#ifdef _WIN32
  // Windows keeps the name of a file to be deleted on close until then.
  EXPECT_EQ(FileNamesIn(directory.path()).size(), 3u);
#else
  EXPECT_EQ(FileNamesIn(directory.path()).size(), 2u);
#endif
  open.reset();
  closed.reset();
  spool.reset();
  EXPECT_TRUE(FileNamesIn(directory.path()).empty());
}

// A scratch file holds the name it is for, against this run and others,
// until it goes; published, the file under the name holds it on.
TEST(HostScratchFile, HoldsItsNameWhileItLives) {
  TemporaryDirectory directory("map2dmf-scratch");
  const auto files = MakeHostFileSystem();
  const std::string out = HostText(directory.path() / "out.map");
  auto first = files->createScratchFile(out);
  EXPECT_EQ(FailureMessage([&] { files->createScratchFile(out); }), "another run is writing it");
  auto other = files->createScratchFile(HostText(directory.path() / "out.map.x"));  // another name: free
  first->publishAs(out);
  EXPECT_EQ(FailureMessage([&] { files->createScratchFile(out); }), "another run is writing it");
  first.reset();
  EXPECT_NO_THROW(files->createScratchFile(out));
}

TEST(HostScratchFile, FailsInTheHostsWords) {
  TemporaryDirectory directory("map2dmf-scratch");
  const auto files = MakeHostFileSystem();
  const std::string missing = HostText(directory.path() / "missing" / "OUT.MAP");
  // The words the host has for it, the same whichever step meets it
  // (posix_file_system_test pins down the words of a POSIX host).
  const std::string notThere = FailureMessage([&] { files->openFile(missing); });
  EXPECT_FALSE(notThere.empty());
  EXPECT_NE(notThere, "(no failure)");
  EXPECT_EQ(FailureMessage([&] { files->createScratchFile(missing); }), notThere);
  auto file = files->createScratchFile(HostText(directory.path() / "OUT.MAP"));
  EXPECT_EQ(FailureMessage([&] { file->publishAs(missing); }), notThere);
  file.reset();
  EXPECT_TRUE(FileNamesIn(directory.path()).empty()) << "a failed publish leaves the file to go";
}

}  // namespace
}  // namespace map2dmf
