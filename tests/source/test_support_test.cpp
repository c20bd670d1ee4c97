// The in-memory file system and the map builder stand in for the platform
// and for real map files in every test, so their own behaviour is pinned
// down here.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "support/map_builder.h"
#include "support/memory_file_system.h"

namespace map2dmf {
namespace {

// Drives MemoryFileSystem and MapBuilder through short scripts and compares listings, contents,
// open-file counts, messages and raw bytes with literals. An operation expected to be refused goes
// as a lambda to the helper below, which turns a thrown Failure into its message and lets other
// exceptions through to the test framework. Each test builds its own objects, but steps within a
// test depend on order, since files, current directory and faults carry over.
std::string FailureMessage(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const Failure& failure) {
    return failure.message();
  }
  return "(no failure)";
}

TEST(MemoryFileSystem, ListsMapsInNameOrderInTheListingForm) {
  MemoryFileSystem fs;
  fs.addFile("wash.map", "x");
  fs.addFile("A.MAP", "");
  fs.addFile("NOTES.TXT", "");
  fs.addFile("MAPS\\INNER.MAP", "");  // in a subdirectory: not listed
  fs.addDirectory("OLD.MAP");
  const auto entries = fs.listMaps();
  // Fatal, unlike the checks below it, because entries[2] would be out of range in a shorter list.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].entry, "A       .MAP");
  EXPECT_FALSE(entries[0].isDirectory);
  EXPECT_EQ(entries[1].entry, "OLD     .MAP");
  EXPECT_TRUE(entries[1].isDirectory);
  EXPECT_EQ(entries[2].entry, "WASH    .MAP");
}

TEST(MemoryFileSystem, ChangesDirectoryAndResolvesNamesInIt) {
  MemoryFileSystem fs;
  fs.addFile("C:\\MAPS\\GA1.MAP", "abc");
  EXPECT_EQ(FailureMessage([&] { fs.changeDirectory("NOWHERE"); }), "Path not found");
  // Resolves from the root, so the refused change above must have left the current directory
  // alone.
  fs.changeDirectory("maps");
  EXPECT_EQ(fs.currentDirectory(), "C:\\MAPS");
  EXPECT_EQ(fs.contents("ga1.map"), "abc");
  fs.changeDirectory("..");
  EXPECT_EQ(fs.currentDirectory(), "C:\\");
}

TEST(MemoryFileSystem, OpenSourceCreatesAMissingFileEmptyAndReadsByOffset) {
  MemoryFileSystem fs;
  fs.addFile("A.MAP", "0123456789");
  auto file = fs.openSource("A.MAP");
  std::array<std::uint8_t, 4> into{};
  // A read reaching past the end gives a short count: ten bytes less offset 8 leaves two. Starting
  // exactly at the end gives 0, not a failure.
  EXPECT_EQ(file->readAt(8, into), 2u);
  EXPECT_EQ(into[0], '8');
  EXPECT_EQ(file->readAt(10, into), 0u);
  EXPECT_EQ(fs.openFileCount(), 1);
  file->close();
  EXPECT_EQ(fs.openFileCount(), 0);

  EXPECT_FALSE(fs.exists("NEW.MAP"));
  // The returned handle is dropped at once; the empty file it created stays.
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
  EXPECT_EQ(FailureMessage([&] { fs.createFile(".LOG"); }), "Bad file name");
}

TEST(MemoryFileSystem, FaultHooks) {
  MemoryFileSystem fs;
  fs.addFile("A.MAP", "abc");
  fs.failWritesAfter(5);
  auto file = fs.createFile("OUT.TXT");
  file->write("1234");
  // The allowance of 5 runs across writes: four bytes are used, so only the '5' fits before the
  // failure.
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

  // Without this the open fault set on A.MAP above would refuse the next line.
  fs.clearFaults();
  auto source = fs.openSource("A.MAP");
  // Set after the open, so the fault has to reach a handle that already exists.
  fs.failReads("A.MAP", "Device I/O error");
  std::array<std::uint8_t, 1> into{};
  EXPECT_EQ(FailureMessage([&] { source->readAt(0, into); }), "Device I/O error");
}

TEST(MapBuilder, LaysOutHeaderAndRecordsBigEndian) {
  const auto bytes = MapBuilder()
                         .mapType("ABCDEF")
                         .edges(1, 2, 3, -1)
                         .polyline(19, {{0x01020304, 5}, {6, 7}})
                         .label(8, 9, 0xA0B0, "T")
                         .shortLabel(10, 11, "NAME")
                         .trailingBytes("zz")
                         .bytes();
  // Header, two 10-byte points, two 44-byte labels (the short one is padded to full size) and two
  // trailing bytes: 366.
  ASSERT_EQ(bytes.size(), 256u + 2 * 10 + 44 + 44 + 2);
  // The explicit length keeps the zero byte in the expected string; six letters are cut to four.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), std::string("ABCD\0", 5));
  EXPECT_EQ(bytes[87], 1);
  EXPECT_EQ(bytes[96], 0xFF);
  EXPECT_EQ(bytes[111], 2);  // pointCount
  EXPECT_EQ(bytes[115], 1);  // label field
  const std::vector<std::uint8_t> firstPoint(bytes.begin() + 256, bytes.begin() + 266);
  // The first point of a polyline carries 255 instead of the colour; 19 first appears in the
  // second record, at 256 + 10.
  EXPECT_EQ(firstPoint, (std::vector<std::uint8_t>{255, 0, 1, 2, 3, 4, 0, 0, 0, 5}));
  EXPECT_EQ(bytes[266], 19);
  EXPECT_EQ(bytes[276 + 10], 0xA0);
  // Text follows the 16-bit value here, but starts at offset 10 in the short label, which has no
  // such value.
  EXPECT_EQ(bytes[276 + 12], 'T');
  EXPECT_EQ(bytes[320 + 10], 'N');
  EXPECT_EQ(bytes[364], 'z');
}

TEST(MapBuilder, CountsCanBeOverridden) {
  const auto bytes = MapBuilder().point(0, 0, 0).pointCount(-7).labelField(0x00010000).bytes();
  // -7 is 0xFFFFFFF9, stored high byte first in 108 to 111, despite the one real point.
  EXPECT_EQ(bytes[108], 0xFF);
  EXPECT_EQ(bytes[111], 0xF9);
  EXPECT_EQ(bytes[113], 1);
  EXPECT_EQ(bytes[115], 0);
  // Both results fit 36,000 units a degree: (180 - 125) and (90 - 49) times that.
  EXPECT_EQ(MapUnitsX(125), 1'980'000);
  EXPECT_EQ(MapUnitsY(49), 1'476'000);
}

}  // namespace
}  // namespace map2dmf
