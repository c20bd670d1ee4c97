/*
 * Drives a DmfWriter over an in-memory file system and compares the file it leaves, byte for byte,
 * with text spelled out in the test. A writer is used in one order throughout: create, then lines
 * of any kind, then close, which brings the buffered lines to the file. Small cases cover the
 * layout of fields, while the large ones send tens of thousands of points through the buffer, with
 * and without a writing thread. The failure cases check which message comes out and how much of
 * the file remains.
 */
#include "output/dmf_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "common/grid_units.h"
#include "output/number_format.h"
#include "output/write_behind.h"
#include "platform/forwarding_file_system.h"
#include "platform/memory_file_system.h"
#include "support/failure_message.h"
#include "support/serialized_file_system.h"

namespace map2dmf {
namespace {

// Ends every line with CR LF, the last one too, so the result can stand for a whole file.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Cuts the text at N bytes and leaves the rest zero. There is no terminator: a text of N bytes
// fills the array.
template <std::size_t N>
std::array<std::uint8_t, N> Text(std::string_view text) {
  std::array<std::uint8_t, N> bytes{};
  for (std::size_t i = 0; i < text.size() && i < N; ++i) bytes[i] = static_cast<std::uint8_t>(text[i]);
  return bytes;
}

// Like Text, but filled up with spaces: Padded<11>("DAM") is DAM and eight spaces.
template <std::size_t N>
std::array<std::uint8_t, N> Padded(std::string_view text) {
  std::array<std::uint8_t, N> bytes{};
  bytes.fill(' ');
  for (std::size_t i = 0; i < text.size() && i < N; ++i) bytes[i] = static_cast<std::uint8_t>(text[i]);
  return bytes;
}

// The centre longitude has more decimals than its field, so 89.07322 comes out as 89.0732. The
// file name keeps its mixed case in the header line, though the file itself is listed in upper
// case.
DmfHeader LakesHeader() {
  DmfHeader tile;
  tile.northLat = 45.0f;
  tile.westLon = 90.0f;
  tile.plotUnitsPerDegree = static_cast<float>(kPlotUnitsPerDegree);
  tile.centreLat = 44.5f;
  tile.centreLon = 89.07322f;
  tile.headerConstant = 30.0f;
  tile.fileName = "LAKESaa.dmf";
  return tile;
}

TEST(DmfWriter, WritesEveryKindOfLineInOrder) {
  MemoryFileSystem files;
  DmfWriter writer(files);
  writer.create("LAKESaa.dmf");
  writer.writeHeader(LakesHeader());
  // Writes two lines: the pair 0, 0 that goes before each vector, then the colour and number.
  writer.beginVector(14, 1);
  writer.writePoint(523, 712);
  writer.writePoint(1, 739);
  writer.writePoint(-12, 739);
  writer.endVectors();
  writer.writeLabel(44.831196f, 89.503113f, 1234.0f, Padded<32>("LAKE CITY"));
  writer.writeLabel(44.831196f, 89.503113f, 17.0f, Padded<32>("LAKE CITY"));
  // Five digits do not fit the four positions of the value, so the field grows and is led by a
  // percent sign: %65535.
  writer.writeLabel(44.831196f, 89.503113f, 65535.0f, Padded<32>("LAKE CITY"));
  writer.writeShortLabel(44.201611f, 88.752113f, Padded<11>("DAM"));
  writer.close();

  const std::string city = "LAKE CITY" + std::string(23, ' ');
  EXPECT_EQ(files.contents("LAKESAA.DMF"), Lines({
                                               " 45.0000,",
                                               "  90.0000,",
                                               " " + std::to_string(kPlotUnitsPerDegree) + ".00,",
                                               "  44.5000,",
                                               " 89.0732,",
                                               "   30.00,",
                                               "0,Reservd",
                                               "*LAKESaa.",
                                               "   0,   0",
                                               "  14,vec   1",
                                               "  523,  712",
                                               "    1,  739",
                                               "  -12,  739",
                                               "   0,  -1",
                                               " 44.83,  89.50,1234," + city,
                                               " 44.83,  89.50,  17," + city,
                                               " 44.83,  89.50,%65535," + city,
                                               " 44.20,  88.75,DAM        ",
                                           }));
  EXPECT_EQ(files.fileNames(), std::vector<std::string>{"LAKESAA.DMF"});
  EXPECT_EQ(files.openFileCount(), 0);
}

// The longitude has three positions before the point: 120.25 just fills them, while -100.25 needs
// four and gets the percent sign. The name line holds at most eight characters after the star, so
// ABCaa.dmf loses its last letter and Aaa.dmf, with seven, stays whole and unpadded.
TEST(DmfWriter, HeaderFieldsAtTheirEdges) {
  struct Case {
    float centreLon;
    std::string fileName;
    std::string centreLonLine;
    std::string nameLine;
  };
  for (const Case& c :
       {Case{120.25f, "ABCaa.dmf", "120.2500,", "*ABCaa.dm"}, Case{-100.25f, "Aaa.dmf", "%-100.2500,", "*Aaa.dmf"},
        Case{89.07322f, "LAKESaa.dmf", " 89.0732,", "*LAKESaa."}}) {
    MemoryFileSystem files;
    DmfWriter writer(files);
    DmfHeader tile = LakesHeader();
    tile.centreLon = c.centreLon;
    tile.fileName = c.fileName;
    writer.create(tile.fileName);
    writer.writeHeader(tile);
    writer.close();
    const std::string text = files.contents(tile.fileName);
    // The line break before and the 30.00 line after pin the match to the whole centre longitude
    // line, so a stray character in front of the number would be noticed.
    EXPECT_NE(text.find("\r\n" + c.centreLonLine + "\r\n   30.00,"), std::string::npos) << c.fileName;
    EXPECT_TRUE(text.ends_with("0,Reservd\r\n" + c.nameLine + "\r\n")) << text;
  }
}

// The marker depends on the width with its sign: 32767 fits five positions, -32768 does not.
// Rounding comes first, so 179.996 becomes 180.00, and -0.004 becomes zero but keeps its minus
// sign.
TEST(DmfWriter, WideNumbersTakeTheOverflowMarker) {
  MemoryFileSystem files;
  DmfWriter writer(files);
  writer.create("X.dmf");
  writer.beginVector(14, 10000);
  writer.beginVector(3, -1);
  writer.writePoint(-32768, 32767);
  writer.writeLabel(-0.004f, 179.996f, 10000.0f, Text<32>(""));
  writer.close();
  const std::string zeros32(32, '\0');
  EXPECT_EQ(files.contents("X.DMF"), Lines({"   0,   0", "  14,vec%10000", "   0,   0", "   3,vec  -1", "%-32768,32767",
                                            " -0.00, 180.00,%10000," + zeros32}));
}

TEST(DmfWriter, TextFieldsKeepEveryByte) {
  MemoryFileSystem files;
  DmfWriter writer(files);
  writer.create("T.dmf");
  std::array<std::uint8_t, 32> text = Text<32>("AB");
  text[5] = 'C';  // zero bytes between and after
  std::array<std::uint8_t, 11> name = Text<11>("NAME");
  name[10] = 0xE9;
  writer.writeLabel(1.0f, 2.0f, 0.0f, text);
  writer.writeShortLabel(1.0f, 2.0f, name);
  writer.close();
  EXPECT_EQ(files.contents("T.DMF"), Lines({std::string("  1.00,   2.00,   0,AB\0\0\0C", 26) + std::string(26, '\0'),
                                            std::string("  1.00,   2.00,NAME\0\0\0\0\0\0\xE9", 26)}));
}

TEST(DmfWriter, CreatingReplacesAnOldFile) {
  MemoryFileSystem files;
  // The old file is far longer than the one new line, so bytes left over from it would show.
  files.addFile("LAKESAA.DMF", std::string(1000, 'x'));
  DmfWriter writer(files);
  writer.create("LAKESaa.dmf");
  writer.endVectors();
  writer.close();
  EXPECT_EQ(files.contents("LAKESAA.DMF"), "   0,  -1\r\n");
}

TEST(DmfWriter, AFailedWriteKeepsWhatWasWritten) {
  // Lines reach the file a buffer at a time: the failure comes when they
  // are written out, at the latest on closing, and the file ends where the
  // disk filled.
  MemoryFileSystem files;
  DmfWriter writer(files);
  writer.create("F.dmf");
  writer.endVectors();
  writer.endVectors();
  // Set once both lines are in the buffer. Each line takes 11 bytes, so 15 lets through the first
  // and four bytes of the second.
  files.failWritesAfter(15);
  try {
    writer.close();
    ADD_FAILURE() << "the write should fail";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "Disk full");
  }
  EXPECT_EQ(files.contents("F.DMF"), "   0,  -1\r\n   0");
  // The file must be closed even though close threw.
  EXPECT_EQ(files.openFileCount(), 0);
}

TEST(DmfWriter, AWriterLeftOnAFailureWritesOutItsLines) {
  MemoryFileSystem files;
  {
    DmfWriter writer(files);
    writer.create("G.dmf");
    // There is no call to close: the destructor has to write out the buffered line and close the
    // file.
    writer.writePoint(1, 2);
  }
  EXPECT_EQ(files.contents("G.DMF"), "    1,    2\r\n");
  EXPECT_EQ(files.openFileCount(), 0);
}

// The first number wraps past 32767: 32768 becomes -32768, which is too wide for its field and
// makes the line two bytes longer. The second runs from 0 down to -9999 and starts again, so 12345
// gives -2345.
std::pair<std::int16_t, std::int16_t> ManyLinesPoint(int i) {
  return {static_cast<std::int16_t>(i), static_cast<std::int16_t>(-i % 10000)};
}

// Changes the way of writing every 5000 points: 0 to 4999 go one by one, 5000 to 9999 as a run,
// and so on. Both branches advance i themselves, so the loop has no step of its own.
void WriteManyLines(DmfWriter& writer) {
  const auto point = ManyLinesPoint;
  for (int i = 0; i < 40000;) {
    if ((i / 5000) % 2 == 0) {
      writer.writePoint(point(i).first, point(i).second);
      ++i;
    } else {
      const int runEnd = i + 5000;
      writer.writePointsWhile([&](std::int16_t& px, std::int16_t& py) {
        // Returning false ends the run without a point, so px and py may stay unset; i is then at
        // the start of the next block.
        if (i == runEnd) return false;
        std::tie(px, py) = point(i++);
        return true;
      });
    }
  }
}

// Lays out the same points through the template instead of the writer, so the two check each
// other. The 40000 lines of 13 bytes, 7232 of them two bytes longer, make 534464 bytes.
std::string ManyLines() {
  std::string expected;
  for (int i = 0; i < 40000; ++i) {
    const auto [px, py] = ManyLinesPoint(i);
    expected += UsingTemplate("#####_,#####").apply({px, py}) + "\r\n";
  }
  return expected;
}

TEST(DmfWriter, ManyLinesCrossTheBufferInOrder) {
  // One point at a time, and in runs of points in between; written as they
  // come, and handed to a thread that writes them.
  for (const bool behind : {false, true}) {
    MemoryFileSystem memory;
    SerializedFileSystem files(memory);
    // Declared before the writer, which holds a pointer to it, so that it is destroyed after the
    // writer.
    std::optional<WriteBehind> writeBehind;
    if (behind) writeBehind.emplace(DmfWriter::kBufferSize, 3, 1);
    DmfWriter writer(files, writeBehind ? &*writeBehind : nullptr);
    writer.create("M.dmf");
    WriteManyLines(writer);
    writer.close();
    // The contents are read right after close, so close must not return before the thread has
    // written the last line.
    EXPECT_EQ(memory.contents("M.DMF"), ManyLines()) << (behind ? "behind" : "at once");
  }
}

TEST(DmfWriter, AFailureOfAWriteBehindComesAtALaterLineOrTheClose) {
  // The thread's write meets the full disk; the writer hears of it at a
  // later line, and the file holds the lines as far as the disk took them.
  MemoryFileSystem memory;
  // The limit lies 100 bytes past a whole unit, so the disk fills inside a unit and not at its
  // edge.
  memory.failWritesAfter(3 * DmfWriter::kWriteUnit + 100);
  SerializedFileSystem files(memory);
  WriteBehind writeBehind(DmfWriter::kBufferSize, 3, 1);
  DmfWriter writer(files, &writeBehind);
  EXPECT_EQ(FailureMessage([&] {
              writer.create("M.dmf");
              WriteManyLines(writer);
              writer.close();
            }),
            "Disk full");
  // The contents are next read straight from memory, past the SerializedFileSystem, so the
  // write-behind is brought to its end first.
  writeBehind.finishQuietly();
  const std::string kept = memory.contents("M.DMF");
  EXPECT_EQ(kept.size(), 3 * DmfWriter::kWriteUnit + 100);
  // Together with the size this proves an exact beginning of the text: nothing was skipped, and
  // nothing was added after the failed write.
  EXPECT_TRUE(ManyLines().starts_with(kept));
}

// Notes the size of every write a file gets on its way to the memory file
// system.
class WriteSizes final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  // Filled in the order of the writes, by reference from the files created here, so this object
  // must outlive them.
  std::vector<std::size_t> sizes;

  std::unique_ptr<OutputFile> createFile(const std::string& name) override {
    return std::make_unique<Noted>(inner().createFile(name), sizes);
  }

 private:
  class Noted final : public OutputFile {
   public:
    Noted(std::unique_ptr<OutputFile> file, std::vector<std::size_t>& sizes) : file_(std::move(file)), sizes_(sizes) {}
    void write(std::string_view bytes) override {
      // Noted before the write is passed on, so a write that fails counts too.
      sizes_.push_back(bytes.size());
      file_->write(bytes);
    }
    void flush() override { file_->flush(); }
    void close() override { file_->close(); }

   private:
    std::unique_ptr<OutputFile> file_;
    std::vector<std::size_t>& sizes_;
  };
};

TEST(DmfWriter, HandsOnWholeUnitsOf64KiBThenTheRest) {
  // Every write but the last starts and ends at a multiple of 64 KiB in
  // the file, so the file's cache is filled a whole page at a time.
  MemoryFileSystem memory;
  WriteSizes files(memory);
  DmfWriter writer(files);
  writer.create("U.dmf");
  writer.writeHeader(LakesHeader());
  writer.beginVector(3, 1);
  // Each line takes 13 bytes, 390000 in all, or more than five units. As 13 does not divide 64
  // KiB, lines run across the edges of units.
  for (int i = 0; i < 30000; ++i) writer.writePoint(static_cast<std::int16_t>(i % 7000), -1);
  writer.writeLabel(44.5f, 89.5f, 1.0f, Text<32>("a label"));
  writer.close();
  const std::size_t total = memory.contents("U.DMF").size();
  // Stops the test if there are too few writes, since the last check calls back(), which needs a
  // non-empty list.
  ASSERT_GE(files.sizes.size(), 3u);
  for (std::size_t i = 0; i + 1 < files.sizes.size(); ++i) EXPECT_EQ(files.sizes[i], 64u * 1024) << "write " << i;
  EXPECT_EQ(total, (files.sizes.size() - 1) * 64 * 1024 + files.sizes.back());
}

// The message must come through unchanged, with no file name or step put before it.
TEST(DmfWriter, ACreateFailureCarriesTheFileSystemMessage) {
  MemoryFileSystem files;
  files.failCreate("P.DMF", "Permission denied");
  DmfWriter writer(files);
  try {
    writer.create("p.dmf");
    ADD_FAILURE() << "create should fail";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "Permission denied");
  }
}

}  // namespace
}  // namespace map2dmf
