/*
 * Checks the path from raw map bytes to decoded headers, records and the degree values of a
 * summary. Most tests build a file in memory, open it through the fixture, and then compare the
 * decoded fields together with the reader's position and end condition. Positions count from 1:
 * the header fills bytes 1 to 256 and the points start at 257. Files cut off at various places
 * show that absent bytes read as zero instead of raising an error. The later tests compare
 * buffered reading with a simple model of unbuffered reads, and limit the number of read calls.
 */
#include "source/source_map_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/grid_units.h"
#include "common/numbers.h"
#include "mapbuild/map_builder.h"
#include "platform/memory_file_system.h"
#include "source/map_summary.h"

namespace map2dmf {
namespace {

// Copies the field at its full length, nul bytes included, so the comparisons below also cover the
// padding.
std::string Text(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(BigEndian, Decodes) {
  struct Case {
    std::array<std::uint8_t, 4> bytes;
    std::int32_t value;
  };
  // The first case is 0x8CA0 = 36000, the map units in one degree. The smallest value is written
  // as -2147483647 - 1 because 2147483648 does not fit in an int before the minus sign is applied.
  for (const Case c : {Case{{0x00, 0x00, 0x8C, 0xA0}, kMapUnitsPerDegree}, Case{{0xFF, 0xFF, 0xFF, 0xFF}, -1},
                       Case{{0x80, 0x00, 0x00, 0x00}, -2147483647 - 1}, Case{{0x7F, 0xFF, 0xFF, 0xFF}, 2147483647},
                       Case{{0x01, 0x02, 0x03, 0x04}, 0x01020304}}) {
    EXPECT_EQ(ReadBigEndian32(c.bytes.data()), c.value) << c.value;
  }
  const std::uint8_t allOnes[] = {0xFF, 0xFF};
  const std::uint8_t mixed[] = {0x01, 0x02};
  // The 16-bit form is unsigned: two 0xFF bytes give 65535, not -1, while 0x01 0x02 gives 1 * 256
  // + 2 = 258.
  EXPECT_EQ(ReadBigEndian16(allOnes), 65535);
  EXPECT_EQ(ReadBigEndian16(mixed), 258);
}

TEST(Coordinates, ConvertMapUnitsToDegrees) {
  EXPECT_EQ(XToLongitude(-1), 180.0000305f);
  // Longitude is 180 minus x / 36000 and grows towards the west: 10,800,000 units are 300 degrees,
  // which gives -120.
  EXPECT_EQ(XToLongitude(10'800'000), -120.0f);
  EXPECT_EQ(XToLongitude(1'980'000), 125.0f);
  EXPECT_EQ(XToLongitude(kMapUnitsAt180 + 1), ToFloat(-1.0 / kMapUnitsPerDegree));  // just east of Greenwich
  EXPECT_EQ(YToLatitude(0), 90.0f);
  EXPECT_EQ(YToLatitude(kMapUnitsAt180), -90.0f);
  EXPECT_EQ(YToLatitude(10416), 89.71067047f);
  // Out-of-range input is converted without clamping; a negative y simply gives a latitude above
  // 90. The magnitude is written as a double because it does not fit in a 32-bit int.
  EXPECT_EQ(YToLatitude(std::numeric_limits<std::int32_t>::min()), ToFloat(90 + 2147483648.0 / kMapUnitsPerDegree));
}

TEST(MapSummary, RoundsEachEdgeToAFloatFirst) {
  SourceHeader header;
  header.northY = MapUnitsY(43);
  header.southY = MapUnitsY(38);
  header.westX = MapUnitsX(89);
  header.eastX = MapUnitsX(85);
  header.pointCount = 345;
  // A negative count passes into the summary unchanged.
  header.labelCount = -25536;
  header.mapName[0] = 'Q';
  const MapSummary summary = MapSummary::From(header);
  EXPECT_EQ(summary.northWestLat, 43.0f);
  EXPECT_EQ(summary.northWestLon, 89.0f);
  EXPECT_EQ(summary.southEastLat, 38.0f);
  EXPECT_EQ(summary.southEastLon, 85.0f);
  EXPECT_EQ(summary.centreLat, 40.5f);
  EXPECT_EQ(summary.centreLon, 87.0f);
  EXPECT_EQ(summary.pointCount, 345);
  EXPECT_EQ(summary.labelCount, -25536);
  EXPECT_EQ(summary.mapName[0], 'Q');

  // Rounded twice, the corner lands one float below the once-rounded value.
  header.northY = 10416;
  // With both edges equal the centre must equal them too, so one expected value serves all three
  // checks.
  header.southY = 10416;
  const MapSummary twice = MapSummary::From(header);
  EXPECT_EQ(twice.northWestLat, 89.71066284f);
  EXPECT_EQ(twice.southEastLat, 89.71066284f);
  EXPECT_EQ(twice.centreLat, 89.71066284f);
  // Floats between 64 and 128 lie about 0.0000076 apart, which is the whole gap between
  // 89.71066284 here and 89.71067047 from the direct conversion.
  EXPECT_NE(twice.northWestLat, YToLatitude(10416));
}

TEST(MapSummary, IsExactForEdgesFarOutsideTheEarth) {
  // Far from the earth's range the double sum of a large and a small edge
  // float would itself round; the summary still rounds the exact value.
  SourceHeader header;
  // The edges become about 0.0000278 and -59652.3 degrees. As floats their bits can span 55 binary
  // places together, more than the 53 a double holds.
  header.northY = 1;
  header.southY = std::numeric_limits<std::int32_t>::min();
  const float north = ToFloat(1 / kMapUnitsPerDegreeAsDouble);
  const float south = ToFloat(-2147483648.0 / kMapUnitsPerDegree);
  const MapSummary summary = MapSummary::From(header);
  EXPECT_EQ(summary.northWestLat, ToFloat(90.0 - north));
  EXPECT_EQ(summary.southEastLat, ToFloat(90.0 - south));
  // 90 - (n + s)/2 = 90 - s/2 - n/2, each step exact in double here.
  EXPECT_EQ(summary.centreLat, ToFloat((90.0 - south / 2.0) - north / 2.0));
}

// Gives each test its own file system in memory and a reader working on it, so injected failures,
// open files and call counts do not carry over from one test to the next.
class SourceMapReaderTest : public ::testing::Test {
 protected:
  void open(const std::vector<std::uint8_t>& bytes) {
    fs.addFile("TEST.MAP", bytes);
    reader.Open("TEST.MAP");
  }
  // Must stay declared before the reader: members are built in this order and destroyed in
  // reverse, so the file system exists for the reader's whole life.
  MemoryFileSystem fs;
  SourceMapReader reader{fs};
};

TEST_F(SourceMapReaderTest, DecodesTheHeaderAndKeepsTextFieldsWhole) {
  open(MapBuilder()
           .mapType("WAPR")
           .mapVersion(std::string("1.0\0", 4))
           .fileName("WASH.MAP   ")
           .mapName("Washington")
           .mapMaker("ME")
           .edges(1'980'000, 2'196'000, 1'476'000, 1'656'000)
           .point(255, 1, 2)
           .point(3, 4, 5)
           .label(6, 7, 8, "A")
           .bytes());
  const SourceHeader header = reader.ReadHeader();
  EXPECT_EQ(Text(header.mapType), "WAPR");
  EXPECT_EQ(Text(header.mapVersion), std::string("1.0\0", 4));
  // The name field is 32 bytes wide: 11 characters, whose trailing blanks are kept, and 21 nul
  // bytes.
  EXPECT_EQ(Text(header.fileName), std::string("WASH.MAP   ") + std::string(21, '\0'));
  EXPECT_EQ(Text(header.mapName), "Washington" + std::string(22, '\0'));
  // The explicit length of 8 is needed because a string built from the literal alone would end at
  // the first nul.
  EXPECT_EQ(Text(header.mapMaker), std::string("ME\0\0\0\0\0\0", 8));
  EXPECT_EQ(header.westX, 1'980'000);
  EXPECT_EQ(header.eastX, 2'196'000);
  EXPECT_EQ(header.northY, 1'476'000);
  EXPECT_EQ(header.southY, 1'656'000);
  EXPECT_EQ(header.pointCount, 2);
  EXPECT_EQ(header.labelCount, 1);
  // The header ends at byte 256, so the next unread position is 257, the first point.
  EXPECT_EQ(reader.CurrentPosition(), 257);
  EXPECT_FALSE(reader.AtEnd());
}

TEST_F(SourceMapReaderTest, LabelCountIsTheLowSixteenBitsSigned) {
  struct Case {
    std::int32_t field;
    std::int16_t count;
  };
  // Only the low half of the 32-bit field counts: 65536 is 0x10000 and gives 0, while 40000 has
  // its top bit set as a 16-bit value and gives 40000 - 65536 = -25536.
  for (const Case c : {Case{0, 0}, Case{65536, 0}, Case{40000, -25536}, Case{32767, 32767}, Case{-1, -1}}) {
    fs.addFile("COUNT.MAP", MapBuilder().labelField(c.field).bytes());
    // The reader still has the previous case's file open here; opening again must replace it and
    // drop what was buffered.
    reader.Open("COUNT.MAP");
    EXPECT_EQ(reader.ReadHeader().labelCount, c.count) << c.field;
  }
}

TEST_F(SourceMapReaderTest, DecodesRecordsAndRewindsToThePoints) {
  open(MapBuilder()
           .point(255, -1, 0x01020304)
           .point(19, 10, 20)
           .label(30, 40, 65535, std::string("TEXT  \0x", 8))
           .shortLabel(50, 60, "NAME EXACTLY11")
           .bytes());
  reader.ReadHeader();
  // Points take 10 bytes and both kinds of label 44, so the records of this file start at 257,
  // 267, 277 and 321.
  const PointRecord first = reader.ReadPoint(257);
  EXPECT_EQ(first.code, 255);
  EXPECT_EQ(first.x, -1);
  EXPECT_EQ(first.y, 0x01020304);
  EXPECT_EQ(reader.ReadPoint(267).code, 19);

  const LabelRecord label = reader.ReadLabel(277);
  EXPECT_EQ(label.x, 30);
  EXPECT_EQ(label.y, 40);
  EXPECT_EQ(label.value, 65535);
  EXPECT_EQ(Text(label.text), std::string("TEXT  \0x", 8) + std::string(24, '\0'));

  const ShortLabelRecord shortLabel = reader.ReadShortLabel(321);
  EXPECT_EQ(shortLabel.x, 50);
  EXPECT_EQ(shortLabel.y, 60);
  // The name holds 11 characters, so the 14 given to the builder lose their last three.
  EXPECT_EQ(Text(shortLabel.name), "NAME EXACTL");
  EXPECT_EQ(reader.CurrentPosition(), 365);
  // Reading the very last byte does not set the end condition. The file has 364 bytes and the
  // position is 365, but no read has come up short yet.
  EXPECT_FALSE(reader.AtEnd());

  reader.ReadShortLabel(365);
  EXPECT_TRUE(reader.AtEnd());
  // Rewinding must clear the end condition that the failed read has just set, or a second pass
  // would stop before its first record.
  reader.RewindToPoints();
  EXPECT_EQ(reader.CurrentPosition(), 257);
  EXPECT_FALSE(reader.AtEnd());
}

TEST_F(SourceMapReaderTest, ReadAtZeroFillsAndSetsTheEndCondition) {
  // Each byte holds its own position, so the expected content of a read follows directly from
  // where it starts.
  open(std::vector<std::uint8_t>{1, 2, 3, 4, 5});
  struct Case {
    std::int32_t position;
    std::size_t length;
    std::int32_t delivered;
    std::int32_t after;
    bool atEnd;
  };
  for (const Case c :
       {Case{1, 5, 5, 6, false}, Case{4, 5, 2, 6, true}, Case{6, 3, 0, 6, true}, Case{1000, 1, 0, 1000, true},
        Case{2, 0, 0, 2, false}, Case{0, 4, 0, 0, true}, Case{-2147483647 - 1, 2, 0, -2147483647 - 1, true}}) {
    // The 0xAA filling shows that ReadAt itself writes the zeros behind the delivered bytes.
    // Reading 5 bytes at position 4 must give 4, 5, 0, 0, 0.
    std::vector<std::uint8_t> buffer(c.length, 0xAA);
    EXPECT_EQ(reader.ReadAt(c.position, buffer), c.delivered) << c.position;
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      const std::uint8_t expected = i < static_cast<std::size_t>(c.delivered)
                                        ? static_cast<std::uint8_t>(static_cast<std::size_t>(c.position) + i)
                                        : 0;
      EXPECT_EQ(buffer[i], expected) << c.position << " byte " << i;
    }
    // The position advances only by the bytes delivered: from 4 to 6 for the short read, while a
    // read at 1000 leaves it at 1000. A read of length zero changes neither position nor end
    // condition.
    EXPECT_EQ(reader.CurrentPosition(), c.after) << c.position;
    EXPECT_EQ(reader.AtEnd(), c.atEnd) << c.position;
  }
}

TEST_F(SourceMapReaderTest, EmptyOrMissingFileReadsAsAZeroHeader) {
  reader.Open("GONE.MAP");
  // Opening a name that does not exist creates an empty file, so a mistyped name shows up as a map
  // of zeros and not as an error.
  EXPECT_TRUE(fs.exists("GONE.MAP"));
  EXPECT_EQ(fs.contents("GONE.MAP"), "");
  const SourceHeader header = reader.ReadHeader();
  EXPECT_EQ(header.pointCount, 0);
  EXPECT_EQ(header.labelCount, 0);
  EXPECT_EQ(header.northY, 0);
  EXPECT_EQ(Text(header.mapName), std::string(32, '\0'));
  EXPECT_EQ(reader.CurrentPosition(), 1);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_TRUE(reader.PastEnd(1));
  const PointRecord record = reader.ReadPoint(257);
  EXPECT_EQ(record.code, 0);
  EXPECT_EQ(record.x, 0);
  reader.RewindToPoints();
  // The points would start at 257, but an empty file has no header to pass over, so the rewind
  // ends at 1 with the end condition set.
  EXPECT_EQ(reader.CurrentPosition(), 1);
  EXPECT_TRUE(reader.AtEnd());
}

TEST_F(SourceMapReaderTest, FileEndingInsideTheHeader) {
  auto bytes = MapBuilder().mapName("Short").edges(5, 6, 7, 8).pointCount(9).labelField(10).bytes();
  // The four edges lie within the first 100 bytes, while both counts lie behind them and are lost.
  bytes.resize(100);
  open(bytes);
  const SourceHeader header = reader.ReadHeader();
  EXPECT_EQ(header.westX, 5);
  EXPECT_EQ(header.southY, 8);
  EXPECT_EQ(header.pointCount, 0);  // bytes 100 to 255 read as zero
  EXPECT_EQ(header.labelCount, 0);
  EXPECT_EQ(reader.CurrentPosition(), 101);
  EXPECT_TRUE(reader.AtEnd());
  reader.ReadPoint(257);
  reader.RewindToPoints();
  // The rewind returns to where the header read stopped, one past the last byte, even though a
  // point was asked for at 257 in between.
  EXPECT_EQ(reader.CurrentPosition(), 101);
  EXPECT_TRUE(reader.AtEnd());
}

TEST_F(SourceMapReaderTest, FileEndingInsideThePoints) {
  // The header claims four points although only two are written, so the count alone cannot tell a
  // caller how many records exist.
  auto bytes = MapBuilder().point(255, 0x11223344, 0x55667788).point(3, 0x01020304, 2).pointCount(4).bytes();
  bytes.resize(256 + 10 + 4);  // the second record ends inside its x
  open(bytes);
  EXPECT_EQ(reader.ReadHeader().pointCount, 4);
  EXPECT_EQ(reader.ReadPoint(257).x, 0x11223344);
  EXPECT_FALSE(reader.AtEnd());
  const PointRecord cut = reader.ReadPoint(267);
  EXPECT_EQ(cut.code, 3);
  EXPECT_EQ(cut.x, 0x01020000);  // its last two bytes zero-filled
  EXPECT_EQ(cut.y, 0);
  // Four of the ten bytes were delivered, which moves the position from 267 to 271.
  EXPECT_EQ(reader.CurrentPosition(), 271);
  EXPECT_TRUE(reader.AtEnd());
  const PointRecord missing = reader.ReadPoint(277);
  EXPECT_EQ(missing.code, 0);
  EXPECT_EQ(missing.x, 0);
  EXPECT_EQ(missing.y, 0);
  // Nothing is delivered here, so the position stays at the one asked for instead of going back to
  // the end of the file.
  EXPECT_EQ(reader.CurrentPosition(), 277);
  EXPECT_TRUE(reader.PastEnd(277));
  // Byte 270 is the last one in the file and therefore not past the end.
  EXPECT_FALSE(reader.PastEnd(270));
}

TEST_F(SourceMapReaderTest, FileEndingInsideTheCountedLabels) {
  auto bytes = MapBuilder().label(1, 2, 3, "FIRST").label(4, 5, 6, "SECOND").bytes();
  // The second label keeps 20 of its 44 bytes: 12 for x, y and value, then 8 of its text.
  bytes.resize(256 + 44 + 20);
  open(bytes);
  EXPECT_EQ(reader.ReadHeader().labelCount, 2);
  EXPECT_EQ(Text(reader.ReadLabel(257).text).substr(0, 5), "FIRST");
  const LabelRecord cut = reader.ReadLabel(301);
  EXPECT_EQ(cut.x, 4);
  EXPECT_EQ(cut.y, 5);
  EXPECT_EQ(cut.value, 6);
  EXPECT_EQ(Text(cut.text), "SECOND" + std::string(26, '\0'));  // 8 of 32 bytes in the file
  EXPECT_TRUE(reader.AtEnd());
  const LabelRecord missing = reader.ReadLabel(345);
  EXPECT_EQ(missing.x, 0);
  EXPECT_EQ(missing.value, 0);
  EXPECT_EQ(Text(missing.text), std::string(32, '\0'));
}

TEST_F(SourceMapReaderTest, TrailingAreaOfFiftyBytes) {
  auto bytes = MapBuilder()
                   .label(1, 2, 3, "COUNTED")
                   .shortLabel(0x01020304, 0x05060708, "FULL")
                   .shortLabel(0x0A0B0C0D, 0x0E0F1011, "CUT")
                   .bytes();
  // The 50 trailing bytes hold one whole 44-byte short label and the first 6 bytes of another.
  bytes.resize(256 + 44 + 50);
  open(bytes);
  reader.ReadHeader();
  reader.ReadLabel(257);
  ASSERT_EQ(reader.CurrentPosition(), 301);
  const ShortLabelRecord full = reader.ReadShortLabel(301);
  EXPECT_EQ(full.x, 0x01020304);
  EXPECT_EQ(Text(full.name), "FULL" + std::string(7, '\0'));
  EXPECT_FALSE(reader.AtEnd());
  const ShortLabelRecord cut = reader.ReadShortLabel(345);  // 6 file bytes, 38 zero bytes
  EXPECT_EQ(cut.x, 0x0A0B0C0D);
  // The six bytes cover all of x but none of y, so y is zero and not a partial number.
  EXPECT_EQ(cut.y, 0);
  EXPECT_EQ(Text(cut.name), std::string(11, '\0'));
  EXPECT_EQ(reader.CurrentPosition(), 351);
  EXPECT_TRUE(reader.AtEnd());
}

TEST_F(SourceMapReaderTest, FileEndingExactlyAfterTheCountedLabels) {
  open(MapBuilder().label(1, 2, 3, "ONLY").bytes());
  reader.ReadHeader();
  reader.ReadLabel(257);
  // The last label ends exactly with the file at byte 300. Only the next read, which finds
  // nothing, reveals that no short labels follow, so a caller must test the end condition after
  // reading.
  EXPECT_FALSE(reader.AtEnd());
  const ShortLabelRecord none = reader.ReadShortLabel(301);
  EXPECT_EQ(none.x, 0);
  EXPECT_EQ(none.y, 0);
  EXPECT_EQ(reader.CurrentPosition(), 301);
  EXPECT_TRUE(reader.AtEnd());
}

TEST_F(SourceMapReaderTest, FailuresCarryThePlatformMessage) {
  fs.addFile("LOCKED.MAP", "x");
  fs.failOpen("LOCKED.MAP", "Permission denied");
  try {
    reader.Open("LOCKED.MAP");
    // Without this line the test would also pass if Open threw nothing.
    ADD_FAILURE() << "opened";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "Permission denied");
  }
  fs.addFile("BAD.MAP", MapBuilder().bytes());
  reader.Open("BAD.MAP");
  // Set after Open so that the failure arises in ReadHeader and not while opening.
  fs.failReads("BAD.MAP", "Device I/O error");
  try {
    reader.ReadHeader();
    ADD_FAILURE() << "read";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "Device I/O error");
  }
}

TEST_F(SourceMapReaderTest, CloseReleasesTheFileAndOpenStartsAfresh) {
  open(MapBuilder().point(1, 2, 3).bytes());
  reader.ReadHeader();
  // The file ends at byte 266, so this read sets the end condition, which opening the next file
  // must clear again.
  reader.ReadPoint(267);
  EXPECT_EQ(fs.openFileCount(), 1);
  reader.Close();
  EXPECT_EQ(fs.openFileCount(), 0);
  fs.addFile("OTHER.MAP", std::vector<std::uint8_t>(300, 7));
  reader.Open("OTHER.MAP");
  EXPECT_EQ(reader.CurrentPosition(), 1);
  EXPECT_FALSE(reader.AtEnd());
  // The new file consists of sevens throughout, so a byte left in the buffer from the first map
  // would show in this value.
  EXPECT_EQ(reader.ReadHeader().westX, 0x07070707);  // no bytes left over from the last map
}

// Every pass reads the file as it is when the pass begins, though the
// whole map fits in the read-ahead window: cut short between two passes
// it delivers zeros where its bytes were, grown it delivers the new bytes.
TEST_F(SourceMapReaderTest, EachPassReadsTheFileAsItStandsWhenItBegins) {
  MapBuilder map;
  map.point(255, 11, 12).point(3, 13, 14).shortLabel(15, 16, "FIRST");
  const std::vector<std::uint8_t> original = map.bytes();
  open(original);
  const SourceHeader header = reader.ReadHeader();
  ASSERT_EQ(header.pointCount, 2);
  reader.RewindToPoints();
  EXPECT_EQ(reader.ReadPoint(267).x, 13);
  EXPECT_EQ(Text(reader.ReadShortLabel(277).name).substr(0, 5), "FIRST");
  // The map has 256 + 20 + 44 = 320 bytes, so 321 is the first position past its end.
  EXPECT_TRUE(reader.PastEnd(321));

  const std::vector<std::uint8_t> cut(original.begin(), original.begin() + 256 + 10);
  fs.rewriteFile("TEST.MAP", cut);
  // The rewind begins the new pass, so it has to follow the rewrite and come before the reads that
  // check it.
  reader.RewindToPoints();
  EXPECT_EQ(reader.ReadPoint(257).x, 11);
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.ReadPoint(267).x, 0);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_TRUE(reader.PastEnd(267));

  // The builder still holds its earlier records, so this is the original map with one more label
  // at 321.
  const std::vector<std::uint8_t> grown = map.shortLabel(17, 18, "SECOND").bytes();
  fs.rewriteFile("TEST.MAP", grown);
  reader.RewindToPoints();
  // The end found in the earlier passes must be forgotten, since the file now reaches byte 364.
  EXPECT_FALSE(reader.PastEnd(321));
  EXPECT_EQ(reader.ReadPoint(267).x, 13);
  EXPECT_EQ(Text(reader.ReadShortLabel(277).name).substr(0, 5), "FIRST");
  EXPECT_EQ(Text(reader.ReadShortLabel(321).name).substr(0, 6), "SECOND");
  EXPECT_FALSE(reader.AtEnd());
}

// What one positioned read of the whole file gives, with no read-ahead.
struct PlainRead {
  std::vector<std::uint8_t> buffer;
  // Counts only bytes taken from the file; the buffer always has the full length asked for, with
  // zeros behind them.
  std::int32_t delivered;
  std::int32_t position;
  bool atEnd;
};

// Serves as the reference for the random tests. For a 5-byte file, position 4 and length 5 it
// computes offset 3, delivers min(5, 2) = 2 bytes, and ends at position 6 with the end condition
// set.
PlainRead ReadPlainly(const std::vector<std::uint8_t>& file, std::int32_t position, std::size_t length) {
  PlainRead read{std::vector<std::uint8_t>(length, 0), 0, position, false};
  // The lower bound is tested first because position - 1 would turn into a huge unsigned number
  // for positions below 1.
  if (position >= 1 && static_cast<std::size_t>(position - 1) < file.size()) {
    const std::size_t offset = static_cast<std::size_t>(position - 1);
    const std::size_t count = std::min(length, file.size() - offset);
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), count, read.buffer.begin());
    read.delivered = static_cast<std::int32_t>(count);
    read.position = position + read.delivered;
  }
  // The comparison is strict, so a read of length zero never sets the end condition, wherever it
  // starts.
  read.atEnd = static_cast<std::size_t>(read.delivered) < length;
  return read;
}

TEST_F(SourceMapReaderTest, ReadAheadGivesExactlyWhatPlainReadsGive) {
  constexpr std::int32_t kWindow = 64 * 1024;
  // Three full windows and a shorter rest, so the last fill of the buffer comes up short.
  std::vector<std::uint8_t> file(3 * kWindow + 12345);
  // The fixed seed makes every run use the same sequence, so a failure can be repeated.
  std::mt19937 random(20240601);
  for (auto& byte : file) byte = static_cast<std::uint8_t>(random());
  open(file);
  const auto size = static_cast<std::int32_t>(file.size());

  // Positions near the places where a window ends or the file ends, and
  // anywhere; runs of consecutive records as the passes read them.
  const std::vector<std::int32_t> anchors = {1, 257, kWindow, 2 * kWindow, 3 * kWindow, size - 300, size, size + 1};
  auto randomPosition = [&]() -> std::int32_t {
    switch (random() % 4) {
      case 0: return anchors[random() % anchors.size()] + static_cast<std::int32_t>(random() % 600) - 300;
      case 1: return static_cast<std::int32_t>(random() % (file.size() + 1000));
      // Continues where the last read stopped, the usual case for a reader that buffers ahead.
      case 2: return reader.CurrentPosition();
      // Gives 0 down to -99, all before the first byte, where nothing may be delivered.
      default: return -static_cast<std::int32_t>(random() % 100);
    }
  };
  auto randomLength = [&]() -> std::size_t {
    switch (random() % 10) {
      case 0: return 0;
      case 1: return kWindow + random() % 5000;  // more than one window at once
      default: return std::array<std::size_t, 4>{10, 44, 256, 1 + random() % 700}[random() % 4];
    }
  };
  for (int i = 0; i < 3000; ++i) {
    const std::int32_t position = randomPosition();
    const std::size_t length = randomLength();
    // About one round in three reads 200 pieces in a row, which carries the longer ones across
    // window ends.
    const int run = random() % 3 == 0 ? 200 : 1;
    std::int32_t next = position;
    for (int r = 0; r < run; ++r) {
      const PlainRead expected = ReadPlainly(file, next, length);
      std::vector<std::uint8_t> buffer(length, 0x5A);
      ASSERT_EQ(reader.ReadAt(next, buffer), expected.delivered) << next << " length " << length;
      ASSERT_EQ(buffer, expected.buffer) << next << " length " << length;
      ASSERT_EQ(reader.CurrentPosition(), expected.position) << next;
      ASSERT_EQ(reader.AtEnd(), expected.atEnd) << next;
      // Checked in one direction only: PastEnd may say false while the end is not yet known, but
      // when it says true there must be no byte at that position.
      if (reader.PastEnd(next)) {
        ASSERT_EQ(ReadPlainly(file, next, 1).delivered, 0) << next;
      }
      // An empty read would leave the run on one spot, so it steps on by 10 instead.
      next += static_cast<std::int32_t>(length == 0 ? 10 : length);
    }
  }
}

// These overloads compare decoded fields, so a record from the reader can be checked against one
// decoded from the model's bytes.
bool SameRecord(const PointRecord& a, const PointRecord& b) { return a.code == b.code && a.x == b.x && a.y == b.y; }
bool SameRecord(const LabelRecord& a, const LabelRecord& b) {
  return a.x == b.x && a.y == b.y && a.value == b.value && a.text == b.text;
}
bool SameRecord(const ShortLabelRecord& a, const ShortLabelRecord& b) {
  return a.x == b.x && a.y == b.y && a.name == b.name;
}

// Record reads decode straight from the window where they can, and passes
// take runs of records from a view of it: both must leave exactly what one
// plain read per record gives, around window and file ends alike.
TEST_F(SourceMapReaderTest, RecordReadsAndWindowedRunsGiveWhatPlainReadsGive) {
  constexpr std::int32_t kWindow = 64 * 1024;
  std::vector<std::uint8_t> file(2 * kWindow + 777);
  std::mt19937 random(515);
  for (auto& byte : file) byte = static_cast<std::uint8_t>(random());
  open(file);
  const auto size = static_cast<std::int32_t>(file.size());
  const std::vector<std::int32_t> anchors = {1, 257, kWindow, 2 * kWindow, size - 44, size, size + 1};
  for (int i = 0; i < 4000; ++i) {
    std::int32_t position = random() % 3 == 0
                                ? static_cast<std::int32_t>(random() % (file.size() + 100))
                                : anchors[random() % anchors.size()] + static_cast<std::int32_t>(random() % 120) - 60;
    const int kind = static_cast<int>(random() % 4);
    // Kinds 0 and 3 read points, singly or as a run from the view; kinds 1 and 2 are the two sorts
    // of label, which have the same size.
    const std::size_t recordSize = kind == 0 || kind == 3 ? kPointRecordSize : kLabelRecordSize;
    for (int r = 0; r < 40; ++r) {
      const PlainRead plain = ReadPlainly(file, position, recordSize);
      if (kind == 3) {
        // A run from the view, handed back all at once.
        const std::span<const std::uint8_t> view = reader.WindowedRecords(position, recordSize);
        // An empty view means that no run can be taken here, so the record is read singly and
        // falls through to the common checks below.
        if (view.empty()) {
          reader.ReadPoint(position);
        } else {
          ASSERT_EQ(view.size() % recordSize, 0u) << position;
          // Takes at least one record and at most the whole view, because a pass may stop in the
          // middle of a run.
          const std::size_t count = 1 + random() % (view.size() / recordSize);
          for (std::size_t k = 0; k < count; ++k) {
            const auto at = position + static_cast<std::int32_t>(k * recordSize);
            const PlainRead each = ReadPlainly(file, at, recordSize);
            ASSERT_EQ(each.delivered, static_cast<std::int32_t>(recordSize)) << at;
            ASSERT_TRUE(std::equal(each.buffer.begin(), each.buffer.end(),
                                   view.begin() + static_cast<std::ptrdiff_t>(k * recordSize)))
                << at;
          }
          // Taking bytes from the view must be reported, so that position and end condition become
          // those of single reads. Three points from 257 on must leave the position at 287.
          reader.NoteRecordsRead(position, recordSize, count);
          const PlainRead last =
              ReadPlainly(file, position + static_cast<std::int32_t>((count - 1) * recordSize), recordSize);
          ASSERT_EQ(reader.CurrentPosition(), last.position) << position;
          ASSERT_FALSE(reader.AtEnd()) << position;
          position += static_cast<std::int32_t>(count * recordSize);
          // Skips the checks after the branches, since they expect the state after one record and
          // not after a run.
          continue;
        }
      } else if (kind == 0) {
        ASSERT_TRUE(SameRecord(reader.ReadPoint(position), DecodePointRecord(plain.buffer.data()))) << position;
      } else if (kind == 1) {
        ASSERT_TRUE(SameRecord(reader.ReadLabel(position), DecodeLabelRecord(plain.buffer.data()))) << position;
      } else {
        ASSERT_TRUE(SameRecord(reader.ReadShortLabel(position), DecodeShortLabelRecord(plain.buffer.data())))
            << position;
      }
      ASSERT_EQ(reader.CurrentPosition(), plain.position) << position;
      ASSERT_EQ(reader.AtEnd(), plain.atEnd) << position;
      position += static_cast<std::int32_t>(recordSize);
    }
  }
}

TEST_F(SourceMapReaderTest, RecordReadsShareSystemCalls) {
  MapBuilder builder;
  // The code wraps after 255, but x and y identify each record, so a wrongly placed read is
  // noticed.
  for (int i = 0; i < 20000; ++i) builder.point(static_cast<std::uint8_t>(i), i, -i);
  open(builder.bytes());
  const SourceHeader header = reader.ReadHeader();
  for (int pass = 0; pass < 2; ++pass) {
    // Each rewind starts with fresh file contents, so both passes are allowed their own four
    // reads, beside one for the header.
    reader.RewindToPoints();
    for (std::int32_t i = 0; i < header.pointCount; ++i) {
      const PointRecord record = reader.ReadPoint(257 + 10 * i);
      ASSERT_EQ(record.x, i);
      ASSERT_EQ(record.y, -i);
    }
  }
  // 200,000 bytes per pass: four 64 KiB windows, not 20,000 calls.
  EXPECT_LE(fs.readCallCount(), 1u + 2 * 4);
  // The points end at byte 200,256, and this is the position right behind it.
  EXPECT_TRUE(reader.PastEnd(257 + 10 * 20000));
  reader.ReadPoint(257 + 10 * 30000);
  EXPECT_LE(fs.readCallCount(), 1u + 2 * 4);  // the end is known: no call past it
}

}  // namespace
}  // namespace map2dmf
