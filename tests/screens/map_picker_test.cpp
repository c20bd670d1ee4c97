/*
 * Drives the map picker with queued keys and an in-memory directory. A typical test adds maps,
 * queues keys ending in Enter, calls pick() and compares the returned 12-character entry and the
 * cells left on the screen. Slots run four to a row in name order, with "STOP" in the slot after
 * the last map. The picker keeps its list, its position and the chosen entries from one call to
 * the next, so tests that pick more than once depend on the order of their picks.
 */
#include "screens/map_picker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/failure.h"
#include "console/screen_model.h"
#include "platform/memory_file_system.h"
#include "support/recording_console.h"

namespace map2dmf {
namespace {

// "M000.MAP", "M001.MAP", ... in name order, so that slot i holds M<i>.
void AddMaps(MemoryFileSystem& fs, int count) {
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%03d.MAP", i);
    fs.addFile(name, "");
  }
}

// An entry is the name padded to eight characters, then the dot and extension, 12 in all: slot 7
// gives "M007    .MAP".
std::string EntryOf(int slot) {
  char entry[16];
  std::snprintf(entry, sizeof entry, "M%03d    .MAP", slot);
  return entry;
}

// Where a slot's entry starts on the grid.
int RowOf(int slot) { return slot / 4 + 1; }
// Cells are 18 wide and both coordinates count from 1: slot 5 is at row 5 / 4 + 1 = 2, column 5 %
// 4 * 18 + 1 = 19.
int ColumnOf(int slot) { return slot % 4 * 18 + 1; }

// An extended key is two characters, a NUL and then the scan code. The braces build the string
// from a character list, so the NUL is kept.
std::string Up() { return std::string{'\0', static_cast<char>(kScanUp)}; }
std::string Down() { return std::string{'\0', static_cast<char>(kScanDown)}; }
std::string Left() { return std::string{'\0', static_cast<char>(kScanLeft)}; }
std::string Right() { return std::string{'\0', static_cast<char>(kScanRight)}; }
std::string Extended(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

class MapPickerTest : public ::testing::Test {
 protected:
  MapPickerTest() {
    fs.addDirectory("C:\\MAPS");
    fs.changeDirectory("C:\\MAPS");
  }

  std::string pickWith(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) screen.pushKey(key);
    screen.pushKey("\r");
    return picker.pick();
  }

  // The foreground of the entry's cell at the moment the picker first asks
  // for a key in its next call; the key source then answers with Enter.
  std::vector<int> coloursWhenNextOpened(int slots) {
    // Only the first request for a key records colours, since a later one would see the screen
    // after the choice. An empty vector marks that nothing has been recorded yet.
    std::vector<int> colours;
    screen.setKeySource([&] {
      if (colours.empty()) {
        for (int slot = 0; slot < slots; ++slot) colours.push_back(screen.cell(RowOf(slot), ColumnOf(slot)).foreground);
      }
      screen.pushKey("\r");
    });
    picker.pick();
    // The key source refers to this function's local variables, so it must be removed before they
    // go out of scope.
    screen.setKeySource(nullptr);
    return colours;
  }

  MemoryFileSystem fs;
  ScreenModel screen;
  // Declared after screen and fs because members are initialised in declaration order and the
  // picker is built from both.
  MapPicker picker{screen, fs};
};

// A chosenSlot equal to count stands for "STOP".
struct KeyCase {
  int count;
  std::vector<std::string> keys;
  int chosenSlot;
};

TEST_F(MapPickerTest, ArrowKeysMoveTheHighlightWithinTheGrid) {
  // With five maps, row 1 holds slots 0 to 3 and row 2 holds slots 4 and 5. Down from slot 2 would
  // reach slot 6, past "STOP", so the highlight stays; Up from slot 2 on the top row lands on slot
  // 0.
  const std::vector<KeyCase> cases = {
      // One map: the name and "STOP" share row 1.
      {1, {}, 0},
      {1, {Right()}, 1},
      {1, {Right(), Right()}, 1},
      {1, {Down()}, 0},
      {1, {Up()}, 0},
      {1, {Right(), Left(), Left()}, 0},
      // Count 5: slots 0-4 and "STOP" in slot 5.
      {5, {Right(), Right(), Down()}, 2},
      {5, {Right(), Down()}, 5},
      {5, {Right(), Right(), Up()}, 0},
      {5, {Down(), Up()}, 0},
      {5, {Right(), Down(), Up()}, 1},
      {5, {Right(), Right(), Right(), Right(), Right(), Right(), Right()}, 5},
      // Only extended keys move: "H" is the character 72, not the up key.
      {5, {Down(), "H", "P", "M"}, 4},
      {5, {Right(), Extended(71), Extended(59), "\x1b"}, 1},
  };
  for (const KeyCase& c : cases) {
    // Each case gets its own file system, screen and picker, because a picker used before would
    // open after its last choice.
    MemoryFileSystem caseFs;
    AddMaps(caseFs, c.count);
    ScreenModel caseScreen;
    MapPicker casePicker(caseScreen, caseFs);
    for (const std::string& key : c.keys) caseScreen.pushKey(key);
    caseScreen.pushKey("\r");
    const std::string expected = c.chosenSlot == c.count ? "STOP        " : EntryOf(c.chosenSlot);
    EXPECT_EQ(casePicker.pick(), expected) << "count " << c.count << ", case ending on " << c.chosenSlot;
  }
}

TEST_F(MapPickerTest, GridShowsEntriesStopAndPromptWithHighlightOnTheNextEntry) {
  AddMaps(fs, 5);
  // Colour 4 is the highlight and 7 a plain entry. The helper then presses Enter, so the checks
  // below see the screen after slot 0 was chosen.
  std::vector<int> opened = coloursWhenNextOpened(6);
  EXPECT_EQ(opened, (std::vector<int>{4, 7, 7, 7, 7, 7}));
  EXPECT_EQ(screen.rowText(1).substr(0, 72),
            "M000    .MAP      M001    .MAP      M002    .MAP      M003    .MAP      ");
  EXPECT_EQ(screen.rowText(2).substr(0, 30), "M004    .MAP      STOP        ");
  EXPECT_EQ(screen.rowText(3).substr(0, 47), "USE ARROW KEYS THEN ENTER TO SELECT A MAP FILE ");
  EXPECT_EQ(screen.cell(3, 1).foreground, 7);
  EXPECT_EQ(screen.rows(), 43);
  // The entry just chosen is redrawn in colour 3, the cursor on the next row.
  EXPECT_EQ(screen.cell(1, 1).foreground, 3);
  EXPECT_EQ(screen.cursor(), (CursorPosition{2, 1}));
}

TEST_F(MapPickerTest, ChosenEntriesKeepTheirColourAndTheNextCallOpensAfterTheLastChoice) {
  AddMaps(fs, 5);
  EXPECT_EQ(pickWith({Right(), Right(), Right()}), EntryOf(3));
  EXPECT_EQ(picker.position(), 4);
  // Choosing slot 3 moved the position to 4, so slot 4 opens highlighted, and slot 3, chosen
  // earlier, shows in colour 11.
  EXPECT_EQ(coloursWhenNextOpened(6), (std::vector<int>{7, 7, 7, 11, 4, 7}));
  // That call chose slot 4, the last map: the next opens on "STOP".
  EXPECT_EQ(coloursWhenNextOpened(6), (std::vector<int>{7, 7, 7, 11, 11, 4}));
  EXPECT_EQ(pickWith({}), "STOP        ");
  EXPECT_EQ(picker.position(), 5);
}

TEST_F(MapPickerTest, DirectoryIsListedOnceSoLaterChangesDoNotShow) {
  AddMaps(fs, 2);
  EXPECT_EQ(pickWith({}), EntryOf(0));
  fs.removeFile("M000.MAP");
  fs.addFile("A.MAP", "");
  // The second call opens on slot 1, so Left leads back to slot 0, which still names the removed
  // file.
  EXPECT_EQ(pickWith({Left()}), EntryOf(0));
  EXPECT_EQ(picker.count(), 2);
}

TEST_F(MapPickerTest, ListingScreenShowsDirectoryCellsAndFreeSpace) {
  AddMaps(fs, 4);
  fs.addDirectory("C:\\MAPS\\OLD.MAP");
  // A size above the 32-bit range shows that the free space is printed without being cut down.
  fs.setFreeSpace(5'000'000'000);
  RecordingConsole console;
  MapPicker recorded(console, fs);
  EXPECT_EQ(recorded.pick(), EntryOf(0));
  const std::string text = console.textWritten();
  const std::string listing =
      "C:\\MAPS\n"
      "M000    .MAP      M001    .MAP      M002    .MAP      M003    .MAP      \n"
      "OLD     .MAP<DIR> \n"
      " 5000000000 Bytes free\n";
  EXPECT_EQ(text.substr(0, listing.size()), listing);
  const auto sizes = console.callsOf(ConsoleCall::Kind::kSetTextSize);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].first, 43);
}

TEST_F(MapPickerTest, FullLastListingRowIsFollowedByAnEmptyLine) {
  AddMaps(fs, 4);
  RecordingConsole console;
  MapPicker recorded(console, fs);
  recorded.pick();
  // Four cells fill the row exactly, so the listing has one line break after the row and another
  // before the free space.
  EXPECT_NE(console.textWritten().find(".MAP      \n\n 1000000 Bytes free\n"), std::string::npos);
}

TEST_F(MapPickerTest, SubdirectoryEntryCanBeChosen) {
  fs.addDirectory("C:\\MAPS\\SUB.MAP");
  fs.addFile("A.MAP", "");
  EXPECT_EQ(pickWith({Right()}), "SUB     .MAP");
}

TEST_F(MapPickerTest, NinetyTwoMatchesPutStopOnRow24AndThePromptOnRow25) {
  AddMaps(fs, 92);
  // "STOP" takes slot 92, at row 92 / 4 + 1 = 24, column 1. Slot 91 is at row 23, column 55, which
  // is index 54 in the row text.
  EXPECT_EQ(pickWith({}), EntryOf(0));
  EXPECT_EQ(screen.rowText(24).substr(0, 12), "STOP        ");
  EXPECT_EQ(screen.rowText(25).substr(0, 46), "USE ARROW KEYS THEN ENTER TO SELECT A MAP FILE");
  EXPECT_EQ(screen.rowText(23).substr(54, 12), EntryOf(91));
}

TEST_F(MapPickerTest, OnlyTheFirstNinetyTwoOfMoreMatchesBecomeEntries) {
  AddMaps(fs, 93);
  std::vector<std::string> keys(23, Down());  // down to the last row: slot 92
  // From slot 0, 23 moves of four slots reach 92. The 93rd map gets no entry, so the cell after
  // "STOP" stays blank.
  EXPECT_EQ(pickWith(keys), "STOP        ");
  EXPECT_EQ(picker.count(), 92);
  EXPECT_EQ(screen.rowText(24).substr(0, 30), "STOP        " + std::string(18, ' '));
}

TEST_F(MapPickerTest, KeyTypedAheadIsTheFirstKey) {
  AddMaps(fs, 3);
  EXPECT_EQ(pickWith({}), EntryOf(0));
  // A stray Enter left from an earlier screen chooses at once.
  screen.pushKey("\r");
  screen.pushKey(Right());
  // The queued Enter is taken first and chooses slot 1, where this call opens; the Right behind it
  // is left in the queue.
  EXPECT_EQ(picker.pick(), EntryOf(1));
  EXPECT_EQ(screen.queuedKeys(), 1u);
}

TEST_F(MapPickerTest, NoMatchFailsWithFileNotFoundAfterTheDirectoryLine) {
  fs.addFile("README.TXT", "");
  try {
    picker.pick();
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "File not found");
  }
  EXPECT_EQ(screen.rowText(1).substr(0, 8), "C:\\MAPS ");
  // The text size is already set and the directory line written when the failure is raised.
  EXPECT_EQ(screen.rows(), 43);
}

}  // namespace
}  // namespace map2dmf
