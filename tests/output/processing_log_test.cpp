/*
 * Runs the processing log on an in-memory file system with a fixed clock and compares the text of
 * the finished file. The order of calls is create, then writeTile for each tile, then close, and
 * the contents are read after that. The log's name comes from the selected map: the first three
 * characters and the padding blanks are dropped, so "ABCLAKES.MAP" gives "LAKES.LOG".
 */
#include "output/processing_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/fixed_clock.h"
#include "platform/memory_file_system.h"

namespace map2dmf {
namespace {

// Takes the coordinates before the counts, while TileLogLine has the counts first. Two neighbours
// of the same type, such as points and labels, can be swapped in a call without a compile error.
// Longitude counts positive to the west.
TileLogLine LineFor(std::string_view fileName, float northLat, float westLon, std::int32_t points,
                    std::int32_t labels) {
  return {fileName, points, labels, northLat, westLon};
}

TEST(ProcessingLog, WritesTheHeadingAndOneLinePerTile) {
  MemoryFileSystem files;
  FixedClock clock({.day = 7, .month = 3, .year = 1998}, {.hours = 14, .minutes = 3, .seconds = 27, .hundredths = 49});
  ProcessingLog log(files, clock);
  log.create(Selection("ABCLAKES.MAP"));
  log.writeTile(LineFor("LAKESaa.dmf", 45.0f, 76.666664f, 1234, 17));
  log.writeTile(LineFor("LAKESab.dmf", 45.0f, 74.81333f, 0, 0));
  log.writeTile(LineFor("LAKESac.dmf", 45.0f, 72.96f, 312, 4));
  log.writeTile(LineFor("LAKESba.dmf", 44.0f, 76.666664f, 861, 23));
  // The log is closed before its contents are read, and the last check confirms that no file stays
  // open.
  log.close();
  EXPECT_EQ(files.contents("LAKES.LOG"),
            "Processing log for ABCLAKES.MAP           03-07-1998    14:03:27\r\n"
            "File         pts   labs  lat    long\r\n"
            "LAKESaa.dmf  1234    17  45.0    76.667\r\n"
            "LAKESab.dmf     0     0  45.0    74.813\r\n"
            "LAKESac.dmf   312     4  45.0    72.960\r\n"
            "LAKESba.dmf   861    23  44.0    76.667\r\n");
  EXPECT_EQ(files.openFileCount(), 0);
}

// 16777217 is 2^24 + 1, the first whole number a float cannot hold; a count passed through a float
// would read 16777216. A count of more than five digits gets "%" and pushes the rest of the line
// to the right.
TEST(ProcessingLog, CountsAreExactAtAnySize) {
  struct Case {
    std::int32_t points;
    std::int32_t labels;
    std::string line;
  };
  for (const Case& c : {
           // 40000 point lines fit the field as they are; they do not wrap.
           Case{40000, 105, "LAKESba.dmf 40000   105  44.0    76.667"},
           Case{32767, 65535, "LAKESba.dmf 32767 65535  44.0    76.667"},
           Case{123456, 0, "LAKESba.dmf %123456     0  44.0    76.667"},
           Case{16777217, 0, "LAKESba.dmf %16777217     0  44.0    76.667"},
           Case{2147483647, 0, "LAKESba.dmf %2147483647     0  44.0    76.667"},
       }) {
    // A new file system for each case, so each log holds a single tile line.
    MemoryFileSystem files;
    FixedClock clock({}, {});
    ProcessingLog log(files, clock);
    log.create(Selection("ABCLAKES.MAP"));
    log.writeTile(LineFor("LAKESba.dmf", 44.0f, 76.666664f, c.points, c.labels));
    log.close();
    const std::string text = files.contents("LAKES.LOG");
    // Including the end of the heading shows that the tile line follows it directly, with nothing
    // between.
    EXPECT_TRUE(text.ends_with("long\r\n" + c.line + "\r\n")) << text;
  }
}

TEST(ProcessingLog, AnEasternLongitudeFillsItsField) {
  MemoryFileSystem files;
  FixedClock clock({}, {});
  ProcessingLog log(files, clock);
  log.create(Selection("ABCEAST .MAP"));
  log.writeTile(LineFor("EASTaa.dmf", 36.0f, -135.5f, 0, 0));
  log.close();
  // -135.500 takes all eight places of its field. The file name is not padded, so this one, a
  // character shorter than the LAKES names, moves the later columns one place left.
  EXPECT_TRUE(files.contents("EAST.LOG").ends_with("\r\nEASTaa.dmf     0     0  36.0  -135.500\r\n"));
}

TEST(ProcessingLog, TheTimeRoundsItsHundredthsAndTheNameIsStoredUpperCase) {
  MemoryFileSystem files;
  FixedClock clock({.day = 31, .month = 12, .year = 2026},
                   {.hours = 9, .minutes = 59, .seconds = 59, .hundredths = 75});
  ProcessingLog log(files, clock);
  // The two blanks are dropped from the file name but stay in the heading, which shows the
  // selection as given, in its own case.
  log.create(Selection("MAPga1  .MAP"));
  // Without a tile the log still holds both heading lines.
  log.close();
  EXPECT_EQ(files.fileNames(), std::vector<std::string>{"GA1.LOG"});
  EXPECT_EQ(files.contents("GA1.LOG"),
            "Processing log for MAPga1  .MAP           12-31-2026    10:00:00\r\n"
            "File         pts   labs  lat    long\r\n");
}

TEST(ProcessingLog, AnEmptyBaseNameIsABadFileName) {
  MemoryFileSystem files;
  FixedClock clock({}, {});
  ProcessingLog log(files, clock);
  try {
    // After the first three characters only blanks remain, which leaves no name for the log.
    log.create(Selection("ABC     .MAP"));
    ADD_FAILURE() << "create should fail";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "Bad file name");
  }
  // The refused name must not leave a file behind.
  EXPECT_TRUE(files.fileNames().empty());
}

}  // namespace
}  // namespace map2dmf
