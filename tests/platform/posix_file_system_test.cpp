#include "platform/posix_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/host.h"
#include "support/file_size_limit.h"
#include "support/missing_tool.h"
#include "support/unprivileged_user.h"

namespace map2dmf {
namespace {

namespace fs = std::filesystem;

// Each test runs in a fresh temporary directory that is current while it
// runs.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  // The current directory belongs to the whole process, so the old one is saved before anything
  // else and TearDown goes back to it.
  void SetUp() override {
    previous_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "map2dmf-platform-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's, so it needs a writable string, and pattern
    // holds the real path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::current_path(root_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    // Removing the contents needs the owner's rights on the directory, so they are added back in
    // case a test took them away.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }

  static void WriteFile(const fs::path& path, const std::string& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the next line runs.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Reads past system_. A file that cannot be opened gives an empty string here, not a failure.
  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // The names actually present in a directory, sorted.
  static std::vector<std::string> NamesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(directory)) {
      names.push_back(item.path().filename().string());
    }
    // A directory iterator promises no order. Sorting by bytes puts upper case before lower case,
    // which is why "elsewhere" comes after "MAPBIG1.MAP" in an expected list.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Catches Failure alone; another exception passes through and fails the test. The text for no
  // failure differs from the messages the tests expect, so an action that wrongly succeeds shows
  // up in the comparison.
  static std::string FailureOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const Failure& failure) {
      return failure.message();
    }
    return "(no failure)";
  }
  // Keeps the order listMaps gives, so the comparisons check the sorting too. The directory mark
  // is added here and is no part of the entry.
  std::vector<std::string> ListedEntries() {
    std::vector<std::string> entries;
    for (const DirectoryEntry& entry : system_.listMaps()) {
      entries.push_back(entry.entry + (entry.isDirectory ? " <DIR>" : ""));
    }
    return entries;
  }
  // Opens through system_, so it tests how a name is found as well as the bytes. One read takes at
  // most 4096 bytes, and the count it returns cuts the buffer to size.
  std::string ReadAll(const std::string& name) {
    auto file = system_.openSource(name);
    std::vector<std::uint8_t> bytes(4096);
    bytes.resize(file->readAt(0, bytes));
    file->close();
    return std::string(bytes.begin(), bytes.end());
  }

  fs::path previous_;
  fs::path root_;
  // One object serves a whole test, so what it remembers from a listing is still there for later
  // calls.
  PosixFileSystem system_;
};

TEST_F(PosixFileSystemTest, ListsMapFilesAndDirectoriesSortedAsPaddedUpperCaseEntries) {
  WriteFile("b.map", "");
  WriteFile("A.MAP", "");
  WriteFile("c.Map", "");
  WriteFile("notes.txt", "");
  WriteFile(".map", "");  // no name part
  WriteFile("x.mapx", "");
  WriteFile("map", "");
  fs::create_directory("Sub.map");
  // Neither a link that leads nowhere nor a pipe is a file or a directory to choose, so both stay
  // out of the listing despite their extension.
  fs::create_symlink("nowhere", "dangling.map");
  ASSERT_EQ(mkfifo("pipe.map", 0600), 0);

  EXPECT_EQ(ListedEntries(),
            (std::vector<std::string>{"A       .MAP", "B       .MAP", "C       .MAP", "SUB     .MAP <DIR>"}));
  EXPECT_GT(system_.freeSpace(), 0u);
}

TEST_F(PosixFileSystemTest, ListingOfADirectoryWithoutMapsIsEmpty) {
  WriteFile("readme.txt", "");
  EXPECT_TRUE(system_.listMaps().empty());
}

TEST_F(PosixFileSystemTest, NamesThatDoNotFitGetUniqueShortAliases) {
  WriteFile("Washington.map", "long one");
  WriteFile("Washingtonia.map", "long two");
  WriteFile("WASHIN~1.MAP", "real short name");  // keeps its own entry
  WriteFile("my map.map", "");
  WriteFile("a+b=c.map", "");
  WriteFile("v1.2.map", "");
  WriteFile("Zürich.map", "");

  // The order is that of the real names in upper case, not of the entries: WASHINGTON and
  // WASHINGTONIA come before WASHIN~1 because G sorts below the tilde. Blanks and extra dots are
  // dropped, while + and = become underscores, as does each of the two UTF-8 bytes of the ü.
  EXPECT_EQ(ListedEntries(), (std::vector<std::string>{"A_B_C~1 .MAP", "MYMAP~1 .MAP", "V12~1   .MAP", "WASHIN~2.MAP",
                                                       "WASHIN~3.MAP", "WASHIN~1.MAP", "Z__RIC~1.MAP"}));
  EXPECT_EQ(ReadAll("WASHIN~1.MAP"), "real short name");
  EXPECT_EQ(ReadAll("WASHIN~2.MAP"), "long one");
  EXPECT_EQ(ReadAll("WASHIN~3.MAP"), "long two");
}

TEST_F(PosixFileSystemTest, AliasesPastNineShortenTheNamePart) {
  for (int i = 0; i < 10; ++i) WriteFile("Washington" + std::to_string(i) + ".map", "");
  const std::vector<std::string> entries = ListedEntries();
  ASSERT_EQ(entries.size(), 10u);
  EXPECT_EQ(entries[8], "WASHIN~9.MAP");
  // The tenth alias needs three characters for ~10, which leaves five of the eight for the stem.
  EXPECT_EQ(entries[9], "WASHI~10.MAP");
}

TEST_F(PosixFileSystemTest, NamesDifferingOnlyInCaseGetDistinctEntriesThatOpenEachFile) {
  WriteFile("ga1.map", "lower");
  WriteFile("GA1.MAP", "upper");
  // Both names are equal in upper case, so their bytes decide: G sorts below g, GA1.MAP comes
  // first and takes the plain entry, and ga1.map is left with an alias.
  EXPECT_EQ(ListedEntries(), (std::vector<std::string>{"GA1     .MAP", "GA1~1   .MAP"}));
  EXPECT_EQ(ReadAll("GA1.MAP"), "upper");
  EXPECT_EQ(ReadAll("GA1~1.MAP"), "lower");
  EXPECT_EQ(ReadAll("ga1.map"), "lower");  // a real name opens itself
}

TEST_F(PosixFileSystemTest, AnAliasKeepsOpeningTheFileItWasListedFor) {
  WriteFile("Washington.map", "listed");
  ASSERT_EQ(ListedEntries(), (std::vector<std::string>{"WASHIN~1.MAP"}));
  // A later file that would take ~1 in a new listing does not steal it.
  WriteFile("Washingto.map", "added later");
  EXPECT_EQ(ReadAll("WASHIN~1.MAP"), "listed");

  // Without a listing to remember, the alias is worked out from the directory as it is now.
  // Washingto.map sorts before Washington.map, the dot being below N, and so takes ~1.
  PosixFileSystem unlisted;
  auto file = unlisted.openSource("WASHIN~1.MAP");
  std::vector<std::uint8_t> bytes(64);
  bytes.resize(file->readAt(0, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "added later");
}

TEST_F(PosixFileSystemTest, ListingEntryForNamesAFileAsItsDirectorysListingDoes) {
  fs::create_directory("maps");
  WriteFile("maps/Washington.map", "");
  WriteFile("maps/Washingtonia.map", "");
  WriteFile("maps/ga1.map", "");
  EXPECT_EQ(ListingEntryFor("maps/Washingtonia.map"), "WASHIN~2.MAP");
  EXPECT_EQ(ListingEntryFor((root_ / "maps/ga1.map").string()), "GA1     .MAP");
  EXPECT_EQ(ListingEntryFor("maps/GA1.MAP"), "GA1     .MAP");
  // A name with no file yet gets the entry it would have once it was there: new.map fits as it is,
  // and Washingtonian.map sorts after the two long names and takes ~3.
  EXPECT_EQ(ListingEntryFor("maps/new.map"), "NEW     .MAP");
  EXPECT_EQ(ListingEntryFor("maps/Washingtonian.map"), "WASHIN~3.MAP");
  WriteFile("top.map", "");
  EXPECT_EQ(ListingEntryFor("top.map"), "TOP     .MAP");
  EXPECT_EQ(FailureOf([] { ListingEntryFor("missing/a.map"); }), "Path not found");
}

// The batch front end asks for one entry per map: each directory is listed
// once, on the first question, and that listing answers the rest.
TEST_F(PosixFileSystemTest, ListingEntriesOfAFileSystemComeFromOneListingPerDirectory) {
  fs::create_directory("maps");
  WriteFile("maps/Washington.map", "");
  EXPECT_EQ(system_.listingEntryFor("maps/Washington.map"), "WASHIN~1.MAP");
  // A fresh listing would now give the new name ~1 and the old one ~2.
  WriteFile("maps/Washingto.map", "");
  // The free function lists the directory anew, so it sees the added file and shows how the
  // aliases have moved.
  EXPECT_EQ(ListingEntryFor("maps/Washington.map"), "WASHIN~2.MAP");
  // Another spelling of the same directory must reach the listing already kept; a second listing
  // would answer ~2.
  EXPECT_EQ(system_.listingEntryFor((root_ / "maps/../maps/Washington.map").string()), "WASHIN~1.MAP");
  // This name is not in the kept listing, so it takes the next free alias and the entry given out
  // before stays valid.
  EXPECT_EQ(system_.listingEntryFor("maps/Washingto.map"), "WASHIN~2.MAP");
  EXPECT_EQ(FailureOf([&] { system_.listingEntryFor("missing/a.map"); }), "Path not found");
}

TEST_F(PosixFileSystemTest, OpenSourceMatchesNamesWithoutRegardToCaseAndReadsByOffset) {
  WriteFile("ga1.map", "0123456789");
  fs::create_directory("sub");
  WriteFile("sub/Ga2.Map", "abc");

  auto file = system_.openSource("GA1.MAP");
  std::vector<std::uint8_t> bytes(4, 0xEE);
  EXPECT_EQ(file->readAt(8, bytes), 2u);  // short where the file ends
  EXPECT_EQ(bytes[0], '8');
  EXPECT_EQ(bytes[1], '9');
  EXPECT_EQ(file->readAt(10, bytes), 0u);
  // The largest 64-bit offset does not fit a signed file offset; it has to count as past the end
  // and not turn into a failed read.
  EXPECT_EQ(file->readAt(~std::uint64_t{0}, bytes), 0u);
  file->close();

  EXPECT_EQ(ReadAll("sub/GA2.MAP"), "abc");
  EXPECT_EQ(ReadAll((root_ / "sub/ga2.map").string()), "abc");
  // Opening a missing file creates it, so a failed match would have left an extra GA1.MAP here.
  EXPECT_EQ(NamesIn("."), (std::vector<std::string>{"ga1.map", "sub"}));
}

TEST_F(PosixFileSystemTest, OpenSourceCreatesAMissingFileEmptyUnderTheUpperCaseName) {
  fs::create_directory("sub");
  EXPECT_EQ(ReadAll("new.map"), "");
  EXPECT_EQ(ReadAll("sub/other.map"), "");
  EXPECT_EQ(NamesIn("."), (std::vector<std::string>{"NEW.MAP", "sub"}));
  EXPECT_EQ(NamesIn("sub"), (std::vector<std::string>{"OTHER.MAP"}));
}

TEST_F(PosixFileSystemTest, OpenSourceFailures) {
  fs::create_directory("folder.map");
  ASSERT_EQ(mkfifo("pipe.map", 0600), 0);
  EXPECT_EQ(FailureOf([&] { system_.openSource("FOLDER.MAP"); }), "Path/File access error");
  // A plain open of a pipe for reading waits for a writer, so a file system that did not refuse it
  // could hang this test.
  EXPECT_EQ(FailureOf([&] { system_.openSource("pipe.map"); }), "Path/File access error");
  EXPECT_EQ(FailureOf([&] { system_.openSource("nodir/a.map"); }), "Path not found");
  EXPECT_EQ(FailureOf([&] { system_.openSource(".MAP"); }), "Bad file name");
  // Nothing follows the last slash, so the name is bad even though the directory exists.
  EXPECT_EQ(FailureOf([&] { system_.openSource("folder.map/"); }), "Bad file name");
}

// The tools' files name their faults as the host does, not as a DOS drive.
TEST_F(PosixFileSystemTest, ToolFileFailuresGiveTheHostsWords) {
  fs::create_directory("folder");
  fs::create_directory("taken.map");
  EXPECT_EQ(FailureOf([&] { system_.openFile("missing.txt"); }), "No such file or directory");
  EXPECT_EQ(FailureOf([&] { system_.openFile("folder"); }), "Not a regular file");
  EXPECT_EQ(FailureOf([&] { system_.createScratchFile("nodir/a.map"); }), "No such file or directory");
  EXPECT_EQ(FailureOf([&] { system_.createScratchFile("folder/"); }), "Is a directory");
  auto file = system_.createScratchFile("taken.map");
  EXPECT_EQ(FailureOf([&] { file->publishAs("taken.map"); }), "not a regular file");
}

// A scratch file takes its name only where nothing or a regular file
// stands; a link, a pipe or a directory there is left as it was, and so is
// what a link leads to.
TEST_F(PosixFileSystemTest, APublishedScratchFileReplacesOnlyARegularFileOrNothing) {
  WriteFile("target", "precious");
  WriteFile("old.map", "old map");
  fs::create_symlink("target", "link.map");
  ASSERT_EQ(mkfifo("pipe.map", 0600), 0);
  fs::create_directory("folder.map");
  struct Case {
    std::string name;
    std::string failure;  // "" where it is published
  };
  for (const Case& test : std::vector<Case>{{"new.map", ""},
                                            {"old.map", ""},
                                            {"link.map", "not a regular file"},
                                            {"pipe.map", "not a regular file"},
                                            {"folder.map", "not a regular file"}}) {
    SCOPED_TRACE(test.name);
    auto file = system_.createScratchFile(test.name);
    file->writeAt(0, "new map");
    EXPECT_EQ(FailureOf([&] { file->publishAs(test.name); }), test.failure.empty() ? "(no failure)" : test.failure);
    file.reset();
    if (test.failure.empty()) {
      EXPECT_EQ(ReadFile(test.name), "new map");
    }
  }
  EXPECT_EQ(NamesIn("."),
            (std::vector<std::string>{"folder.map", "link.map", "new.map", "old.map", "pipe.map", "target"}));
  EXPECT_EQ(fs::read_symlink("link.map"), "target");
  EXPECT_EQ(ReadFile("target"), "precious");
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status("pipe.map")));
}

// Clean-up removes the file the scratch file made and nothing else: not a
// file put under its name meanwhile, nor anything under the names the
// tools' temporaries had before.
TEST_F(PosixFileSystemTest, AScratchFileRemovesOnlyWhatItMade) {
  WriteFile("out.map.partial", "a bystander");
  auto file = system_.createScratchFile("out.map");
  const std::string made = file->path();
  EXPECT_NE(made, "out.map.partial");
  fs::remove(made);
  WriteFile(made, "someone else's");
  file.reset();
  EXPECT_EQ(ReadFile(made), "someone else's");
  EXPECT_EQ(ReadFile("out.map.partial"), "a bystander");
  fs::remove(made);
  // A spool leaves no name behind even while it lives.
  auto spool = system_.createSpoolFile("out.map");
  spool->writeAt(0, "labels");
  EXPECT_EQ(NamesIn("."), std::vector<std::string>{"out.map.partial"});
}

TEST_F(PosixFileSystemTest, CreateFileUpperCasesTheLastComponentAndReplacesTheFile) {
  WriteFile("GA1.LOG", "an older and longer log");
  fs::create_directory("out");
  // The third name is longer than eight plus three: creating a file changes its case but does not
  // shorten it.
  for (const char* name : {"ga1.log", "out/ga1aa.dmf", "Longer-Name.Text"}) {
    auto file = system_.createFile(name);
    file->write("ab");
    file->write("c\r\n");
    file->close();
  }
  EXPECT_EQ(ReadFile("GA1.LOG"), "abc\r\n");
  EXPECT_EQ(ReadFile("out/GA1AA.DMF"), "abc\r\n");
  EXPECT_EQ(NamesIn("."), (std::vector<std::string>{"GA1.LOG", "LONGER-NAME.TEXT", "out"}));

  // The new file has the permissions the umask gives, not the old one's.
  fs::permissions("GA1.LOG", fs::perms::owner_read);
  // The usual 0666 for a new file less the mask 022 gives the 0644 expected below. The mask
  // belongs to the process, so the old one is put back at once.
  const mode_t mask = umask(022);
  system_.createFile("ga1.log")->close();
  umask(mask);
  EXPECT_EQ(fs::status("GA1.LOG").permissions(), fs::perms(0644));
}

TEST_F(PosixFileSystemTest, CreateFileRefusesNamesDosRefuses) {
  for (const char* name : {".LOG", "", "out/", "A B.LOG", "A+B.LOG", "A;B.LOG", "A,B.LOG", "A=B.LOG", "A[1].LOG",
                           "A*.LOG", "A?.LOG", "A|B.LOG", "A\\B.LOG"}) {
    EXPECT_EQ(FailureOf([&] { system_.createFile(name); }), "Bad file name") << name;
  }
  // The refusal comes before anything is created, so not even a temporary file remains.
  EXPECT_TRUE(NamesIn(".").empty());
  EXPECT_EQ(FailureOf([&] { system_.createFile("nodir/A.LOG"); }), "Path not found");
  fs::create_directory("TAKEN.LOG");
  EXPECT_EQ(FailureOf([&] { system_.createFile("taken.log"); }), "Path/File access error");
  EXPECT_EQ(NamesIn("."), std::vector<std::string>{"TAKEN.LOG"});
  EXPECT_TRUE(fs::is_empty("TAKEN.LOG"));
}

TEST_F(PosixFileSystemTest, WritesReachTheFileWholeAndInOrder) {
  std::string expected;
  {
    auto file = system_.createFile("big.dmf");
    // The numbers 0 to 19999 with their line ends make 128,890 bytes in small pieces, which have
    // to come out in the order they went in.
    for (int i = 0; i < 20000; ++i) {
      const std::string line = std::to_string(i) + "\r\n";
      file->write(line);
      expected += line;
    }
    const std::string block(200 * 1024, 'x');  // larger than any buffer
    file->write(block);
    expected += block;
    // A short line after the large block shows whether buffered text and a large write could
    // change places.
    file->write("end\r\n");
    expected += "end\r\n";
    file->close();
  }
  EXPECT_EQ(ReadFile("BIG.DMF"), expected);
}

TEST_F(PosixFileSystemTest, AFileDestroyedWithoutCloseKeepsWhatWasWritten) {
  {
    auto file = system_.createFile("a.dmf");
    file->write("kept\r\n");
  }
  EXPECT_EQ(ReadFile("A.DMF"), "kept\r\n");
}

TEST_F(PosixFileSystemTest, FlushAllOpenFilesWritesOutAndClosesEveryOpenFile) {
  auto first = system_.createFile("one.dmf");
  auto second = system_.createFile("two.log");
  // This one is closed before the flush, which has to pass over it and leave its bytes alone.
  auto closed = system_.createFile("three.dmf");
  first->write("first\r\n");
  second->write("second\r\n");
  closed->write("third\r\n");
  closed->close();

  FlushAllOpenFiles();
  EXPECT_EQ(ReadFile("ONE.DMF"), "first\r\n");
  EXPECT_EQ(ReadFile("TWO.LOG"), "second\r\n");
  EXPECT_EQ(ReadFile("THREE.DMF"), "third\r\n");
  // After the flush, closing and destroying must neither fail nor write the text again, which the
  // last line checks.
  EXPECT_NO_THROW(first->close());
  first.reset();
  second.reset();
  EXPECT_EQ(ReadFile("ONE.DMF"), "first\r\n");
}

// A directory that may be written and searched but not read (a drop box)
// still takes files. Run as a user whom the permissions bind: its owner
// when that is not the superuser, else nobody through the bits for others.
TEST_F(PosixFileSystemTest, ADirectoryThatCannotBeReadStillTakesFiles) {
  fs::create_directory("dropbox");
  fs::permissions(root_, fs::perms::others_exec, fs::perm_options::add);
  fs::permissions("dropbox",
                  fs::perms::owner_write | fs::perms::owner_exec | fs::perms::others_write | fs::perms::others_exec);
  const std::optional<std::string> said = RunAsUnprivilegedUser([] {
    PosixFileSystem system;
    auto file = system.createFile("dropbox/drop.log");
    file->write("dropped\r\n");
    file->close();
    return "written";
  });
  if (!said) return SkipOrFailWithoutTool("cannot run as the unprivileged user nobody");
  EXPECT_EQ(*said, "written");
  fs::permissions("dropbox", fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(ReadFile("dropbox/DROP.LOG"), "dropped\r\n");
}

// A file-size limit of four bytes stands for a full disk: a write stores
// what still fits and then fails.
class FileSizeLimitTest : public PosixFileSystemTest {
 protected:
  void SetUp() override {
    PosixFileSystemTest::SetUp();
    // The limit starts after the base class has made the directory and ends before the clean-up,
    // so it covers the test body alone. That is why limit_ is optional and not a plain member.
    limit_.emplace(4);
  }
  void TearDown() override {
    limit_.reset();
    PosixFileSystemTest::TearDown();
  }

  std::optional<FileSizeLimit> limit_;
};

TEST_F(FileSizeLimitTest, ABufferedWriteFailsWithDiskFullWhenClosed) {
  auto file = system_.createFile("tile.dmf");
  // The eight bytes fit the buffer, so this write succeeds; they meet the limit of four when close
  // writes them out.
  file->write("header\r\n");
  EXPECT_EQ(FailureOf([&] { file->close(); }), "Disk full");
  // The failure has been reported by close, and the destructor must not throw it again.
  EXPECT_NO_THROW(file.reset());
  EXPECT_EQ(ReadFile("TILE.DMF"), "head");  // it ends where the failure came
}

TEST_F(FileSizeLimitTest, AWriteThatFillsTheBufferFailsWithDiskFullAtOnce) {
  auto file = system_.createFile("tile.dmf");
  file->write("header\r\n");
  const std::string block(100 * 1024, 'x');
  // The block is too large to be held back, so the held header goes out during this call and the
  // failure comes from write itself.
  EXPECT_EQ(FailureOf([&] { file->write(block); }), "Disk full");
  // A failed file stays failed: even a few bytes that would fit the buffer are refused, so nothing
  // can follow the gap.
  EXPECT_EQ(FailureOf([&] { file->write("more"); }), "Disk full");
  EXPECT_NO_THROW(file->close());  // the failure was reported once already
  EXPECT_NO_THROW(FlushAllOpenFiles());
  EXPECT_EQ(ReadFile("TILE.DMF"), "head");
}

TEST_F(FileSizeLimitTest, AScratchWritePastTheLimitSaysSo) {
  auto file = system_.createScratchFile("big.map");
  EXPECT_EQ(FailureOf([&] { file->writeAt(0, "header"); }), "File too large");
  EXPECT_EQ(ReadFile(file->path()), "head");
}

TEST_F(FileSizeLimitTest, FlushAllOpenFilesSwallowsTheFailure) {
  auto file = system_.createFile("tile.dmf");
  file->write("header\r\n");
  EXPECT_NO_THROW(FlushAllOpenFiles());
  // The flush had no caller to tell, and close does not bring the failure up afterwards.
  EXPECT_NO_THROW(file->close());
}

// The new file takes the name. A link under it, the file it leads to, the
// other names of a file with several (the source map among them) keep
// their bytes, and nothing is made where a dangling link points.
TEST_F(PosixFileSystemTest, CreateFileReplacesTheNameAndNeverWritesWhatItLedTo) {
  fs::create_directory("elsewhere");
  WriteFile("elsewhere/passwd", "precious");
  WriteFile("elsewhere/other", "another name's bytes");
  WriteFile("MAPBIG1.MAP", "the map");
  fs::create_symlink("elsewhere/passwd", "LINKED.DMF");
  fs::create_symlink("elsewhere/new", "DANGLING.LOG");
  fs::create_hard_link("elsewhere/other", "HARD.DMF");
  fs::create_hard_link("MAPBIG1.MAP", "BIG1AB.DMF");
  fs::create_symlink("MAPBIG1.MAP", "BIG1AC.DMF");
  // BIG1AB.DMF is another name of this open file. Emptying it in place would take the map's bytes
  // away from the reader, so the new output has to be a file of its own.
  auto map = system_.openSource("MAPBIG1.MAP");  // open, as while it is converted

  const std::vector<std::string> outputs = {"BIG1AB.DMF", "BIG1AC.DMF", "DANGLING.LOG", "HARD.DMF", "LINKED.DMF"};
  for (const std::string& name : outputs) {
    auto file = system_.createFile(name);
    file->write("new " + name + "\r\n");
    file->close();
  }
  for (const std::string& name : outputs) {
    // symlink_status looks at the name itself; following a link would make one left in place look
    // like a regular file. The link count of 1 shows that the file is shared with no other name.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name))) << name;
    EXPECT_EQ(fs::hard_link_count(name), 1u) << name;
    EXPECT_EQ(ReadFile(name), "new " + name + "\r\n");
  }
  EXPECT_EQ(ReadFile("elsewhere/passwd"), "precious");
  EXPECT_EQ(ReadFile("elsewhere/other"), "another name's bytes");
  EXPECT_FALSE(fs::exists("elsewhere/new"));
  EXPECT_EQ(ReadFile("MAPBIG1.MAP"), "the map");
  std::vector<std::uint8_t> bytes(64);
  bytes.resize(map->readAt(0, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "the map");
  // Nothing is left under the names the new files had on their way.
  EXPECT_EQ(NamesIn("."), (std::vector<std::string>{"BIG1AB.DMF", "BIG1AC.DMF", "DANGLING.LOG", "HARD.DMF",
                                                    "LINKED.DMF", "MAPBIG1.MAP", "elsewhere"}));
}

// Two runs at once, here two file systems of one process: a name that one
// of them is writing is refused to the other until it is closed; other
// names in the same directory are not.
TEST_F(PosixFileSystemTest, ANameBeingWrittenIsRefusedToAnotherRunUntilItIsClosed) {
  PosixFileSystem other;
  auto log = system_.createFile("conc.log");
  log->write("first run\r\n");
  // The names differ in case but lead to the same CONC.LOG, so the second run meets the first. The
  // refusal must not disturb what the first has written, which is read back below.
  EXPECT_EQ(FailureOf([&] { other.createFile("CONC.LOG"); }), "Permission denied");
  auto different = other.createFile("else.log");
  different->write("other run\r\n");
  different->close();
  log->close();
  EXPECT_EQ(ReadFile("CONC.LOG"), "first run\r\n");
  EXPECT_EQ(ReadFile("ELSE.LOG"), "other run\r\n");

  auto later = other.createFile("conc.log");
  later->write("second run\r\n");
  later->close();
  EXPECT_EQ(ReadFile("CONC.LOG"), "second run\r\n");
  // Whatever holds a name against other runs leaves no file of its own behind.
  EXPECT_EQ(NamesIn("."), (std::vector<std::string>{"CONC.LOG", "ELSE.LOG"}));
}

TEST_F(PosixFileSystemTest, ChangeDirectoryAndCurrentDirectory) {
  fs::create_directory("maps");
  WriteFile("plain.txt", "");
  system_.changeDirectory("maps");
  // The temporary directory may itself be reached through a link, so both sides are compared as
  // resolved paths.
  EXPECT_EQ(fs::path(system_.currentDirectory()), fs::canonical(root_ / "maps"));
  system_.changeDirectory("..");
  EXPECT_EQ(FailureOf([&] { system_.changeDirectory("missing"); }), "Path not found");
  // A file where a directory is wanted gives the same message as a missing one, and after these
  // refusals the current directory is unchanged.
  EXPECT_EQ(FailureOf([&] { system_.changeDirectory("plain.txt"); }), "Path not found");
  EXPECT_EQ(FailureOf([&] { system_.changeDirectory(""); }), "Path not found");
  EXPECT_EQ(fs::path(system_.currentDirectory()), fs::canonical(root_));
}

// A directory that refuses the user: it cannot be entered, nor a file
// made in it. Run as a user whom the permissions bind.
TEST_F(PosixFileSystemTest, RefusedAccessGivesPathFileAccessError) {
  fs::permissions(root_, fs::perms::others_exec, fs::perm_options::add);
  fs::create_directory("locked");
  fs::permissions("locked", fs::perms::none);
  const std::optional<std::string> said = RunAsUnprivilegedUser([] {
    PosixFileSystem system;
    return FailureOf([&] { system.changeDirectory("locked"); }) + "|" +
           FailureOf([&] { system.createFile("locked/A.LOG"); });
  });
  if (!said) return SkipOrFailWithoutTool("cannot run as the unprivileged user nobody");
  EXPECT_EQ(*said, "Path/File access error|Path/File access error");
  fs::permissions("locked", fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty("locked"));
}

}  // namespace
}  // namespace map2dmf
