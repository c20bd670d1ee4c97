#pragma once
// The summary of a chosen map's header, shown before its tiles: type,
// version, names, maker, counts and corners, then a key.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_services.h"
#include "source/map_summary.h"
#include "tiling/map_coverage.h"

namespace map2dmf {

class MapSummaryScreen {
 public:
  // For a map that reaches beyond its tiles, what share lies in them and
  // the command that makes maps of the rest (fileName as the user would
  // name the map to it); nothing for a map inside its grid.
  static std::optional<std::string> CoverageNote(const MapCoverage& coverage, int tileCount,
                                                 const std::string& fileName);

  explicit MapSummaryScreen(ConsoleServices& console) : console_(console) {}

  // Clears the screen, sets colours 7 on 0 and 80x25 text, and writes the
  // twelve lines; the header texts go out whole, trailing blanks and zero
  // bytes included.
  void show(const MapSummary& summary);
  // A note below the twelve lines, before the key is awaited, broken
  // between words into lines that fit the 80 columns.
  void showNote(std::string_view note);
  static std::vector<std::string> WrappedNote(std::string_view note);
  // Waits for one key and drops it.
  void waitForKey();

 private:
  ConsoleServices& console_;
};

}  // namespace map2dmf
