// The streaming writer must write exactly the bytes the in-memory builder
// does, whatever order labels and points arrive in, and leave nothing
// behind when it does not finish.
#include "mapbuild/map_file_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "mapbuild/map_builder.h"
#include "platform/memory_file_system.h"
#include "support/failure_message.h"
#include "support/test_files.h"

namespace map2dmf {
namespace {

namespace fs = std::filesystem;

// Gives each test on the real disk a temporary directory of its own, so that listing the directory
// shows what the writer left behind.
class MapFileWriterTest : public ::testing::Test {
 protected:
  TemporaryDirectory directory_{"map-file-writer"};
  // Built from directory_, so it must stay declared after it: members are initialized in the order
  // of their declaration.
  fs::path output_ = directory_.path() / "OUT.MAP";
};

// Both sides get the same records, but the builder takes its header first and its labels grouped
// by kind, while the writer takes points and labels in turns and most of its header last. Equal
// bytes show that only the order within one kind of record counts.
TEST_F(MapFileWriterTest, WritesWhatTheBuilderBuildsWithLabelsInterleaved) {
  const std::vector<MapPoint> first{{1, 2}, {3, 4}, {5, 6}};
  const std::vector<MapPoint> second{{-7, 8}, {9, 0x7FFFFFFF}};
  MapBuilder builder;
  builder.mapType("VECT").mapVersion("1.00").fileName("OUT.MAP").mapName("Both ways").mapMaker("a maker too long");
  builder.edges(10, 20, 30, 40).polyline(3, first).polyline(0x0F, second);
  builder.label(11, 12, 65535, "FIRST").label(13, 14, 7, "SECOND").shortLabel(15, 16, "A NAME TOO LONG");

  {
    // The inner block ends the writer's life before the directory is listed, so whatever it kept
    // beside the map must be gone by then.
    MapFileWriter writer(output_.string());
    writer.mapType("VECT");
    writer.polyline(3, first);
    writer.label(11, 12, 65535, "FIRST");
    writer.shortLabel(15, 16, "A NAME TOO LONG");
    writer.polyline(0x0F, second);
    writer.label(13, 14, 7, "SECOND");
    // The header may be set last: it is written at the end.
    writer.mapVersion("1.00");
    writer.fileName("OUT.MAP");
    writer.mapName("Both ways");
    writer.mapMaker("a maker too long");
    writer.edges(10, 20, 30, 40);
    EXPECT_EQ(writer.pointRecordCount(), 5);
    EXPECT_EQ(writer.labelRecordCount(), 2);
    EXPECT_EQ(writer.shortLabelRecordCount(), 1);
    // finish returns the size of the whole map but does not yet give it its name: OUT.MAP appears
    // only with commit.
    EXPECT_EQ(writer.finish(), builder.bytes().size());
    EXPECT_FALSE(fs::exists(output_)) << "named only at commit";
    writer.commit();
  }
  EXPECT_EQ(ReadFile(output_), builder.text());
  EXPECT_EQ(FileNamesIn(directory_.path()), std::vector<std::string>{"OUT.MAP"});
}

// Neither finish nor commit is called, so cleaning up is left to the destructor. A record of each
// kind goes in first, so that there is something of each to clean up.
TEST_F(MapFileWriterTest, AnUnfinishedMapLeavesTheOldFileAndNoTemporaries) {
  WriteFile(output_, {'o', 'l', 'd'});
  {
    MapFileWriter writer(output_.string());
    const std::vector<MapPoint> line{{1, 2}, {3, 4}};
    writer.polyline(1, line);
    writer.label(1, 2, 3, "L");
    writer.shortLabel(1, 2, "S");
  }
  EXPECT_EQ(ReadFile(output_), "old");
  EXPECT_EQ(FileNamesIn(directory_.path()), std::vector<std::string>{"OUT.MAP"});
}

// A refusal must leave the writer usable: after the lone point it still takes labels, and after
// the label too many it still takes a short label.
TEST_F(MapFileWriterTest, RefusesWhatTheFormatCannotHold) {
  MapFileWriter writer(output_.string());
  const std::vector<MapPoint> lone{{1, 2}};
  EXPECT_THROW(writer.polyline(1, lone), Failure);
  for (std::int64_t i = 0; i < MapFileWriter::kMostCountedLabels; ++i) writer.label(0, 0, 0, "");
  EXPECT_THROW(writer.label(0, 0, 0, ""), Failure);
  writer.shortLabel(0, 0, "");  // short labels have no count to overflow
  // The refused label must not have been counted.
  EXPECT_EQ(writer.labelRecordCount(), MapFileWriter::kMostCountedLabels);
}

TEST_F(MapFileWriterTest, NamesTheFileItCannotCreate) {
  try {
    MapFileWriter writer((directory_.path() / "missing" / "OUT.MAP").string());
    FAIL() << "created in a directory that does not exist";
  } catch (const Failure& failure) {
    // Joined as a path, so that the separator is the platform's own, as in the message.
    const std::string named = (std::filesystem::path("missing") / "OUT.MAP").string();
    EXPECT_NE(failure.message().find(named), std::string::npos) << failure.message();
  }
}

// More records than the writer's buffers hold, so that every file is
// written and read back in several pieces.
TEST(MapFileWriterInMemory, AMapLargerThanItsBuffersComesOutWhole) {
  MemoryFileSystem files;
  MapBuilder builder;
  MapFileWriter writer(files, "BIG.MAP");
  for (std::int32_t i = 0; i < 20000; ++i) {
    const std::vector<MapPoint> line{{i, -i}, {i + 1, 7}};
    // The cast wraps at 256, so round 256 passes 0 again; both sides wrap alike.
    builder.polyline(static_cast<std::uint8_t>(i), line);
    writer.polyline(static_cast<std::uint8_t>(i), line);
    if (i % 2 == 0) {
      builder.label(i, i, static_cast<std::uint16_t>(i), "L" + std::to_string(i));
      writer.label(i, i, static_cast<std::uint16_t>(i), "L" + std::to_string(i));
    }
    builder.shortLabel(-i, i, std::to_string(i));
    writer.shortLabel(-i, i, std::to_string(i));
  }
  EXPECT_EQ(writer.finish(), builder.bytes().size());
  writer.commit();
  EXPECT_EQ(files.bytes("BIG.MAP"), builder.bytes());
  // The writer is still alive here, so its other files must be gone once commit returns, not just
  // after the destructor.
  EXPECT_EQ(files.fileNames(), std::vector<std::string>{"BIG.MAP"});
}

// Whichever step fails, the failure names the file and the step, and the
// old map is all that is left.
TEST(MapFileWriterInMemory, AFailingStepLeavesTheOldMapAlone) {
  // The fault only labels the trace, arrange sets the failure up, and the message is compared
  // whole.
  struct Case {
    const char* fault;
    std::function<void(MemoryFileSystem&)> arrange;
    std::string message;
  };
  const std::vector<Case> cases{
      {"the temporary map cannot be created",
       [](MemoryFileSystem& files) { files.failCreate("OUT.MAP", "Too many files"); },
       "cannot write OUT.MAP: Too many files"},
      {"a spool cannot be created",
       [](MemoryFileSystem& files) { files.failCreate("OUT.MAP.SPOOL", "Too many files"); },
       "cannot make a spool file beside OUT.MAP: Too many files"},
      {"the disk fills", [](MemoryFileSystem& files) { files.failWritesAfter(1000); },
       "cannot write OUT.MAP: Disk full"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.fault);
    MemoryFileSystem files;
    files.addFile("OUT.MAP", "old");
    // The old map is in place before the fault is set up, so the fault meets only the writer.
    test.arrange(files);
    // The writer lives inside the lambda: a failure in its constructor, in a record or in finish
    // is caught alike, and the writer is destroyed before the files are checked.
    const std::string message = FailureMessage([&] {
      MapFileWriter writer(files, "OUT.MAP");
      const std::vector<MapPoint> line(200, MapPoint{1, 2});
      writer.polyline(1, line);
      writer.label(1, 2, 3, "L");
      writer.shortLabel(1, 2, "S");
      writer.finish();
      writer.commit();
    });
    EXPECT_EQ(message, test.message);
    EXPECT_EQ(files.fileNames(), std::vector<std::string>{"OUT.MAP"});
    EXPECT_EQ(files.contents("OUT.MAP"), "old");
    EXPECT_EQ(files.openFileCount(), 0);
  }
}

}  // namespace
}  // namespace map2dmf
