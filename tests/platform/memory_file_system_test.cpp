// The in-memory file system stands in for the platform in every test and
// fuzzer, so its own behaviour is pinned down here.
#include "platform/memory_file_system.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/failure_message.h"

namespace map2dmf {
namespace {

TEST(MemoryFileSystem, ListsMapsInNameOrderInTheListingForm) {
  MemoryFileSystem fs;
  fs.addFile("wash.map", "x");
  fs.addFile("A.MAP", "");
  fs.addFile("NOTES.TXT", "");
  fs.addFile("MAPS\\INNER.MAP", "");  // in a subdirectory: not listed
  fs.addDirectory("OLD.MAP");
  const auto entries = fs.listMaps();
  ASSERT_EQ(entries.size(), 3u);
  // The stem is padded with spaces to eight characters before the dot: A gets seven, OLD five and
  // WASH four. The directory sorts in among the files.
  EXPECT_EQ(entries[0].entry, "A       .MAP");
  EXPECT_FALSE(entries[0].isDirectory);
  EXPECT_EQ(entries[1].entry, "OLD     .MAP");
  EXPECT_TRUE(entries[1].isDirectory);
  EXPECT_EQ(entries[2].entry, "WASH    .MAP");
}

TEST(MemoryFileSystem, ChangesDirectoryAndResolvesNamesInIt) {
  MemoryFileSystem fs;
  // Adding a file by its full path is enough to make C:\MAPS a directory that can be entered; no
  // addDirectory call is needed.
  fs.addFile("C:\\MAPS\\GA1.MAP", "abc");
  EXPECT_EQ(FailureMessage([&] { fs.changeDirectory("NOWHERE"); }), "Path not found");
  fs.changeDirectory("maps");
  EXPECT_EQ(fs.currentDirectory(), "C:\\MAPS");
  // The bare name is looked up in the current directory, whatever its case, and so finds
  // C:\MAPS\GA1.MAP.
  EXPECT_EQ(fs.contents("ga1.map"), "abc");
  fs.changeDirectory("..");
  EXPECT_EQ(fs.currentDirectory(), "C:\\");
}

TEST(MemoryFileSystem, OpenSourceCreatesAMissingFileEmptyAndReadsByOffset) {
  MemoryFileSystem fs;
  fs.addFile("A.MAP", "0123456789");
  auto file = fs.openSource("A.MAP");
  std::array<std::uint8_t, 4> into{};
  // Ten bytes less an offset of 8 leaves 2, so a read past the end comes back short. At offset 10
  // it gives 0 and does not fail.
  EXPECT_EQ(file->readAt(8, into), 2u);
  EXPECT_EQ(into[0], '8');
  EXPECT_EQ(file->readAt(10, into), 0u);
  EXPECT_EQ(fs.openFileCount(), 1);
  file->close();
  EXPECT_EQ(fs.openFileCount(), 0);

  EXPECT_FALSE(fs.exists("NEW.MAP"));
  // The returned file is dropped at once, yet the empty file it created stays on the drive under
  // the upper-case name.
  fs.openSource("new.map");
  EXPECT_EQ(fs.contents("NEW.MAP"), "");
  fs.addDirectory("DIR.MAP");
  EXPECT_EQ(FailureMessage([&] { fs.openSource("DIR.MAP"); }), "Path/File access error");
}

TEST(MemoryFileSystem, CreateFileReplacesUnderTheUpperCaseName) {
  MemoryFileSystem fs;
  fs.addFile("WASHAA.DMF", "old contents");
  auto file = fs.createFile("WASHaa.dmf");
  file->write("new");
  EXPECT_TRUE(fs.isOpen("washaa.dmf"));
  file.reset();  // destroyed without close: closed, keeping what was written
  EXPECT_EQ(fs.fileNames(), std::vector<std::string>{"WASHAA.DMF"});
  EXPECT_EQ(fs.contents("WASHAA.DMF"), "new");
  EXPECT_EQ(fs.openFileCount(), 0);
  // A name with nothing before its dot is refused.
  EXPECT_EQ(FailureMessage([&] { fs.createFile(".LOG"); }), "Bad file name");
}

TEST(MemoryFileSystem, FaultHooks) {
  MemoryFileSystem fs;
  fs.addFile("A.MAP", "abc");
  // The allowance of 5 bytes runs across writes: the first takes 4, so only the 5 of the second
  // still fits before the failure.
  fs.failWritesAfter(5);
  auto file = fs.createFile("OUT.TXT");
  file->write("1234");
  EXPECT_EQ(FailureMessage([&] { file->write("5678"); }), "Disk full");
  EXPECT_EQ(fs.contents("OUT.TXT"), "12345");  // what fitted is kept

  fs.failCreate("out.log", "Too many files");
  EXPECT_EQ(FailureMessage([&] { fs.createFile("OUT.LOG"); }), "Too many files");
  fs.failOpen("A.MAP", "Permission denied");
  EXPECT_EQ(FailureMessage([&] { fs.openSource("a.map"); }), "Permission denied");
  fs.failChangeDirectory("SECRET", "Path/File access error");
  EXPECT_EQ(FailureMessage([&] { fs.changeDirectory("secret"); }), "Path/File access error");
  fs.failListing("Disk not ready");
  EXPECT_EQ(FailureMessage([&] { fs.listMaps(); }), "Disk not ready");

  // The open fault set on A.MAP above would otherwise refuse the next line.
  fs.clearFaults();
  auto source = fs.openSource("A.MAP");
  // Set after the file was opened, the read fault still reaches the handle already in use.
  fs.failReads("A.MAP", "Device I/O error");
  std::array<std::uint8_t, 1> into{};
  EXPECT_EQ(FailureMessage([&] { source->readAt(0, into); }), "Device I/O error");
}

// The tools' files: on the drive under fresh names from the start, gone
// unless published, and under the same fault hooks as the program's files.
TEST(MemoryFileSystem, ScratchFilesAndTheirFaults) {
  MemoryFileSystem fs;
  fs.addFile("OUT.MAP", "old");
  auto file = fs.createScratchFile("out.map");
  // Written out of order on purpose: offset 2 lies past the end of the empty file, and the later
  // write at 0 fills the gap, giving abcd.
  file->writeAt(2, "cd");
  file->writeAt(0, "ab");
  EXPECT_EQ(fs.contents(file->path()), "abcd");
  EXPECT_EQ(fs.contents("OUT.MAP"), "old");
  std::array<std::uint8_t, 8> into{};
  EXPECT_EQ(file->readAt(1, into), 3u);
  file->publishAs("OUT.MAP");
  // Once published, the file outlives its handle; dropping the handle now must leave OUT.MAP alone
  // and no scratch name beside it.
  file.reset();
  EXPECT_EQ(fs.fileNames(), std::vector<std::string>{"OUT.MAP"});
  // The reader is a temporary that closes at the end of this statement, which the count of open
  // files on the next line depends on.
  EXPECT_EQ(ReadWholeFile(*fs.openFile("out.map")), "abcd");
  EXPECT_EQ(fs.openFileCount(), 0);
  EXPECT_EQ(FailureMessage([&] { fs.openFile("NONE.TXT"); }), "File not found");
  fs.createScratchFile("GONE.TMP").reset();
  EXPECT_EQ(fs.fileNames(), std::vector<std::string>{"OUT.MAP"});

  // The allowance counts from this call, so the four bytes written earlier use up none of it, and
  // 3 of the next 4 fit.
  fs.failWritesAfter(3);
  file = fs.createScratchFile("FULL.TMP");
  EXPECT_EQ(FailureMessage([&] { file->writeAt(0, "1234"); }), "Disk full");
  EXPECT_EQ(fs.contents(file->path()), "123");
  // Create faults go by the name the scratch file is for, in any case, not by the fresh name it is
  // given.
  fs.failCreate("SPOOL.TMP", "Too many files");
  EXPECT_EQ(FailureMessage([&] { fs.createScratchFile("spool.tmp"); }), "Too many files");
  // A spool file answers to the name asked for with .SPOOL added, so it can be made to fail apart
  // from a scratch file for the same name.
  fs.failCreate("SPOOL.TMP.SPOOL", "Too many files");
  EXPECT_EQ(FailureMessage([&] { fs.createSpoolFile("spool.tmp"); }), "Too many files");
  // Publishing meets the create fault of its target name, as creating that file would.
  fs.failCreate("LOCKED.MAP", "Permission denied");
  EXPECT_EQ(FailureMessage([&] { file->publishAs("LOCKED.MAP"); }), "Permission denied");
  // Copied while the file still exists, since the path cannot be asked for after the reset. The
  // refused publish must leave neither the scratch file nor the target name behind.
  const std::string scratchPath = file->path();
  file.reset();
  EXPECT_FALSE(fs.exists(scratchPath));
  EXPECT_FALSE(fs.exists("LOCKED.MAP"));
  fs.failOpen("OUT.MAP", "Path/File access error");
  EXPECT_EQ(FailureMessage([&] { fs.openFile("OUT.MAP"); }), "Path/File access error");
  // Lifts the open fault on OUT.MAP, so that the reader opens and the failure comes from reading.
  fs.clearFaults();
  fs.failReads("OUT.MAP", "Device I/O error");
  auto reader = fs.openFile("OUT.MAP");
  EXPECT_EQ(FailureMessage([&] { ReadWholeFile(*reader); }), "Device I/O error");
}

}  // namespace
}  // namespace map2dmf
