/*
 * Holds the size test and the wording for a window that is too small; callers supply the measured
 * size and decide when to speak.
 */
#include "interactive/terminal_window.h"

#include <cstdio>

namespace map2dmf {

// Both limits must hold: 132x42 fails on rows alone.
bool WindowIsLargeEnough(int columns, int rows) { return columns >= kNeededColumns && rows >= kNeededRows; }

void TellTheWindowIsTooSmallWhileWaiting(int columns, int rows) {
  std::printf(
      "map2dmf needs a window of at least %dx%d (columns x rows); this one is %dx%d.\n"
      "Make the window larger and map2dmf goes on by itself, or press Enter to go\n"
      "on as it is (the run then ends with \"Illegal function call\" before the\n"
      "first tile is shown).\n",
      kNeededColumns, kNeededRows, columns, rows);
  // Flushed so the words are out before the caller starts waiting.
  std::fflush(stdout);
}

void TellTheTerminalIsTooSmall(int columns, int rows) {
  std::printf("map2dmf needs a terminal of at least %dx%d; this one is %dx%d.\n", kNeededColumns, kNeededRows, columns,
              rows);
}

}  // namespace map2dmf
