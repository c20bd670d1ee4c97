#pragma once
// What the interactive program asks of this host's terminal window before
// and after the run: posix_terminal_window.cpp for a POSIX terminal,
// windows_terminal_window.cpp for the Windows console.

#include <string>

#include "common/stop_token.h"

namespace map2dmf {

// The tiles need a window of at least this many columns and rows.
inline constexpr int kNeededColumns = 80;
inline constexpr int kNeededRows = 43;

// The words for a window too small, the same on every host
// (terminal_window.cpp): before the run, while it waits for a larger
// window; after it, once the terminal is back.
bool WindowIsLargeEnough(int columns, int rows);
void TellTheWindowIsTooSmallWhileWaiting(int columns, int rows);
void TellTheTerminalIsTooSmall(int columns, int rows);

// Before the banner: a window too small for the tiles is told so, and the
// run waits until the window is large enough, or Enter goes on into the
// failure the size will bring. Only when both keys and screen are the
// terminal: keys piped in are the run's, and nobody is there to resize.
// False when the run is ended from outside meanwhile.
bool WaitForAWindowLargeEnough(StopToken stop);

// After the run, once the terminal is back: says so when the window is
// too small for the program.
void SayWhenTerminalIsTooSmall();

// What to do when there is no terminal the program can drive ("Device
// unavailable").
std::string UnavailableTerminalWords();

}  // namespace map2dmf
