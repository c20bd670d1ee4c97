#include "terminal/picture_cells.h"

#include <algorithm>

namespace map2dmf {

namespace {

constexpr int kColumns = ScreenModel::kColumns;
constexpr int kWidth = ScreenModel::kWidth;
constexpr int kCellPixels = PictureCells::kCellPixels;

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
  // For a shape made of whole quadrants, which: bit 0 top left, 1 top
  // right, 2 bottom left, 3 bottom right; 0 for the lines.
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

// The two best of the colours by a count, the best first; -1 for none.
struct TopTwo {
  int first = -1;
  int second = -1;
  int firstCount = -1;
  int secondCount = -1;

  void offer(int colour, int count) {
    if (count > firstCount) {
      second = first;
      secondCount = firstCount;
      first = colour;
      firstCount = count;
    } else if (count > secondCount) {
      second = colour;
      secondCount = count;
    }
  }
};

// The pixels set in a shape, by shifts and adds: the processor's own
// instruction is not part of the baseline the program is built for, and
// the library call that stands in for it costs more than this.
constexpr int PixelsIn(Shape shape) {
  shape = shape - ((shape >> 1) & 0x5555555555555555ULL);
  shape = (shape & 0x3333333333333333ULL) + ((shape >> 2) & 0x3333333333333333ULL);
  shape = (shape + (shape >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((shape * 0x0101010101010101ULL) >> 56);
}

}  // namespace

// For each shape, its foreground takes the colour with most pixels inside
// it and its background the colour with most outside, two different
// colours of the block; the shape and pair with the most pixels right win.
// Only the four most frequent colours of a block compete: a cell shows two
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
  std::sort(present.begin(), present.begin() + static_cast<std::ptrdiff_t>(colours),
            [](const Colour& a, const Colour& b) { return a.total > b.total; });
  colours = std::min<std::size_t>(colours, kCompeting);
  // How many pixels of each colour each shape covers; a shape of
  // quadrants adds up its quadrants' counts.
  std::array<std::array<int, kSymbols.size()>, kCompeting> inside{};
  for (std::size_t i = 0; i < colours; ++i) {
    const Shape mask = present[i].mask;
    const std::array<int, 4> quadrant{PixelsIn(mask & kTopLeft), PixelsIn(mask & kTopRight),
                                      PixelsIn(mask & kBottomLeft), PixelsIn(mask & kBottomRight)};
    for (std::size_t s = 0; s < kSymbols.size(); ++s) {
      const unsigned quadrants = kSymbols[s].quadrants;
      if (quadrants == 0) {
        inside[i][s] = PixelsIn(mask & kSymbols[s].shape);
      } else {
        inside[i][s] = ((quadrants & 1U) != 0 ? quadrant[0] : 0) + ((quadrants & 2U) != 0 ? quadrant[1] : 0) +
                       ((quadrants & 4U) != 0 ? quadrant[2] : 0) + ((quadrants & 8U) != 0 ? quadrant[3] : 0);
      }
    }
  }
  TerminalCell best;
  int bestRight = -1;
  for (std::size_t s = 0; s < kSymbols.size(); ++s) {
    TopTwo in;
    TopTwo out;
    for (std::size_t i = 0; i < colours; ++i) {
      in.offer(present[i].number, inside[i][s]);
      out.offer(present[i].number, present[i].total - inside[i][s]);
    }
    int foreground = in.first;
    int background = out.first;
    int right = in.firstCount + out.firstCount;
    if (foreground == background) {
      // One colour leads both: the better of giving way inside or outside.
      const int keepInside = in.firstCount + out.secondCount;
      const int keepOutside = in.secondCount + out.firstCount;
      if (keepInside >= keepOutside) {
        background = out.second;
        right = keepInside;
      } else {
        foreground = in.second;
        right = keepOutside;
      }
    }
    if (right > bestRight) {
      bestRight = right;
      best = {kSymbols[s].glyph, static_cast<std::uint8_t>(foreground), static_cast<std::uint8_t>(background)};
    }
  }
  return best;
}

PictureCells::PictureCells() : cells_(static_cast<std::size_t>(kColumns * kRows)) {}

const std::vector<TerminalCell>& PictureCells::update(ScreenModel& screen) {
  convertCells(screen.pixels(), screen.damage());
  screen.forgetDamage();
  return cells_;
}

const std::vector<TerminalCell>& PictureCells::convert(const ScreenModel& screen) {
  const std::vector<std::uint8_t> all(static_cast<std::size_t>(ScreenModel::kBlockColumns * ScreenModel::kBlockRows),
                                      1);
  convertCells(screen.pixels(), all);
  return cells_;
}

// which: one byte per 8x8 block of the screen, non-zero for those to convert.
void PictureCells::convertCells(std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> which) {
  std::array<std::uint8_t, 64> block{};
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const auto cell = static_cast<std::size_t>(row * kColumns + column);
      if (which[cell] == 0) continue;
      for (int y = 0; y < kCellPixels; ++y) {
        const std::size_t start = static_cast<std::size_t>((row * kCellPixels + y) * kWidth + column * kCellPixels);
        for (int x = 0; x < kCellPixels; ++x) {
          block[static_cast<std::size_t>(y * kCellPixels + x)] = pixels[start + static_cast<std::size_t>(x)];
        }
      }
      cells_[cell] = CellForBlock(block);
    }
  }
}

}  // namespace map2dmf
