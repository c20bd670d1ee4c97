#pragma once
// The summary of a chosen map's header, shown before its tiles: type,
// version, names, maker, counts and corners, then a key.

#include "console/console_services.h"
#include "source/map_summary.h"

namespace map2dmf {

class MapSummaryScreen {
 public:
  explicit MapSummaryScreen(ConsoleServices& console) : console_(console) {}

  // Clears the screen, sets colours 7 on 0 and 80x25 text, and writes the
  // twelve lines; the header texts go out whole, trailing blanks and zero
  // bytes included.
  void show(const MapSummary& summary);
  // Waits for one key and drops it.
  void waitForKey();

 private:
  ConsoleServices& console_;
};

}  // namespace map2dmf
