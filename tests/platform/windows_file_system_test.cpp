// The Windows file system, run under wine by the Windows build: the DOS
// view of a Win32 directory (the volume's short names), files that go
// through byte for byte, names held and refused as Windows holds them,
// and Win32 errors in the program's words.
#include "platform/windows_file_system.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_names.h"
#include "platform/windows_system_error.h"
#include "support/failure_message.h"
#include "support/test_files.h"

namespace map2dmf {
namespace {

namespace fs = std::filesystem;

// Each test runs in a fresh directory that is current while it runs.
class WindowsFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temporary_.path().empty());
    previous_ = fs::current_path();
    fs::current_path(temporary_.path());
  }
  void TearDown() override { fs::current_path(previous_); }

  static void Make(const fs::path& path, const std::string& bytes = "") {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // The short name Windows keeps for a file, as a listing entry; empty
  // where it keeps none.
  static std::string ShortEntryOf(const fs::path& path) {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return "";
    const std::string name = fs::path(buffer).filename().string();
    return PlainEntry(name).value_or("");
  }

  TemporaryDirectory temporary_{"map2dmf-windows"};
  fs::path previous_;
  WindowsFileSystem files_;
};

TEST_F(WindowsFileSystemTest, ListsMapsInNameOrderUnderTheVolumesShortNames) {
  Make("b.map");
  Make("A.MAP");
  Make("Washington.map");
  Make("notes.txt");
  Make("notes.mapx");  // its short name ends in .MAP, its name does not
  fs::create_directory("old.map");
  const std::string washington = ShortEntryOf("Washington.map");
  ASSERT_FALSE(washington.empty()) << "the volume keeps no short names";

  std::vector<std::string> entries;
  for (const DirectoryEntry& entry : files_.listMaps()) {
    entries.push_back(entry.entry + (entry.isDirectory ? " dir" : ""));
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"A       .MAP", "B       .MAP", "OLD     .MAP dir", washington}));
  EXPECT_EQ(files_.listingEntryFor("Washington.map"), washington);
  // Named by its short name, or in another case, a map is still itself.
  EXPECT_EQ(files_.listingEntryFor(TrimmedEntry(washington)), washington);
  EXPECT_EQ(files_.listingEntryFor("WASHINGTON.MAP"), washington);
  EXPECT_EQ(files_.listingEntryFor("missing.map"), "MISSING .MAP");
}

TEST_F(WindowsFileSystemTest, ANameThatIsNoMapIsNamedByItsShortNameToo) {
  Make("awkward_polylines");
  const std::string expected = ShortEntryOf("awkward_polylines");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(files_.listingEntryFor("awkward_polylines"), expected);
}

TEST_F(WindowsFileSystemTest, NamesOutsideAsciiTravelInUtf8) {
  Make(fs::path(L"Z\u00fcrich.map"), "abc");
  const std::string name = "Z\xc3\xbcrich.map";
  const std::string entry = files_.listingEntryFor(name);
  ASSERT_EQ(files_.listMaps().size(), 1u);
  EXPECT_EQ(files_.listMaps()[0].entry, entry);
  std::uint8_t bytes[3] = {};
  auto source = files_.openSource(name);
  EXPECT_EQ(source->readAt(0, bytes), 3u);
  source->close();
  // The entry opens the file it stands for.
  source = files_.openSource(TrimmedEntry(entry));
  EXPECT_EQ(source->readAt(0, bytes), 3u);
}

// A text-mode file would turn every LF into CR LF on the way out and stop
// at the first 0x1A on the way in.
TEST_F(WindowsFileSystemTest, FilesGoThroughByteForByte) {
  const std::string bytes("line\r\nlf\nCR\r\x1a\x00\x1a end\n", 20);
  auto out = files_.createFile("bytes.dmf");
  out->write(bytes.substr(0, 7));
  out->write(bytes.substr(7));
  out->close();
  EXPECT_EQ(ReadFile("BYTES.DMF"), bytes);

  auto source = files_.openSource("bytes.dmf");
  std::vector<std::uint8_t> into(64);
  EXPECT_EQ(source->readAt(0, into), bytes.size());
  EXPECT_EQ(std::string(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(bytes.size())), bytes);
  EXPECT_EQ(source->readAt(14, std::span(into).first(4)), 4u);
  EXPECT_EQ(std::string(into.begin(), into.begin() + 4), bytes.substr(14, 4));
  EXPECT_EQ(source->readAt(bytes.size() - 2, into), 2u);
  EXPECT_EQ(source->readAt(1'000'000, into), 0u);
}

TEST_F(WindowsFileSystemTest, CreateFileUpperCasesItsNameAndReplacesTheFile) {
  Make("OLD.DMF", "a much longer earlier content");
  auto out = files_.createFile("old.dmf");
  out->write("new");
  out->close();
  EXPECT_EQ(ReadFile("OLD.DMF"), "new");
  files_.createFile("ga1.log")->close();
  EXPECT_EQ(FileNamesIn("."), (std::vector<std::string>{"GA1.LOG", "OLD.DMF"}));
  for (const std::string bad : {"", ".log", "a+b.dmf", "a?.dmf"}) {
    EXPECT_EQ(FailureMessage([&] { files_.createFile(bad); }), "Bad file name") << bad;
  }
}

// The new file takes the name; what stood under it keeps its bytes, and a
// name being written, by this run or another, is not taken.
TEST_F(WindowsFileSystemTest, CreateFileTakesTheNameAndLeavesOtherNamesAlone) {
  Make("OTHER.TXT", "keep me");
  ASSERT_TRUE(CreateHardLinkW(L"LINKED.DMF", L"OTHER.TXT", nullptr));
  auto out = files_.createFile("linked.dmf");
  out->write("new");
  out->close();
  EXPECT_EQ(ReadFile("LINKED.DMF"), "new");
  EXPECT_EQ(ReadFile("OTHER.TXT"), "keep me");

  auto first = files_.createFile("twice.dmf");
  first->write("first");
  EXPECT_EQ(FailureMessage([&] { files_.createFile("TWICE.DMF"); }), "Permission denied");
  first->close();
  EXPECT_EQ(ReadFile("TWICE.DMF"), "first");

  // Nothing is left of the file that did not get its name.
  EXPECT_EQ(FileNamesIn("."), (std::vector<std::string>{"LINKED.DMF", "OTHER.TXT", "TWICE.DMF"}));
}

TEST_F(WindowsFileSystemTest, AMissingMapIsCreatedEmptyUnderTheUpperCaseName) {
  auto source = files_.openSource("gone.map");
  std::uint8_t byte = 0;
  EXPECT_EQ(source->readAt(0, std::span(&byte, 1)), 0u);
  source->close();
  EXPECT_EQ(FileNamesIn("."), (std::vector<std::string>{"GONE.MAP"}));
}

TEST_F(WindowsFileSystemTest, FailuresGiveTheProgramsMessages) {
  fs::create_directory("dir.map");
  Make("held.dmf");
  EXPECT_EQ(FailureMessage([&] { files_.changeDirectory("nowhere"); }), "Path not found");
  EXPECT_EQ(FailureMessage([&] { files_.changeDirectory("held.dmf"); }), "Path not found");
  EXPECT_EQ(FailureMessage([&] { files_.openSource("nowhere\\x.map"); }), "Path not found");
  EXPECT_EQ(FailureMessage([&] { files_.createFile("nowhere/x.dmf"); }), "Path not found");
  EXPECT_EQ(FailureMessage([&] { files_.openSource("dir.map"); }), "Path/File access error");
  EXPECT_EQ(FailureMessage([&] { files_.openSource("NUL"); }), "Path/File access error");

  // A file another program holds is a sharing conflict, and so is an
  // output name that is the map being read.
  const HANDLE held = CreateFileW(L"held.dmf", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(FailureMessage([&] { files_.createFile("held.dmf"); }), "Permission denied");
  CloseHandle(held);
  Make("MAPSELF.MAP", "map");
  auto source = files_.openSource("mapself.map");
  EXPECT_EQ(FailureMessage([&] { files_.createFile("MAPSELF.MAP"); }), "Permission denied");
  source->close();
  EXPECT_EQ(ReadFile("MAPSELF.MAP"), "map");
}

// What createFile refuses on Windows alone, a staged file refuses too: a
// map being read, a file another program holds; at once, and again when
// published, leaving the name as it was.
TEST_F(WindowsFileSystemTest, StagedFilesRefuseWhatCreatingRefuses) {
  Make("MAPSELF.MAP", "map");
  Make("HELD.DMF", "held");
  auto source = files_.openSource("mapself.map");
  const HANDLE held = CreateFileW(L"HELD.DMF", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  for (const auto& [name, message] : {std::pair{"mapself.map", "Permission denied"},
                                      {"held.dmf", "Permission denied"},
                                      {"nowhere\\x.dmf", "Path not found"}}) {
    EXPECT_EQ(FailureMessage([&] { files_.createFile(name); }), message) << name;
    EXPECT_EQ(FailureMessage([&] { files_.createStagedFile(name); }), message) << name;
  }
  auto late = files_.createStagedFile("LATE.DMF");
  late->write("late");
  auto blocking = files_.openSource("late.dmf");
  EXPECT_EQ(FailureMessage([&] { late->publish(); }), "Permission denied");
  late.reset();
  CloseHandle(held);
  source->close();
  blocking->close();
  EXPECT_EQ(ReadFile("MAPSELF.MAP"), "map");
  EXPECT_EQ(ReadFile("HELD.DMF"), "held");
  EXPECT_EQ(ReadFile("LATE.DMF"), "");
  EXPECT_EQ(FileNamesIn("."), (std::vector<std::string>{"HELD.DMF", "LATE.DMF", "MAPSELF.MAP"}));
}

TEST_F(WindowsFileSystemTest, ChangesDirectoryAndTellsTheFreeSpace) {
  fs::create_directory("maps");
  Make("maps/inner.map");
  files_.changeDirectory("maps");
  EXPECT_EQ(fs::path(files_.currentDirectory()).filename(), "maps");
  ASSERT_EQ(files_.listMaps().size(), 1u);
  EXPECT_EQ(files_.listMaps()[0].entry, "INNER   .MAP");
  EXPECT_GT(files_.freeSpace(), 0u);
  files_.changeDirectory("..");
}

// The folder typed at the prompt, in the forms Windows users type, and the
// picker's first row after it: the system's full name of the folder.
TEST_F(WindowsFileSystemTest, EntersFoldersAsTypedOnWindowsAndShowsTheirFullNames) {
  fs::create_directories("maps/west");
  const std::string here = files_.currentDirectory();
  const std::string drive = here.substr(0, 2);  // "C:", this folder's drive
  ASSERT_EQ(drive[1], ':') << here;
  std::string slashed = here;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const struct {
    std::string typed;
    std::string shown;
  } cases[] = {
      {"maps", here + "\\maps"},
      {"maps\\west\\", here + "\\maps\\west"},
      {slashed + "/maps/west/", here + "\\maps\\west"},
      {here + "\\maps\\\\west", here + "\\maps\\west"},
      // The drive alone is its current folder, and a path after it goes on
      // from there.
      {drive, here},
      {drive + "maps", here + "\\maps"},
      {"\\\\?\\" + here + "\\maps", here + "\\maps"},
      {drive + "\\", drive + "\\"},
  };
  for (const auto& c : cases) {
    files_.changeDirectory(c.typed);
    EXPECT_EQ(files_.currentDirectory(), c.shown) << c.typed;
    files_.changeDirectory(here);
  }
}

// A device name is no folder and no file: in any folder, with any
// extension, Windows would open the device itself.
TEST_F(WindowsFileSystemTest, RefusesDeviceNamesAsFoldersAndAsFilesToCreate) {
  const std::string here = files_.currentDirectory();
  for (const char* device : {"NUL", "con", "maps\\COM1"}) {
    EXPECT_EQ(FailureMessage([&] { files_.changeDirectory(device); }), "Path not found") << device;
    EXPECT_EQ(files_.currentDirectory(), here);
  }
  for (const char* name : {"NUL.LOG", "con.log", "AUX.DMF", "COM1.LOG", "lpt9.log"}) {
    EXPECT_EQ(FailureMessage([&] { files_.createFile(name); }), "Bad file name") << name;
    EXPECT_EQ(FailureMessage([&] { files_.createStagedFile(name); }), "Bad file name") << name;
  }
  EXPECT_EQ(FileNamesIn("."), std::vector<std::string>{});
  // A name that only begins like one is a file as any other.
  files_.createFile("NULL.LOG")->close();
  EXPECT_EQ(FileNamesIn("."), std::vector<std::string>{"NULL.LOG"});
}

TEST(WindowsSystemErrorTest, MapsWin32ErrorsToTheProgramsMessages) {
  const struct {
    DWORD error;
    const char* message;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, "Path not found"},
      {ERROR_PATH_NOT_FOUND, "Path not found"},
      {ERROR_ACCESS_DENIED, "Path/File access error"},
      {ERROR_SHARING_VIOLATION, "Permission denied"},
      {ERROR_LOCK_VIOLATION, "Permission denied"},
      {ERROR_WRITE_PROTECT, "Permission denied"},
      {ERROR_TOO_MANY_OPEN_FILES, "Too many files"},
      {ERROR_CANNOT_MAKE, "Too many files"},
      {ERROR_DISK_FULL, "Disk full"},
      {ERROR_HANDLE_DISK_FULL, "Disk full"},
      {ERROR_NOT_READY, "Disk not ready"},
      {ERROR_CRC, "Disk-media error"},
      {ERROR_INVALID_DRIVE, "Device unavailable"},
      {ERROR_INVALID_NAME, "Bad file name"},
      {ERROR_GEN_FAILURE, "Device I/O error"},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageForWindowsError(c.error), c.message) << c.error;
}

}  // namespace
}  // namespace map2dmf
