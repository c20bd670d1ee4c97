#pragma once
// What the program needs of its console: an 80-column text screen of 25 or
// 43 rows with colours 0-15 and a cursor, a keyboard read without waiting,
// and a 640x350 16-colour graphics screen that also shows text. ScreenModel
// holds every rule of it; the terminal front end renders a ScreenModel, and
// the batch front end uses a console that draws nowhere.

#include <cstdint>
#include <string>
#include <string_view>

namespace map2dmf {

class ConsoleServices {
 public:
  virtual ~ConsoleServices() = default;

  virtual void clearScreen() = 0;
  // rows is 25 or 43; a change of size clears the screen, the size in
  // force changes nothing. Anything else fails with "Illegal function call".
  virtual void setTextSize(int rows) = 0;
  virtual void selectTextMode() = 0;
  virtual void selectGraphicsMode() = 0;
  virtual void setColour(int foreground, int background) = 0;
  virtual void setCursor(int row, int column) = 0;  // from 1
  // Bytes are shown as the PC's character set; lineEnd moves to column 1 of
  // the next row, scrolling at the bottom.
  virtual void writeText(std::string_view bytes, bool lineEnd) = 0;
  // Empty when no key waits; one character for an ordinary key (Enter is
  // "\r"); two for an extended key: "\0" and the scan code.
  virtual std::string pollKey() = 0;
  // The typed line, at most 255 characters, echoed and editable; a line end
  // follows it on the screen.
  virtual std::string readLine() = 0;
  virtual void plotPoint(std::int16_t x, std::int16_t y, int colour) = 0;
  virtual void lineTo(std::int16_t x, std::int16_t y, int colour) = 0;
};

// Scan codes of the extended keys the program acts on.
inline constexpr std::uint8_t kScanUp = 72;
inline constexpr std::uint8_t kScanDown = 80;
inline constexpr std::uint8_t kScanLeft = 75;
inline constexpr std::uint8_t kScanRight = 77;

// Asks for keys without waiting until one comes; returns it.
inline std::string WaitForKey(ConsoleServices& console) {
  for (;;) {
    std::string key = console.pollKey();
    if (!key.empty()) return key;
  }
}

}  // namespace map2dmf
