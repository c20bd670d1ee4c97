#pragma once
// The grid of "*.map" names from which the operator chooses the next map.
// The directory is listed once, on the first call; the list, a colour per
// entry marking the maps chosen before and the position of the highlight
// then live for the whole run.

#include <array>
#include <string>

#include "console/console_services.h"
#include "platform/file_system.h"

namespace map2dmf {

class MapPicker {
 public:
  static constexpr int kSlots = 161;
  static constexpr int kMostEntries = 92;
  static constexpr int kNormalColour = 7;
  static constexpr int kHighlightColour = 4;
  static constexpr int kJustChosenColour = 3;
  static constexpr int kChosenBeforeColour = 11;

  MapPicker(ConsoleServices& console, FileSystem& fileSystem);

  // The chosen entry, 12 characters in the listing's form (name padded to
  // 8, ".", extension padded to 3); the last entry is "STOP" and 8 blanks.
  // Fails with "File not found" when the first listing finds no map.
  std::string pick();

  int count() const { return count_; }
  int position() const { return position_; }

 private:
  void listDirectory();
  void drawGrid();
  void drawSlot(int slot, int foreground);
  int moveFor(const std::string& key, int from) const;

  ConsoleServices& console_;
  FileSystem& fileSystem_;
  std::array<std::string, kSlots> entries_;
  std::array<int, kSlots> colours_{};
  int count_ = 0;
  int position_ = 0;
  bool listed_ = false;
};

}  // namespace map2dmf
