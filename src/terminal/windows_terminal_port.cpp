// The Windows console as the program's terminal: output in the console's
// own virtual-terminal sequences (Windows 10 and later, Windows Terminal),
// so that the cell painter is the one POSIX terminals get, with 24-bit
// colour for the PC's exact palette; keys from the console's input events,
// waited for on its input handle.
//
// A console that refuses the sequences (before Windows 10), and wine's,
// which takes them but shows some of them wrongly, get the same bytes
// applied to cells here (VtScreenBuffer) and written with the console's
// own calls, on a screen buffer of the program's own, in the console's
// 16 colours set to the PC's.

#include <windows.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "console/pc_palette.h"
#include "platform/windows_text.h"
#include "terminal/console_input_decoder.h"
#include "terminal/vt_screen_buffer.h"
#include "terminal/vt_terminal_port.h"

namespace map2dmf {
namespace {

constexpr DWORD kOutputMode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                              DISABLE_NEWLINE_AUTO_RETURN;
// Keys one by one, without echo; Ctrl-C stays the break key, which reaches
// the program's control handler. Without quick edit a click in the window
// does not stop the program's output while text is selected.
constexpr DWORD kInputMode = ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
constexpr std::size_t kRecordsPerRead = 64;
constexpr std::size_t kBytesPerRead = 4096;
// A pipe of keys cannot be waited on: it is looked at this often.
constexpr DWORD kPipeLook = 10;
// The console takes at most this many characters in one write.
constexpr std::size_t kWideChunk = 16384;

bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

ConsoleInputEvent EventOf(const INPUT_RECORD& record) {
  ConsoleInputEvent event;
  if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    event.kind = ConsoleInputEvent::Kind::kWindowSize;
  } else if (record.EventType == KEY_EVENT) {
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    event.kind = ConsoleInputEvent::Kind::kKey;
    event.keyDown = key.bKeyDown != FALSE;
    event.repeatCount = key.wRepeatCount;
    event.virtualKey = key.wVirtualKeyCode;
    event.character = static_cast<char16_t>(key.uChar.UnicodeChar);
    event.controlKeys = key.dwControlKeyState;
  }
  return event;
}

class WindowsConsolePort final : public VtTerminalPort {
 public:
  WindowsConsolePort();
  ~WindowsConsolePort() override { restore(); }
  WindowsConsolePort(const WindowsConsolePort&) = delete;
  WindowsConsolePort& operator=(const WindowsConsolePort&) = delete;

  void restore() override;
  bool canAsk() const override { return inputIsConsole_; }
  // The device attributes alone, which name sixel where the console shows
  // it: no console speaks the kitty protocol, and one that does not know
  // it may show the question's text or swallow what follows. Nothing
  // where cells are written with the console's calls, which show no
  // images: under wine, too, whose console passes the question to the
  // terminal below and the answer back as keys, echoed there as text.
  std::string_view questions() const override { return cells_ ? "" : "\x1b[c"; }
  // The console's cells hold one UTF-16 unit each: the characters outside
  // the basic plane do not fit.
  bool showsInOneColumn(char32_t glyph) const override {
    return glyph >= 0x20 && glyph < 0x10000 && !(glyph >= 0x7F && glyph < 0xA0);
  }
  TerminalSize size() const override;
  void write(std::string_view bytes) override;
  Input read(std::string& into, std::chrono::milliseconds wait) override;

 private:
  Input readConsole(std::string& into, DWORD wait);
  Input readStream(std::string& into, DWORD wait);
  void takeCells();
  void writeCells(std::string_view bytes);
  void restoreCells();

  HANDLE input_;
  HANDLE output_;
  bool inputIsConsole_ = false;
  bool underWine_ = RunningUnderWine();
  bool active_ = false;
  bool cells_ = false;       // the console's calls, not its sequences
  HANDLE screen_ = nullptr;  // the screen buffer drawn on
  bool ownScreen_ = false;   // screen_ made here, closed at the end
  bool cursorShown_ = true;
  std::optional<CONSOLE_SCREEN_BUFFER_INFOEX> savedColours_;
  VtScreenBuffer cellBuffer_;
  std::vector<CHAR_INFO> rowCells_;
  DWORD savedInputMode_ = 0;
  DWORD savedOutputMode_ = 0;
  UINT savedOutputPage_ = 0;
  UINT savedInputPage_ = 0;
  ConsoleInputDecoder decoder_;
};

WindowsConsolePort::WindowsConsolePort()
    : input_(GetStdHandle(STD_INPUT_HANDLE)), output_(GetStdHandle(STD_OUTPUT_HANDLE)) {
  if (GetConsoleMode(output_, &savedOutputMode_) == 0) throw Failure("Device unavailable");
  cells_ = underWine_ || SetConsoleMode(output_, kOutputMode) == 0;
  screen_ = output_;
  inputIsConsole_ = GetConsoleMode(input_, &savedInputMode_) != 0;
  if (inputIsConsole_) SetConsoleMode(input_, kInputMode);
  savedOutputPage_ = GetConsoleOutputCP();
  savedInputPage_ = GetConsoleCP();
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
  active_ = true;
  if (cells_) takeCells();
  write("\x1b[?1049h" + hideCursor());
}

// A screen buffer of the program's own stands for the alternate screen;
// the console's 16 colours are set to the PC's while it shows.
void WindowsConsolePort::takeCells() {
  const HANDLE own = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (own != INVALID_HANDLE_VALUE && SetConsoleActiveScreenBuffer(own) != 0) {
    screen_ = own;
    ownScreen_ = true;
  } else if (own != INVALID_HANDLE_VALUE) {
    CloseHandle(own);
  }
  CONSOLE_SCREEN_BUFFER_INFOEX colours{};
  colours.cbSize = sizeof colours;
  if (GetConsoleScreenBufferInfoEx(screen_, &colours) == 0) return;
  savedColours_ = colours;
  for (int colour = 0; colour < 16; ++colour) {
    const Rgb rgb = PcColourRgb(colour);
    colours.ColorTable[colour] = RGB(rgb.red, rgb.green, rgb.blue);
  }
  // The call takes the window's right and bottom edges as one past them.
  ++colours.srWindow.Right;
  ++colours.srWindow.Bottom;
  SetConsoleScreenBufferInfoEx(screen_, &colours);
}

void WindowsConsolePort::restoreCells() {
  if (savedColours_) {
    ++savedColours_->srWindow.Right;
    ++savedColours_->srWindow.Bottom;
    SetConsoleScreenBufferInfoEx(screen_, &*savedColours_);
  }
  if (!ownScreen_) return;
  SetConsoleActiveScreenBuffer(output_);
  CloseHandle(screen_);
  screen_ = output_;
  ownScreen_ = false;
}

void WindowsConsolePort::restore() {
  if (!active_) return;
  try {
    write(attributes().reset + showCursor() + "\x1b[?1049l");
  } catch (const Failure&) {
    // A console gone away: there is nothing left to put back on it.
  }
  active_ = false;
  if (cells_) restoreCells();
  SetConsoleMode(output_, savedOutputMode_);
  if (inputIsConsole_) SetConsoleMode(input_, savedInputMode_);
  if (savedOutputPage_ != 0) SetConsoleOutputCP(savedOutputPage_);
  if (savedInputPage_ != 0) SetConsoleCP(savedInputPage_);
}

// The window, not the buffer behind it: the screen is drawn where it shows.
TerminalSize WindowsConsolePort::size() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  TerminalSize size;
  if (GetConsoleScreenBufferInfo(screen_, &info) == 0) return size;
  size.rows = std::clamp(info.srWindow.Bottom - info.srWindow.Top + 1, 1, TerminalSize::kMostRows);
  size.columns = std::clamp(info.srWindow.Right - info.srWindow.Left + 1, 1, TerminalSize::kMostColumns);
  return size;
}

void WindowsConsolePort::write(std::string_view bytes) {
  if (!active_) return;
  if (cells_) return writeCells(bytes);
  const std::wstring wide = Widen(bytes);
  std::wstring_view left = wide;
  while (!left.empty()) {
    DWORD written = 0;
    const auto count = static_cast<DWORD>(std::min(left.size(), kWideChunk));
    if (WriteConsoleW(output_, left.data(), count, &written, nullptr) == 0 || written == 0) {
      throw Failure("Device I/O error");
    }
    left.remove_prefix(written);
  }
}

// The rows the bytes changed go out whole, with the cursor after them.
void WindowsConsolePort::writeCells(std::string_view bytes) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(screen_, &info) == 0) throw Failure("Device I/O error");
  const TerminalSize window = size();
  if (window.rows != cellBuffer_.rows() || window.columns != cellBuffer_.columns()) {
    cellBuffer_.resize(window.rows, window.columns);
  }
  cellBuffer_.feed(bytes);
  const int columns = cellBuffer_.columns();
  if (const auto changed = cellBuffer_.takeChangedRows()) {
    const auto [first, last] = *changed;
    rowCells_.resize(static_cast<std::size_t>((last - first + 1) * columns));
    for (std::size_t at = 0; at < rowCells_.size(); ++at) {
      const ConsoleCell& cell = cellBuffer_.cells()[static_cast<std::size_t>(first * columns) + at];
      rowCells_[at].Char.UnicodeChar = static_cast<WCHAR>(cell.glyph);
      rowCells_[at].Attributes = cell.attributes;
    }
    SMALL_RECT area{info.srWindow.Left, static_cast<SHORT>(info.srWindow.Top + first),
                    static_cast<SHORT>(info.srWindow.Left + columns - 1), static_cast<SHORT>(info.srWindow.Top + last)};
    const COORD extent{static_cast<SHORT>(columns), static_cast<SHORT>(last - first + 1)};
    if (WriteConsoleOutputW(screen_, rowCells_.data(), extent, COORD{0, 0}, &area) == 0) {
      throw Failure("Device I/O error");
    }
  }
  SetConsoleCursorPosition(screen_, COORD{static_cast<SHORT>(info.srWindow.Left + cellBuffer_.cursorColumn()),
                                          static_cast<SHORT>(info.srWindow.Top + cellBuffer_.cursorRow())});
  if (cellBuffer_.cursorVisible() != cursorShown_) {
    cursorShown_ = cellBuffer_.cursorVisible();
    CONSOLE_CURSOR_INFO cursor{};
    GetConsoleCursorInfo(screen_, &cursor);
    cursor.bVisible = cursorShown_ ? TRUE : FALSE;
    SetConsoleCursorInfo(screen_, &cursor);
  }
}

TerminalPort::Input WindowsConsolePort::read(std::string& into, std::chrono::milliseconds wait) {
  const auto milliseconds = static_cast<DWORD>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
  return inputIsConsole_ ? readConsole(into, milliseconds) : readStream(into, milliseconds);
}

// A key release or a focus event wakes the wait too, and gives nothing; a
// new window size gives nothing either, and the next frame, drawn before
// the next wait, is drawn at the new size.
TerminalPort::Input WindowsConsolePort::readConsole(std::string& into, DWORD wait) {
  if (WaitForSingleObject(input_, wait) != WAIT_OBJECT_0) return Input::kNothing;
  std::array<INPUT_RECORD, kRecordsPerRead> records{};
  DWORD got = 0;
  if (ReadConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &got) == 0) return Input::kEnded;
  const std::size_t before = into.size();
  for (DWORD i = 0; i < got; ++i) decoder_.take(EventOf(records[i]), into);
  return into.size() > before ? Input::kBytes : Input::kNothing;
}

// Keys piped or redirected from a file.
TerminalPort::Input WindowsConsolePort::readStream(std::string& into, DWORD wait) {
  if (GetFileType(input_) == FILE_TYPE_PIPE) {
    for (DWORD waited = 0;; waited += kPipeLook) {
      DWORD available = 0;
      if (PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr) == 0) return Input::kEnded;
      if (available > 0) break;
      if (waited >= wait) return Input::kNothing;
      Sleep(std::min(kPipeLook, wait - waited));
    }
  }
  std::array<char, kBytesPerRead> buffer{};
  DWORD got = 0;
  if (ReadFile(input_, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) == 0 || got == 0) {
    return Input::kEnded;
  }
  into.append(buffer.data(), got);
  return Input::kBytes;
}

}  // namespace

std::unique_ptr<TerminalPort> OpenTerminalPort() { return std::make_unique<WindowsConsolePort>(); }

bool StandardStreamsRedirected() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) == 0 ||
         GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) == 0;
}

}  // namespace map2dmf
