#include "terminal/picture_cells.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The pixels set in a shape. The processor's own instruction for it is
// not part of the baseline the program is built for: the conversion is
// built twice, with it and with shifts and adds, and the first is taken
// where the processor has it (the library call that stands in for the
// instruction costs more than the shifts and adds).
struct ShiftAndAddCount {
  [[gnu::always_inline]] static constexpr int of(Shape shape) {
    shape = shape - ((shape >> 1) & 0x5555555555555555ULL);
    shape = (shape & 0x3333333333333333ULL) + ((shape >> 2) & 0x3333333333333333ULL);
    shape = (shape + (shape >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((shape * 0x0101010101010101ULL) >> 56);
  }
};

static_assert(ShiftAndAddCount::of(0) == 0 && ShiftAndAddCount::of(~Shape{0}) == 64 &&
              ShiftAndAddCount::of(0x8000'0000'0000'0001ULL) == 2 && ShiftAndAddCount::of(kTopLeft) == 16);

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define MAP2DMF_POPCNT_KNOWN 1
struct InstructionCount {
  [[gnu::always_inline]] static int of(Shape shape) { return __builtin_popcountll(shape); }
};
#endif

// Each colour's pixels in the block: bit 8 * row + column of its mask.
// The block's four bit planes come first, each pixel's colour bit k at
// once for all 64 (where the processor has SSE2, by moving bit k of every
// byte to the byte's top and gathering the tops); each colour's mask is
// then the planes where its bits are set and their complements where not.
std::array<Shape, 16> ColourMasks(const std::array<std::uint8_t, 64>& block) {
  std::array<Shape, 4> planes{};
#if defined(__SSE2__)
  __m128i quarters[4];
  for (std::size_t i = 0; i < 4; ++i) {
    quarters[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block.data() + 16 * i));
  }
  for (int bit = 0; bit < 4; ++bit) {
    const __m128i toTop = _mm_cvtsi32_si128(7 - bit);
    for (std::size_t i = 0; i < 4; ++i) {
      const auto tops = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_sll_epi16(quarters[i], toTop)));
      planes[static_cast<std::size_t>(bit)] |= Shape{tops} << (16 * i);
    }
  }
#else
  for (std::size_t pixel = 0; pixel < block.size(); ++pixel) {
    for (std::size_t bit = 0; bit < 4; ++bit) planes[bit] |= Shape{(block[pixel] >> bit) & 1U} << pixel;
  }
#endif
  const std::array<Shape, 4> low{~planes[0] & ~planes[1], planes[0] & ~planes[1], ~planes[0] & planes[1],
                                 planes[0] & planes[1]};
  const std::array<Shape, 4> high{~planes[2] & ~planes[3], planes[2] & ~planes[3], ~planes[2] & planes[3],
                                  planes[2] & planes[3]};
  std::array<Shape, 16> masks{};
  for (std::size_t colour = 0; colour < masks.size(); ++colour) masks[colour] = low[colour & 3] & high[colour >> 2];
  return masks;
}

// Every pairing of a shape, a foreground and a background is scored by a
// key: the pixels it gets right times kKeyScale, less its place in the
// order of shapes, then foregrounds, then backgrounds (s * 16 + f * 4 + b),
// so that the greatest key is the pairing with the most pixels right and,
// of equals, the earliest. The places run to 367 and a cell has 64 pixels:
// every key fits a 16-bit lane.
constexpr int kKeyScale = 384;
constexpr std::size_t kLanes = 24;  // one per shape, and one that never wins
static_assert(kSymbols.size() < kLanes && (kLanes - 1) * 16 < kKeyScale);

struct ShapeLanes {
  alignas(16) std::array<std::int16_t, kLanes> lanes;
};

// How many of a colour's pixels shape S covers; a shape of quadrants adds
// up its quadrants' counts.
template <typename Count, std::size_t S>
[[gnu::always_inline]] inline int PixelsInShape(Shape mask, const std::array<int, 4>& quadrant) {
  constexpr unsigned kQuadrants = kSymbols[S].quadrants;
  if constexpr (kQuadrants == 0) {
    return Count::of(mask & kSymbols[S].shape);
  } else {
    return ((kQuadrants & 1U) != 0 ? quadrant[0] : 0) + ((kQuadrants & 2U) != 0 ? quadrant[1] : 0) +
           ((kQuadrants & 4U) != 0 ? quadrant[2] : 0) + ((kQuadrants & 8U) != 0 ? quadrant[3] : 0);
  }
}

template <typename Count, std::size_t... S>
[[gnu::always_inline]] inline void FillInsideCounts(Shape mask, const std::array<int, 4>& quadrant, ShapeLanes& inside,
                                                    std::index_sequence<S...>) {
  ((inside.lanes[S] = static_cast<std::int16_t>(PixelsInShape<Count, S>(mask, quadrant) * kKeyScale)), ...);
}

// How many of a colour's pixels each shape covers, times kKeyScale.
template <typename Count>
[[gnu::always_inline]] inline ShapeLanes InsideCounts(Shape mask) {
  const std::array<int, 4> quadrant{Count::of(mask & kTopLeft), Count::of(mask & kTopRight),
                                    Count::of(mask & kBottomLeft), Count::of(mask & kBottomRight)};
  ShapeLanes inside{};
  FillInsideCounts<Count>(mask, quadrant, inside, std::make_index_sequence<kSymbols.size()>());
  return inside;
}

// kKeyScale - 1 less each shape's place. The spare lane starts at the
// bottom of the range, so that what a pair adds to it (at most 64 pixels
// and at least one, less the pair's place) leaves it below every key.
constexpr ShapeLanes kShapePlaces = [] {
  ShapeLanes places{};
  for (std::size_t s = 0; s < kLanes; ++s) places.lanes[s] = static_cast<std::int16_t>(kKeyScale - 1 - 16 * s);
  places.lanes[kLanes - 1] = std::numeric_limits<std::int16_t>::min();
  return places;
}();

// The greatest key of a foreground f against a background b over all
// shapes: the pixels right are f's inside the shape and b's outside it.
// The keys wrap in 16 bits on the way, never at the end.
struct BestKey {
#if defined(__SSE2__)
  static constexpr std::size_t kVectors = kLanes / 8;
  __m128i lanes[kVectors] = {_mm_set1_epi16(std::numeric_limits<std::int16_t>::min()),
                             _mm_set1_epi16(std::numeric_limits<std::int16_t>::min()),
                             _mm_set1_epi16(std::numeric_limits<std::int16_t>::min())};

  void offer(const ShapeLanes& foreground, const ShapeLanes& background, int backgroundTotal, int pair) {
    const __m128i constant = _mm_set1_epi16(static_cast<std::int16_t>(backgroundTotal * kKeyScale - pair));
    for (std::size_t v = 0; v < kVectors; ++v) {
      const __m128i inside = _mm_load_si128(reinterpret_cast<const __m128i*>(foreground.lanes.data() + 8 * v));
      const __m128i outside = _mm_load_si128(reinterpret_cast<const __m128i*>(background.lanes.data() + 8 * v));
      const __m128i places = _mm_load_si128(reinterpret_cast<const __m128i*>(kShapePlaces.lanes.data() + 8 * v));
      const __m128i key = _mm_add_epi16(_mm_sub_epi16(inside, outside), _mm_add_epi16(places, constant));
      lanes[v] = _mm_max_epi16(lanes[v], key);
    }
  }

  int greatest() const {
    __m128i best = _mm_max_epi16(_mm_max_epi16(lanes[0], lanes[1]), lanes[2]);
    best = _mm_max_epi16(best, _mm_shuffle_epi32(best, _MM_SHUFFLE(1, 0, 3, 2)));
    best = _mm_max_epi16(best, _mm_shuffle_epi32(best, _MM_SHUFFLE(2, 3, 0, 1)));
    best = _mm_max_epi16(best, _mm_shufflelo_epi16(best, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<std::int16_t>(_mm_cvtsi128_si32(best));
  }
#else
  int best = std::numeric_limits<int>::min();

  void offer(const ShapeLanes& foreground, const ShapeLanes& background, int backgroundTotal, int pair) {
    for (std::size_t s = 0; s < kSymbols.size(); ++s) {
      best = std::max(
          best, foreground.lanes[s] - background.lanes[s] + backgroundTotal * kKeyScale + kShapePlaces.lanes[s] - pair);
    }
  }

  int greatest() const { return best; }
#endif
};

// The cell for one 8x8 block, given row after row as PC colours. Every
// shape in every pair of two different colours of the block; the
// one with the most pixels right wins. Only the four most frequent colours
// of a block compete: a cell shows two
// of them at most, a block of five colours or more cannot be shown right
// anyway, and the rarest colours are the least likely to win.
template <typename Count>
[[gnu::always_inline]] inline TerminalCell CellForBlockCounting(const std::array<std::uint8_t, 64>& block) {
  const std::array<Shape, 16> masks = ColourMasks(block);
  struct Colour {
    int number;
    Shape mask;
    int total;
  };
  std::array<Colour, 16> present;
  std::size_t colours = 0;
  for (int colour = 0; colour < 16; ++colour) {
    // Written whether present or not, so that no branch guesses.
    const Shape mask = masks[static_cast<std::size_t>(colour)];
    present[colours] = {colour, mask, Count::of(mask)};
    colours += mask != 0 ? 1 : 0;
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
  std::array<ShapeLanes, kCompeting> inside;
  for (std::size_t i = 0; i < colours; ++i) inside[i] = InsideCounts<Count>(present[i].mask);
  BestKey best;
  for (std::size_t f = 0; f < colours; ++f) {
    for (std::size_t b = 0; b < colours; ++b) {
      if (b != f) best.offer(inside[f], inside[b], present[b].total, static_cast<int>(f * 4 + b));
    }
  }
  const int order = kKeyScale - 1 - best.greatest() % kKeyScale;
  const auto& symbol = kSymbols[static_cast<std::size_t>(order / 16)];
  return {symbol.glyph, static_cast<std::uint8_t>(present[static_cast<std::size_t>(order / 4 % 4)].number),
          static_cast<std::uint8_t>(present[static_cast<std::size_t>(order % 4)].number)};
}

TerminalCell CellForBlockShiftingAndAdding(const std::array<std::uint8_t, 64>& block) {
  return CellForBlockCounting<ShiftAndAddCount>(block);
}

#if defined(MAP2DMF_POPCNT_KNOWN)
[[gnu::target("popcnt")]] TerminalCell CellForBlockByInstruction(const std::array<std::uint8_t, 64>& block) {
  return CellForBlockCounting<InstructionCount>(block);
}
#endif

using CellMaker = TerminalCell (*)(const std::array<std::uint8_t, 64>&);

CellMaker FastestCellMaker() {
#if defined(MAP2DMF_POPCNT_KNOWN)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("popcnt")) return CellForBlockByInstruction;
#endif
  return CellForBlockShiftingAndAdding;
}

const CellMaker CellForBlock = FastestCellMaker();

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
