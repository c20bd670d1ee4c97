#pragma once
// For a console that takes no virtual-terminal sequences: the bytes the
// cell painter writes for the Windows port (cursor moves, the clear,
// 24-bit colour sequences of the PC palette, the cursor shown or hidden,
// text in UTF-8) applied to a grid of console cells, which the port then
// writes with the console's own calls. Each PC colour is the console
// attribute of the same number, once the console's palette is the PC's.
// Anything else (an image, an unknown sequence) is skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace map2dmf {

struct ConsoleCell {
  char16_t glyph = u' ';
  std::uint16_t attributes = 7;  // foreground, and background times 16

  friend bool operator==(const ConsoleCell&, const ConsoleCell&) = default;
};

class VtScreenBuffer {
 public:
  // Blank, the cursor at the top left, every row to be written.
  void resize(int rows, int columns);
  void feed(std::string_view bytes);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  const std::vector<ConsoleCell>& cells() const { return cells_; }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  bool cursorVisible() const { return cursorVisible_; }

  // The first and last rows changed since the last call; nothing when none.
  std::optional<std::pair<int, int>> takeChangedRows();

 private:
  enum class State { kGround, kEscape, kControl, kString, kStringEscape, kUtf8 };

  void step(char byte);
  void control(char final);
  void selectGraphics();
  void put(char32_t character);
  void clear();
  void touch(int row);

  int rows_ = 0;
  int columns_ = 0;
  std::vector<ConsoleCell> cells_;
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  bool cursorVisible_ = true;
  std::uint16_t attributes_ = 7;
  int firstChanged_ = -1;
  int lastChanged_ = -1;
  State state_ = State::kGround;
  std::string parameters_;  // of the control sequence in hand, bounded
  char32_t utf8Value_ = 0;
  int utf8Left_ = 0;
};

}  // namespace map2dmf
