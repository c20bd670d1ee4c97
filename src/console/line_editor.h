#pragma once
// The editing rules of a line typed at a prompt, apart from the screen:
// printable and other ordinary keys insert at the edit point, Backspace and
// Delete remove, Left, Right, Home and End move, Escape empties the line,
// Enter ends it. The line never grows past its longest length.

#include <cstddef>
#include <cstdint>
#include <string>

namespace map2dmf {

class LineEditor {
 public:
  explicit LineEditor(std::size_t longest) : longest_(longest) {}

  // Takes one key in the PC's form; false when it was Enter, which ends
  // the line and changes nothing.
  bool apply(const std::string& key);

  const std::string& text() const { return text_; }
  std::size_t point() const { return point_; }  // 0 to text().size()
  void moveToEnd() { point_ = text_.size(); }

 private:
  void applyOrdinary(std::uint8_t key);
  void applyExtended(std::uint8_t scanCode);

  std::size_t longest_;
  std::string text_;
  std::size_t point_ = 0;
};

}  // namespace map2dmf
