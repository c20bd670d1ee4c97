#include "terminal/picture_cells.h"

#include <algorithm>
#include <cstring>

namespace map2dmf {

namespace {

constexpr int kColumns = ScreenModel::kColumns;
constexpr int kWidth = ScreenModel::kWidth;

// A shape: the pixels of the cell a symbol fills with its foreground, bit
// 8 * row + column, row 0 at the top.
using Shape = std::uint64_t;

constexpr Shape Rows(int first, int last) {
  Shape shape = 0;
  for (int row = first; row <= last; ++row) shape |= Shape{0xFF} << (8 * row);
  return shape;
}

constexpr Shape Columns(int first, int last) {
  Shape shape = 0;
  for (int row = 0; row < 8; ++row) {
    for (int column = first; column <= last; ++column) shape |= Shape{1} << (8 * row + column);
  }
  return shape;
}

constexpr Shape Diagonal(bool rising) {
  Shape shape = 0;
  for (int row = 0; row < 8; ++row) shape |= Shape{1} << (8 * row + (rising ? 7 - row : row));
  return shape;
}

// How many of a block's colours compete for its two.
constexpr std::size_t kCompeting = 4;

struct Symbol {
  char32_t glyph;
  Shape shape;
  // For a shape of whole quadrants, which: bit 0 top left, 1 top right, 2
  // bottom left, 3 bottom right; 0 for the lines.
  unsigned quadrants = 0;
};

constexpr Shape kTopLeft = Rows(0, 3) & Columns(0, 3);
constexpr Shape kTopRight = Rows(0, 3) & Columns(4, 7);
constexpr Shape kBottomLeft = Rows(4, 7) & Columns(0, 3);
constexpr Shape kBottomRight = Rows(4, 7) & Columns(4, 7);

// Thin lines are what maps are made of: the light box-drawing lines and
// the one-eighth blocks along a cell's edge draw them sharper than
// quadrants do. Then the quadrants, halves included. Where two shapes get
// as many pixels right, the earlier wins. Blank and full block are not
// among them: a cell of more colours than one never looks plain.
constexpr std::array<Symbol, 23> kSymbols{{
    {U'\u2500', Rows(3, 4)},                                      // ─
    {U'\u2502', Columns(3, 4)},                                   // │
    {U'\u253C', Rows(3, 4) | Columns(3, 4)},                      // ┼
    {U'\u2571', Diagonal(true)},                                  // ╱
    {U'\u2572', Diagonal(false)},                                 // ╲
    {U'\u2581', Rows(7, 7)},                                      // ▁
    {U'\u2594', Rows(0, 0)},                                      // ▔
    {U'\u258F', Columns(0, 0)},                                   // ▏
    {U'\u2595', Columns(7, 7)},                                   // ▕
    {U'\u2580', Rows(0, 3), 0b0011},                              // ▀
    {U'\u2584', Rows(4, 7), 0b1100},                              // ▄
    {U'\u258C', Columns(0, 3), 0b0101},                           // ▌
    {U'\u2590', Columns(4, 7), 0b1010},                           // ▐
    {U'\u2598', kTopLeft, 0b0001},                                // ▘
    {U'\u259D', kTopRight, 0b0010},                               // ▝
    {U'\u2596', kBottomLeft, 0b0100},                             // ▖
    {U'\u2597', kBottomRight, 0b1000},                            // ▗
    {U'\u259A', kTopLeft | kBottomRight, 0b1001},                 // ▚
    {U'\u259E', kTopRight | kBottomLeft, 0b0110},                 // ▞
    {U'\u259B', kTopLeft | kTopRight | kBottomLeft, 0b0111},      // ▛
    {U'\u259C', kTopLeft | kTopRight | kBottomRight, 0b1011},     // ▜
    {U'\u2599', kTopLeft | kBottomLeft | kBottomRight, 0b1101},   // ▙
    {U'\u259F', kTopRight | kBottomLeft | kBottomRight, 0b1110},  // ▟
}};

// The pixels set in a shape, by shifts and adds: the processor's own
// instruction is not part of the baseline the program is built for, and
// the library call that stands in for it costs more than this.
constexpr int PixelsIn(Shape shape) {
  shape = shape - ((shape >> 1) & 0x5555555555555555ULL);
  shape = (shape & 0x3333333333333333ULL) + ((shape >> 2) & 0x3333333333333333ULL);
  shape = (shape + (shape >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((shape * 0x0101010101010101ULL) >> 56);
}

// The cell for one 8x8 block, given row after row as PC colours. Every
// shape in every pair of two different colours of the block; the
// one with the most pixels right wins. Only the four most frequent colours
// of a block compete: a cell shows two
// of them at most, a block of five colours or more cannot be shown right
// anyway, and the rarest colours are the least likely to win.
TerminalCell CellForBlock(const std::array<std::uint8_t, 64>& block) {
  std::array<Shape, 16> masks{};
  for (std::size_t pixel = 0; pixel < block.size(); ++pixel) masks[block[pixel] & 15] |= Shape{1} << pixel;
  struct Colour {
    int number;
    Shape mask;
    int total;
  };
  std::array<Colour, 16> present{};
  std::size_t colours = 0;
  for (int colour = 0; colour < 16; ++colour) {
    const Shape mask = masks[static_cast<std::size_t>(colour)];
    if (mask != 0) present[colours++] = {colour, mask, PixelsIn(mask)};
  }
  if (colours == 1) {
    const auto plain = static_cast<std::uint8_t>(present[0].number);
    return {U' ', plain, plain};
  }
  if (colours > kCompeting) {
    std::partial_sort(present.begin(), present.begin() + kCompeting,
                      present.begin() + static_cast<std::ptrdiff_t>(colours),
                      [](const Colour& a, const Colour& b) { return a.total > b.total; });
    colours = kCompeting;
  }
  // How many pixels of each colour each shape covers; a shape of
  // quadrants adds up its quadrants' counts.
  std::array<std::array<int, kSymbols.size()>, kCompeting> inside{};
  for (std::size_t i = 0; i < colours; ++i) {
    const Shape mask = present[i].mask;
    const std::array<int, 4> quadrant{PixelsIn(mask & kTopLeft), PixelsIn(mask & kTopRight),
                                      PixelsIn(mask & kBottomLeft), PixelsIn(mask & kBottomRight)};
    for (std::size_t s = 0; s < kSymbols.size(); ++s) {
      const unsigned quadrants = kSymbols[s].quadrants;
      inside[i][s] = quadrants == 0
                         ? PixelsIn(mask & kSymbols[s].shape)
                         : ((quadrants & 1U) != 0 ? quadrant[0] : 0) + ((quadrants & 2U) != 0 ? quadrant[1] : 0) +
                               ((quadrants & 4U) != 0 ? quadrant[2] : 0) + ((quadrants & 8U) != 0 ? quadrant[3] : 0);
    }
  }
  // For every shape, the pixels right with the foreground in each colour:
  // its own inside the shape, and the best other colour's outside it. The
  // most wins; of equals, the earliest shape and pair, by the order the
  // key carries in its low bits.
  int bestKey = -1;
  for (std::size_t s = 0; s < kSymbols.size(); ++s) {
    std::size_t firstOutside = 0;
    std::size_t secondOutside = 1;
    const auto outside = [&](std::size_t i) { return present[i].total - inside[i][s]; };
    if (outside(1) > outside(0)) std::swap(firstOutside, secondOutside);
    for (std::size_t i = 2; i < colours; ++i) {
      if (outside(i) > outside(firstOutside)) {
        secondOutside = firstOutside;
        firstOutside = i;
      } else if (outside(i) > outside(secondOutside)) {
        secondOutside = i;
      }
    }
    for (std::size_t f = 0; f < colours; ++f) {
      const std::size_t b = f == firstOutside ? secondOutside : firstOutside;
      const int right = inside[f][s] + outside(b);
      bestKey = std::max(bestKey, right * 1024 + 1023 - static_cast<int>(s * 16 + f * 4 + b));
    }
  }
  const int order = 1023 - bestKey % 1024;
  const auto& symbol = kSymbols[static_cast<std::size_t>(order / 16)];
  TerminalCell best{symbol.glyph, static_cast<std::uint8_t>(present[static_cast<std::size_t>(order / 4 % 4)].number),
                    static_cast<std::uint8_t>(present[static_cast<std::size_t>(order % 4)].number)};
  return best;
}

}  // namespace

PictureCells::PictureCells(WorkerThread* worker)
    // What a black screen gives, and the pixels it is made from.
    : worker_(worker),
      cells_(static_cast<std::size_t>(kColumns * kRows), TerminalCell{U' ', 0, 0}),
      converted_(static_cast<std::size_t>(kWidth * kRows * kCellPixels), 0) {}

const std::vector<TerminalCell>& PictureCells::update(const ScreenModel& screen) {
  convertCells(screen.pixels(), false);
  return cells_;
}

const std::vector<TerminalCell>& PictureCells::convert(const ScreenModel& screen) {
  convertCells(screen.pixels(), true);
  return cells_;
}

// The even rows and the odd ones touch different cells and pixels, and a
// map's picture is about as dense in the one as in the other.
void PictureCells::convertCells(std::span<const std::uint8_t> pixels, bool all) {
  if (!worker_) {
    convertRows(pixels, all, 0, 1);
    return;
  }
  worker_->run([this, pixels, all] { convertRows(pixels, all, 0, 2); });
  convertRows(pixels, all, 1, 2);
  worker_->wait();
}

void PictureCells::convertRows(std::span<const std::uint8_t> pixels, bool all, int firstRow, int rowStep) {
  std::array<std::uint8_t, 64> block{};
  for (int row = firstRow; row < kRows; row += rowStep) {
    for (int column = 0; column < kColumns; ++column) {
      bool changed = all;
      for (int y = 0; y < kCellPixels; ++y) {
        const std::size_t start = static_cast<std::size_t>((row * kCellPixels + y) * kWidth + column * kCellPixels);
        std::uint64_t now = 0;
        std::uint64_t before = 0;
        std::memcpy(&now, pixels.data() + start, sizeof now);
        std::memcpy(&before, converted_.data() + start, sizeof before);
        if (now != before) {
          changed = true;
          std::memcpy(converted_.data() + start, &now, sizeof now);
        }
        std::memcpy(block.data() + y * kCellPixels, &now, sizeof now);
      }
      if (changed) cells_[static_cast<std::size_t>(row * kColumns + column)] = CellForBlock(block);
    }
  }
}

}  // namespace map2dmf
