/*
 * Checks the painter by replaying its bytes. CellPainter turns a picture of cells into terminal
 * output, ScreenOfBytes reads that output back into cells, and the test compares them with the
 * picture that was asked for. Two painters get the same random frames, one free to swap a block
 * symbol for its complement with the colours exchanged, the other held to the exact cells. Each
 * has its own screen, kept across frames, because a frame is painted over the one before. The free
 * painter must also need fewer bytes in total.
 */
#include "terminal/cell_painter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/pc_palette.h"
#include "terminal/terminal_device.h"
#include "terminal/terminal_glyphs.h"

namespace map2dmf {
namespace {

// An xterm-256color terminal that writes to nowhere: the painter only
// needs its strings.
class NowhereTerminal {
 public:
  // TERM is changed before the device is built, so that the device finds xterm-256color when it
  // looks for its strings.
  NowhereTerminal() {
    const char* term = std::getenv("TERM");
    if (term != nullptr) savedTerm_ = term;
    ::setenv("TERM", "xterm-256color", 1);
    nowhere_ = ::open("/dev/null", O_WRONLY);
    device_.emplace(nowhere_, nowhere_);
  }
  ~NowhereTerminal() {
    // The device goes before its descriptor is closed and before TERM is put back, so its
    // destructor still has both.
    device_.reset();
    ::close(nowhere_);
    if (savedTerm_) {
      ::setenv("TERM", savedTerm_->c_str(), 1);
    } else {
      ::unsetenv("TERM");
    }
  }
  const TerminalDevice& device() const { return *device_; }

 private:
  // Empty means TERM was not set, which the destructor restores by unsetting it.
  std::optional<std::string> savedTerm_;
  int nowhere_ = -1;
  std::optional<TerminalDevice> device_;
};

// What a terminal shows after the painter's bytes: cursor moves, colours
// in the 256-colour form, resets, clears and UTF-8 glyphs, which is all the
// painter sends on xterm-256color.
class ScreenOfBytes {
 public:
  ScreenOfBytes(int rows, int columns) : columns_(columns), cells_(static_cast<std::size_t>(rows * columns)) {
    // Inverts the choice of the nearest terminal colour, so a 256-colour index read from the bytes
    // gives the PC colour again: 130 gives 6.
    for (int colour = 0; colour < 16; ++colour) pcColourOf_[NearestXterm256(PcColourRgb(colour))] = colour;
  }

  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      if (bytes[i] == '\x1b') {
        i = escape(bytes, i);
        continue;
      }
      const auto lead = static_cast<unsigned char>(bytes[i]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      // The mask keeps the payload bits of the lead byte. For ▀, sent as E2 96 80, the length is
      // 3, the mask 0x0F, and the glyph goes 0x2, 0x96, 0x2580.
      char32_t glyph = length == 1 ? lead : lead & (0xFFU >> (length + 1));
      for (std::size_t k = 1; k < length; ++k) glyph = glyph << 6 | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      i += length;
      cells_[static_cast<std::size_t>(at_++)] = {glyph, static_cast<std::uint8_t>(foreground_),
                                                 static_cast<std::uint8_t>(background_)};
    }
  }
  const TerminalCell& cell(std::size_t index) const { return cells_[index]; }

 private:
  std::size_t escape(const std::string& bytes, std::size_t i) {
    if (bytes.compare(i, 3, "\x1b(B") == 0) return i + 3;
    std::size_t end = i + 2;  // after ESC [
    while (std::string_view("0123456789;?").find(bytes[end]) != std::string_view::npos) ++end;
    const std::string parameters = bytes.substr(i + 2, end - i - 2);
    const char final = bytes[end];
    std::vector<int> numbers;
    // An empty parameter counts as 0, so ESC [ m, with none at all, yields one 0 and acts as a
    // reset.
    for (std::size_t start = 0; start <= parameters.size();) {
      const std::size_t stop = std::min(parameters.find(';', start), parameters.size());
      numbers.push_back(stop > start ? std::atoi(parameters.substr(start, stop - start).c_str()) : 0);
      start = stop + 1;
    }
    if (final == 'H') at_ = (numbers[0] - 1) * columns_ + (numbers.size() > 1 ? numbers[1] - 1 : 0);
    if (final == 'm') {
      for (std::size_t k = 0; k < numbers.size(); ++k) {
        // A glyph written before both colours are named again is stored with 255 for the missing
        // one, which equals no colour of the picture.
        if (numbers[k] == 0) foreground_ = background_ = -1;
        if ((numbers[k] == 38 || numbers[k] == 48) && k + 2 < numbers.size() && numbers[k + 1] == 5) {
          (numbers[k] == 38 ? foreground_ : background_) = pcColourOf_.at(numbers[k + 2]);
          // Steps over the 5 and the index, so that an index is not taken for a code of its own.
          k += 2;
        }
      }
    }
    return end + 1;
  }

  int columns_;
  std::vector<TerminalCell> cells_;
  std::map<int, int> pcColourOf_;
  int at_ = 0;
  int foreground_ = -1;
  int background_ = -1;
};

// The block symbols and their complements, and a few line symbols that
// have none.
const std::array<std::pair<char32_t, char32_t>, 7> kComplements{
    {{U'▀', U'▄'}, {U'▌', U'▐'}, {U'▘', U'▟'}, {U'▝', U'▙'}, {U'▖', U'▜'}, {U'▗', U'▛'}, {U'▚', U'▞'}}};

// ▀ in 4 on 1 lights the same pixels as ▄ in 1 on 4, so a complement passes only when the colours
// are exchanged too.
bool SamePixels(const TerminalCell& shown, const TerminalCell& asked) {
  if (shown == asked) return true;
  for (const auto& [one, other] : kComplements) {
    const bool complement =
        (asked.glyph == one && shown.glyph == other) || (asked.glyph == other && shown.glyph == one);
    if (complement) return shown.foreground == asked.background && shown.background == asked.foreground;
  }
  return false;
}

std::vector<TerminalCell> RandomPicture(std::uint32_t& state, int cells) {
  const std::array<char32_t, 18> glyphs{U'▀', U'▄', U'▌', U'▐', U'▘', U'▟', U'▝', U'▙', U'▖',
                                        U'▜', U'▗', U'▛', U'▚', U'▞', U'─', U'│', U'╱', U' '};
  auto next = [&state](std::uint32_t range) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % range;
  };
  std::vector<TerminalCell> picture;
  for (int i = 0; i < cells; ++i) {
    const char32_t glyph = glyphs[next(glyphs.size())];
    const auto background = static_cast<std::uint8_t>(next(3) == 0 ? 0 : next(16));
    auto foreground = static_cast<std::uint8_t>(next(16));
    // A symbol in its own background colour would show nothing, so the foreground moves on by one,
    // 15 going to 0.
    if (glyph != U' ' && foreground == background) foreground = static_cast<std::uint8_t>((background + 1) % 16);
    picture.push_back({glyph, glyph == U' ' ? std::uint8_t{7} : foreground, background});
  }
  return picture;
}

// Frame after frame of random pictures, each painted over the last: the
// terminal shows every cell's pixels as asked, in fewer bytes than when
// every cell must go as asked; with a cursor shown every cell goes as asked.
TEST(CellPainter, OtherFormsShowTheSamePixelsInFewerBytes) {
  NowhereTerminal terminal;
  constexpr int kRows = 43;
  constexpr int kColumns = 80;
  CellPainter freely(terminal.device());
  CellPainter exactly(terminal.device());
  ScreenOfBytes freeScreen(kRows, kColumns);
  ScreenOfBytes exactScreen(kRows, kColumns);
  std::uint32_t state = 77;
  std::size_t freeBytes = 0;
  std::size_t exactBytes = 0;
  for (int frame = 0; frame < 4; ++frame) {
    const std::vector<TerminalCell> picture = RandomPicture(state, kRows * kColumns);
    std::string out;
    freely.paint(picture, kRows, kColumns, false, out);
    freeScreen.feed(out);
    freeBytes += out.size();
    // Cleared so that exactBytes counts the second painter's output alone.
    out.clear();
    exactly.paint(picture, kRows, kColumns, true, out);
    exactScreen.feed(out);
    exactBytes += out.size();
    for (std::size_t i = 0; i + 1 < picture.size(); ++i) {  // the last cell may not be written
      ASSERT_TRUE(SamePixels(freeScreen.cell(i), picture[i])) << "frame " << frame << " cell " << i;
      ASSERT_TRUE(exactScreen.cell(i) == picture[i]) << "frame " << frame << " cell " << i;
    }
  }
  EXPECT_LT(freeBytes, exactBytes);
}

}  // namespace
}  // namespace map2dmf
