// The Windows console as the program's terminal: output in the console's
// own virtual-terminal sequences (Windows 10 and later, Windows Terminal),
// so that the cell painter is the one POSIX terminals get, with 24-bit
// colour for the PC's exact palette; keys from the console's input events,
// waited for on its input handle.

#include <windows.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "common/failure.h"
#include "platform/windows_text.h"
#include "terminal/console_input_decoder.h"
#include "terminal/terminal_port.h"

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

class WindowsConsolePort final : public TerminalPort {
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
  // under wine, whose console passes the question to the terminal below
  // and the answer back as keys, echoed there as text.
  std::string_view questions() const override { return underWine_ ? "" : "\x1b[c"; }
  ColourDepth colourDepth() const override { return ColourDepth::kDirect; }
  const AttributeStrings& attributes() const override { return attributes_; }
  // Whether the console wraps at once after the last column or, as xterm,
  // only at the next character differs between its versions.
  bool lastCellScrolls() const override { return true; }
  std::string moveTo(int row, int column) const override {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
  }
  const std::string& clearAll() const override { return clear_; }
  const std::string& showCursor() const override { return showCursor_; }
  const std::string& hideCursor() const override { return hideCursor_; }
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

  HANDLE input_;
  HANDLE output_;
  bool inputIsConsole_ = false;
  bool underWine_ = RunningUnderWine();
  bool active_ = false;
  DWORD savedInputMode_ = 0;
  DWORD savedOutputMode_ = 0;
  UINT savedOutputPage_ = 0;
  UINT savedInputPage_ = 0;
  ConsoleInputDecoder decoder_;
  AttributeStrings attributes_{"\x1b[0m", "\x1b[1m", "\x1b[7m", "\x1b[4m", "\x1b[38;5;%p1%dm", "\x1b[48;5;%p1%dm"};
  std::string clear_ = "\x1b[H\x1b[2J";
  std::string showCursor_ = "\x1b[?25h";
  std::string hideCursor_ = "\x1b[?25l";
};

WindowsConsolePort::WindowsConsolePort()
    : input_(GetStdHandle(STD_INPUT_HANDLE)), output_(GetStdHandle(STD_OUTPUT_HANDLE)) {
  if (GetConsoleMode(output_, &savedOutputMode_) == 0) throw Failure("Device unavailable");
  if (SetConsoleMode(output_, kOutputMode) == 0) throw Failure("Device unavailable");
  inputIsConsole_ = GetConsoleMode(input_, &savedInputMode_) != 0;
  if (inputIsConsole_) SetConsoleMode(input_, kInputMode);
  savedOutputPage_ = GetConsoleOutputCP();
  savedInputPage_ = GetConsoleCP();
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
  active_ = true;
  write("\x1b[?1049h" + hideCursor_);
}

void WindowsConsolePort::restore() {
  if (!active_) return;
  active_ = false;
  try {
    write(attributes_.reset + showCursor_ + "\x1b[?1049l");
  } catch (const Failure&) {
    // A console gone away: there is nothing left to put back on it.
  }
  SetConsoleMode(output_, savedOutputMode_);
  if (inputIsConsole_) SetConsoleMode(input_, savedInputMode_);
  if (savedOutputPage_ != 0) SetConsoleOutputCP(savedOutputPage_);
  if (savedInputPage_ != 0) SetConsoleCP(savedInputPage_);
}

// The window, not the buffer behind it: the screen is drawn where it shows.
TerminalSize WindowsConsolePort::size() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  TerminalSize size;
  if (GetConsoleScreenBufferInfo(output_, &info) == 0) return size;
  size.rows = std::clamp(info.srWindow.Bottom - info.srWindow.Top + 1, 1, TerminalSize::kMostRows);
  size.columns = std::clamp(info.srWindow.Right - info.srWindow.Left + 1, 1, TerminalSize::kMostColumns);
  return size;
}

void WindowsConsolePort::write(std::string_view bytes) {
  if (!active_) return;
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
