/*
 * Lets the operator choose one entry from a four-column grid with the arrow keys. The first pick
 * prints the directory and its free space and fills the entry table; later picks redraw the grid
 * from that table. Slots 0 to count_ are in use, the last holding the stop entry, and every move
 * stays within them.
 */
#include "screens/map_picker.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/failure.h"

namespace map2dmf {
namespace {

constexpr int kScreenColumns = 80;
constexpr int kListingCellWidth = 18;  // the entry, then "<DIR> " or six blanks
constexpr int kGridCellWidth = 18;
constexpr int kGridColumns = 4;
constexpr std::string_view kStopEntry = "STOP        ";
constexpr std::string_view kPrompt = "USE ARROW KEYS THEN ENTER TO SELECT A MAP FILE";

// The free form of an integer: a blank for the sign, the digits, a blank.
// The free space of a modern drive does not fit in 32 bits, so it is
// written from its full value.
std::string FreeFormCount(std::uint64_t value) { return std::string(" ").append(std::to_string(value)).append(" "); }

// Slots run row by row from 0 while the screen counts from 1: slot 5 is row 2, column 19.
int RowOf(int slot) { return slot / kGridColumns + 1; }
int ColumnOf(int slot) { return (slot % kGridColumns) * kGridCellWidth + 1; }

std::size_t Slot(int slot) { return static_cast<std::size_t>(slot); }

// An arrow key arrives as two characters, a zero and then the scan code.
bool IsExtended(const std::string& key) { return key.size() == 2 && key[0] == '\0'; }

}  // namespace

MapPicker::MapPicker(ConsoleServices& console, FileSystem& fileSystem) : console_(console), fileSystem_(fileSystem) {}

std::string MapPicker::pick() {
  if (!listed_) listDirectory();

  console_.selectTextMode();
  console_.clearScreen();
  drawGrid();

  int highlighted = position_;
  drawSlot(highlighted, kHighlightColour);
  for (;;) {
    const std::string key = WaitForKey(console_);
    if (key == "\r") break;
    // The slot gets its own colour back before the move; a key that moves nothing just highlights
    // it again.
    drawSlot(highlighted, colours_[Slot(highlighted)]);
    highlighted = moveFor(key, highlighted);
    drawSlot(highlighted, kHighlightColour);
  }

  std::string chosen = entries_[Slot(highlighted)];
  position_ = highlighted;
  colours_[Slot(highlighted)] = kChosenBeforeColour;
  console_.setCursor(RowOf(highlighted), ColumnOf(highlighted));
  console_.setColour(kJustChosenColour, 0);
  console_.writeText(chosen, true);
  // The next pick starts one entry further on; the stop entry has none after it, so the highlight
  // stays there.
  if (highlighted < count_) position_ = highlighted + 1;
  return chosen;
}

void MapPicker::listDirectory() {
  console_.selectTextMode();
  console_.clearScreen();
  console_.setTextSize(43);
  colours_.fill(kNormalColour);

  console_.writeText(fileSystem_.currentDirectory(), true);
  const std::vector<DirectoryEntry> matches = fileSystem_.listMaps();
  if (matches.empty()) throw Failure("File not found");

  int column = 1;
  for (const DirectoryEntry& match : matches) {
    console_.writeText(match.entry + (match.isDirectory ? "<DIR> " : "      "), false);
    // Four cells fill a line: column runs 19, 37, 55, 73, and 73 + 17 = 90 passes 80.
    column += kListingCellWidth;
    // A line end once a further cell would reach the last column.
    if (column + kListingCellWidth - 1 >= kScreenColumns) {
      console_.writeText("", true);
      column = 1;
    }
  }
  console_.writeText("", true);
  console_.writeText(FreeFormCount(fileSystem_.freeSpace()) + "Bytes free", true);

  count_ = 0;
  for (const DirectoryEntry& match : matches) {
    // Further matches were printed above but cannot be chosen; the stop entry then takes slot 92,
    // on row 24.
    if (count_ == kMostEntries) break;
    entries_[Slot(count_++)] = match.entry.substr(0, 12);
  }
  entries_[Slot(count_)] = kStopEntry;
  position_ = 0;
  // Set last, so that a listing that throws is tried again by the next pick.
  listed_ = true;
}

void MapPicker::drawGrid() {
  for (int slot = 0; slot <= count_; ++slot) drawSlot(slot, colours_[Slot(slot)]);
  // The prompt takes the colour of "STOP", drawn last: always 7 on 0.
  console_.writeText("", true);
  console_.writeText(kPrompt, true);
}

void MapPicker::drawSlot(int slot, int foreground) {
  console_.setCursor(RowOf(slot), ColumnOf(slot));
  console_.setColour(foreground, 0);
  console_.writeText(entries_[Slot(slot)], false);
}

int MapPicker::moveFor(const std::string& key, int from) const {
  if (!IsExtended(key)) return from;
  switch (static_cast<std::uint8_t>(key[1])) {
    // Up from slot 2 gives -2 and lands on slot 0, changing column; with count_ at 5, down from
    // slot 2 would reach 6, so it stays.
    case kScanUp: return from - 4 < 0 ? 0 : from - 4;
    case kScanDown: return from + 4 > count_ ? from : from + 4;
    case kScanRight: return from + 1 > count_ ? count_ : from + 1;
    case kScanLeft: return from - 1 < 0 ? 0 : from - 1;
    default: return from;
  }
}

}  // namespace map2dmf
