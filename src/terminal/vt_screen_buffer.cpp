/*
 * Turns the bytes of a terminal's output into a grid of console cells and keeps the span of rows
 * changed since it was last asked for. Each byte fed in drives a state machine whose state
 * outlives the call, so a character or sequence may be split between feeds. Finished characters
 * land in the grid at the cursor; finished control sequences move or show the cursor, clear the
 * grid or set the colours that later cells take.
 */
#include "terminal/vt_screen_buffer.h"

#include <algorithm>
#include <array>

#include "console/pc_palette.h"

namespace map2dmf {
namespace {

constexpr char kEscape = '\x1b';
// No sequence the painter writes has longer parameters.
constexpr std::size_t kLongestParameters = 64;

// Starts with one zero, so callers may read numbers[0] even for empty parameters; a missing number
// counts as 0, and "5;" gives {5, 0}. The cap keeps long digit runs from overflowing.
std::vector<int> NumbersOf(std::string_view parameters) {
  std::vector<int> numbers(1, 0);
  for (const char c : parameters) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      numbers.back() = std::min(numbers.back() * 10 + (c - '0'), 99999);
    }
  }
  return numbers;
}

// The PC colour of exactly these levels; nothing for any other colour.
std::optional<std::uint16_t> PcColourOf(int red, int green, int blue) {
  for (int colour = 0; colour < 16; ++colour) {
    const Rgb rgb = PcColourRgb(colour);
    if (rgb.red == red && rgb.green == green && rgb.blue == blue) return static_cast<std::uint16_t>(colour);
  }
  return std::nullopt;
}

}  // namespace

void VtScreenBuffer::resize(int rows, int columns) {
  rows_ = std::max(rows, 1);
  columns_ = std::max(columns, 1);
  // Set before clear(), which fills the blanks with the current attributes.
  attributes_ = 7;
  clear();
  cursorRow_ = 0;
  cursorColumn_ = 0;
}

std::optional<std::pair<int, int>> VtScreenBuffer::takeChangedRows() {
  if (firstChanged_ < 0) return std::nullopt;
  // One span covers all changes: touching rows 2 and 9 gives {2, 9}, untouched rows between
  // included.
  const std::pair<int, int> changed{firstChanged_, lastChanged_};
  firstChanged_ = -1;
  lastChanged_ = -1;
  return changed;
}

void VtScreenBuffer::feed(std::string_view bytes) {
  for (const char byte : bytes) step(byte);
}

void VtScreenBuffer::step(char byte) {
  const auto value = static_cast<std::uint8_t>(byte);
  switch (state_) {
    case State::kGround:
      if (byte == kEscape) {
        state_ = State::kEscape;
      } else if (value < 0x80) {
        if (value >= 0x20) put(value);
      } else if (value >= 0xC2 && value <= 0xF4) {
        // The lead byte tells how many bytes follow and keeps its low bits: 0xE2 leaves 2 to come
        // and the value 2, and 0x94 0x80 then make 0x2500.
        utf8Left_ = value >= 0xF0 ? 3 : (value >= 0xE0 ? 2 : 1);
        utf8Value_ = value & (0x3FU >> utf8Left_);
        state_ = State::kUtf8;
      }
      return;
    case State::kUtf8:
      if ((value & 0xC0) != 0x80) {
        // The unfinished character is dropped, but this byte is taken afresh, so an escape or
        // letter here is not lost.
        state_ = State::kGround;
        return step(byte);
      }
      utf8Value_ = (utf8Value_ << 6) | (value & 0x3FU);
      if (--utf8Left_ == 0) {
        state_ = State::kGround;
        put(utf8Value_);
      }
      return;
    case State::kEscape:
      parameters_.clear();
      state_ = byte == '[' ? State::kControl : (byte == 'P' || byte == '_' ? State::kString : State::kGround);
      return;
    case State::kControl:
      if (value >= 0x40 && value <= 0x7E) {
        state_ = State::kGround;
        control(byte);
      } else if (parameters_.size() < kLongestParameters) {
        parameters_.push_back(byte);
      }
      return;
    case State::kString:
      if (byte == kEscape) state_ = State::kStringEscape;
      return;
    case State::kStringEscape: state_ = byte == '\\' ? State::kGround : State::kString; return;
  }
}

void VtScreenBuffer::control(char final) {
  if (parameters_ == "?25" && (final == 'h' || final == 'l')) {
    cursorVisible_ = final == 'h';
    return;
  }
  if (!parameters_.empty() && parameters_[0] == '?') return;  // the alternate screen: the port's own
  const std::vector<int> numbers = NumbersOf(parameters_);
  switch (final) {
    case 'H':
      // Positions count from 1: "5;10" becomes row 4, column 9, and missing numbers mean the
      // first.
      cursorRow_ = std::clamp(numbers[0] - 1, 0, rows_ - 1);
      cursorColumn_ = std::clamp((numbers.size() > 1 ? numbers[1] : 1) - 1, 0, columns_ - 1);
      return;
    case 'J':
      if (numbers[0] == 2) clear();
      return;
    case 'm': selectGraphics(); return;
    default: return;
  }
}

// Reset, and the 24-bit colours of the PC palette; a colour outside it
// leaves the colour as it was.
void VtScreenBuffer::selectGraphics() {
  const std::vector<int> numbers = NumbersOf(parameters_);
  for (std::size_t at = 0; at < numbers.size(); ++at) {
    const int number = numbers[at];
    if (number == 0) {
      attributes_ = 7;
    } else if ((number == 38 || number == 48) && at + 4 < numbers.size() && numbers[at + 1] == 2) {
      if (const auto colour = PcColourOf(numbers[at + 2], numbers[at + 3], numbers[at + 4])) {
        // Foreground sits in the low four bits, background in the next four: background 1 over
        // attributes 7 gives 0x17.
        attributes_ = number == 38 ? static_cast<std::uint16_t>((attributes_ & 0xF0) | *colour)
                                   : static_cast<std::uint16_t>((attributes_ & 0x0F) | (*colour << 4));
      }
      // Skipped even for an unknown colour, or a level of 0 would be read as a reset.
      at += 4;
    }
  }
}

// A character outside the basic plane takes no console cell: a '?' does.
void VtScreenBuffer::put(char32_t character) {
  if (rows_ == 0) return;
  // Wrapping waits for the next character, so filling the last column leaves the row unchanged. On
  // the bottom row nothing scrolls: writing resumes at its start.
  if (cursorColumn_ >= columns_) {
    cursorColumn_ = 0;
    cursorRow_ = std::min(cursorRow_ + 1, rows_ - 1);
  }
  ConsoleCell& cell = cells_[static_cast<std::size_t>(cursorRow_ * columns_ + cursorColumn_)];
  cell.glyph = character < 0x10000 ? static_cast<char16_t>(character) : u'?';
  cell.attributes = attributes_;
  touch(cursorRow_);
  ++cursorColumn_;
}

void VtScreenBuffer::clear() {
  cells_.assign(static_cast<std::size_t>(rows_ * columns_), ConsoleCell{u' ', attributes_});
  firstChanged_ = 0;
  lastChanged_ = rows_ - 1;
}

void VtScreenBuffer::touch(int row) {
  // -1 means no change yet and would win the min, so it is tested first; the max needs no such
  // test.
  firstChanged_ = firstChanged_ < 0 ? row : std::min(firstChanged_, row);
  lastChanged_ = std::max(lastChanged_, row);
}

}  // namespace map2dmf
