#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "interactive/terminal_window.h"

namespace map2dmf {
namespace {

struct WindowSize {
  int columns = 0;
  int rows = 0;
};

// The console window's size, not its buffer's; nothing when output is no
// console.
std::optional<WindowSize> ConsoleWindowSize() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) == 0) return std::nullopt;
  return WindowSize{info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1};
}

bool IsLargeEnough(const WindowSize& size) { return WindowIsLargeEnough(size.columns, size.rows); }

// Whether the console's events waiting hold Enter pressed; all are taken.
bool EnterPressed(HANDLE input) {
  INPUT_RECORD records[64];
  DWORD got = 0;
  if (ReadConsoleInputW(input, records, 64, &got) == 0) return true;
  for (DWORD i = 0; i < got; ++i) {
    const INPUT_RECORD& record = records[i];
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != FALSE &&
        record.Event.KeyEvent.wVirtualKeyCode == VK_RETURN) {
      return true;
    }
  }
  return false;
}

}  // namespace

void SayWhenTerminalIsTooSmall() {
  const std::optional<WindowSize> size = ConsoleWindowSize();
  if (!size || IsLargeEnough(*size)) return;
  TellTheTerminalIsTooSmall(size->columns, size->rows);
}

bool WaitForAWindowLargeEnough(StopToken stop) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode) == 0) return true;
  const std::optional<WindowSize> size = ConsoleWindowSize();
  if (!size || IsLargeEnough(*size)) return true;
  TellTheWindowIsTooSmallWhileWaiting(size->columns, size->rows);
  // Waiting on the console wakes at every key and at every change of the
  // window's size, and at least every tenth of a second to see the stop.
  constexpr DWORD kProbeMilliseconds = 100;
  for (;;) {
    if (stop.stopRequested()) return false;
    if (WaitForSingleObject(input, kProbeMilliseconds) == WAIT_OBJECT_0 && EnterPressed(input)) break;
    const std::optional<WindowSize> now = ConsoleWindowSize();
    if (!now || IsLargeEnough(*now)) break;
  }
  // What was typed while waiting is not an answer to the prompt to come.
  FlushConsoleInputBuffer(input);
  return true;
}

std::string UnavailableTerminalWords() {
  return "the screen is not a console window (output redirected, or started without a console); start map2dmf in "
         "a console window such as Command Prompt, PowerShell or Windows Terminal, without redirecting its output";
}

}  // namespace map2dmf
