#include "terminal/picture_cells.h"

#include <chafa.h>

#include <algorithm>
#include <initializer_list>
#include <limits>

#include "console/pc_palette.h"

namespace map2dmf {

namespace {

constexpr int kColumns = ScreenModel::kColumns;
constexpr int kWidth = ScreenModel::kWidth;
// How hard libchafa looks for each cell's shape. The picture is flat
// colours and the symbols few, so a light search finds the same shapes.
constexpr float kWorkFactor = 1.0F;
constexpr int kCellPixels = PictureCells::kCellPixels;

// Thin lines are what maps are made of: the light box-drawing lines, and
// the one-eighth blocks for lines along a cell's edge, draw them sharper
// than quadrants do, and every terminal font has them.
constexpr std::initializer_list<gunichar> kLineSymbols{0x2500, 0x2502, 0x253C, 0x2571, 0x2572,
                                                       0x2581, 0x2594, 0x258F, 0x2595};

// Quadrant characters by the quadrants they fill: bit 0 top left, 1 top
// right, 2 bottom left, 3 bottom right.
constexpr std::array<char32_t, 16> kQuadrants{U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C',
                                              U'\u259E', U'\u259B', U'\u2597', U'\u259A', U'\u2590', U'\u259C',
                                              U'\u2584', U'\u2599', U'\u259F', U'\u2588'};

Rgb Unpack(gint packed) {
  return {static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 8),
          static_cast<std::uint8_t>(packed)};
}

int Distance(Rgb a, Rgb b) {
  const int red = a.red - b.red;
  const int green = a.green - b.green;
  const int blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

// The most frequent colour of the cell, skipping one colour if asked.
int MostFrequent(const std::array<int, 16>& counts, int skip = -1) {
  int best = -1;
  for (int colour = 0; colour < 16; ++colour) {
    if (colour == skip || counts[static_cast<std::size_t>(colour)] == 0) continue;
    if (best < 0 || counts[static_cast<std::size_t>(colour)] > counts[static_cast<std::size_t>(best)]) {
      best = colour;
    }
  }
  return best;
}

// For a cell that chafa saw as one plain colour although it holds more:
// every quadrant holding anything but the main colour is drawn in the next
// most frequent one, so that no pixel of a line is lost.
TerminalCell QuadrantsOf(std::span<const std::uint8_t> pixels, int row, int column, const std::array<int, 16>& counts,
                         int mainColour) {
  unsigned filled = 0;
  for (int y = 0; y < kCellPixels; ++y) {
    const std::size_t start = static_cast<std::size_t>((row * kCellPixels + y) * kWidth + column * kCellPixels);
    for (int x = 0; x < kCellPixels; ++x) {
      if (pixels[start + static_cast<std::size_t>(x)] != mainColour) {
        filled |= 1U << ((y >= kCellPixels / 2 ? 2 : 0) + (x >= kCellPixels / 2 ? 1 : 0));
      }
    }
  }
  return {kQuadrants[filled], static_cast<std::uint8_t>(MostFrequent(counts, mainColour)),
          static_cast<std::uint8_t>(mainColour)};
}

}  // namespace

PictureCells::PictureCells()
    : canvases_(static_cast<std::size_t>(kRows + 1), nullptr), cells_(static_cast<std::size_t>(kColumns * kRows)) {}

PictureCells::~PictureCells() {
  for (ChafaCanvas* canvas : canvases_) {
    if (canvas != nullptr) chafa_canvas_unref(canvas);
  }
}

// A canvas of 80 cells by rows, made when first needed.
ChafaCanvas* PictureCells::canvasFor(int rows) {
  ChafaCanvas*& canvas = canvases_[static_cast<std::size_t>(rows)];
  if (canvas != nullptr) return canvas;
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID |
                                                                     CHAFA_SYMBOL_TAG_QUAD | CHAFA_SYMBOL_TAG_HALF));
  for (const gunichar symbol : kLineSymbols) chafa_symbol_map_add_by_range(symbols, symbol, symbol);

  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, kColumns, rows);
  chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa_canvas_config_set_symbol_map(config, symbols);
  // The picture is flat colours already: no dithering, no contrast stretch.
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  chafa_canvas_config_set_work_factor(config, kWorkFactor);
  canvas = chafa_canvas_new(config);
  chafa_canvas_config_unref(config);
  chafa_symbol_map_unref(symbols);
  return canvas;
}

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
  mixed_.clear();
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const auto cell = static_cast<std::size_t>(row * kColumns + column);
      if (which[cell] == 0) continue;
      std::array<int, 16> counts{};
      for (int y = 0; y < kCellPixels; ++y) {
        const std::size_t start = static_cast<std::size_t>((row * kCellPixels + y) * kWidth + column * kCellPixels);
        for (int x = 0; x < kCellPixels; ++x) ++counts[pixels[start + static_cast<std::size_t>(x)] & 15];
      }
      const int mostFrequent = MostFrequent(counts);
      if (counts[static_cast<std::size_t>(mostFrequent)] == kCellPixels * kCellPixels) {
        const auto plain = static_cast<std::uint8_t>(mostFrequent);
        cells_[cell] = {U' ', plain, plain};
      } else {
        mixed_.push_back({cell, counts});
      }
    }
  }
  if (!mixed_.empty()) convertMixed(pixels);
}

// The cells of more than one colour, packed 80 to a row of libchafa's
// canvas in the order met; what is left of the last row stays black.
void PictureCells::convertMixed(std::span<const std::uint8_t> pixels) {
  const int rows = static_cast<int>((mixed_.size() + kColumns - 1) / kColumns);
  const int height = rows * kCellPixels;
  rgb_.assign(static_cast<std::size_t>(kWidth * height * 3), 0);
  for (std::size_t slot = 0; slot < mixed_.size(); ++slot) {
    const auto row = static_cast<int>(mixed_[slot].cell / kColumns);
    const auto column = static_cast<int>(mixed_[slot].cell % kColumns);
    const auto slotRow = static_cast<int>(slot / kColumns);
    const auto slotColumn = static_cast<int>(slot % kColumns);
    for (int y = 0; y < kCellPixels; ++y) {
      const std::size_t from = static_cast<std::size_t>((row * kCellPixels + y) * kWidth + column * kCellPixels);
      const std::size_t to = static_cast<std::size_t>((slotRow * kCellPixels + y) * kWidth + slotColumn * kCellPixels);
      for (std::size_t x = 0; x < kCellPixels; ++x) {
        const Rgb colour = PcColourRgb(pixels[from + x]);
        rgb_[3 * (to + x)] = colour.red;
        rgb_[3 * (to + x) + 1] = colour.green;
        rgb_[3 * (to + x) + 2] = colour.blue;
      }
    }
  }
  ChafaCanvas* canvas = canvasFor(rows);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb_.data(), kWidth, height, kWidth * 3);
  for (std::size_t slot = 0; slot < mixed_.size(); ++slot) {
    cells_[mixed_[slot].cell] = cellAt(canvas, static_cast<int>(slot), pixels, mixed_[slot]);
  }
}

TerminalCell PictureCells::cellAt(ChafaCanvas* canvas, int slot, std::span<const std::uint8_t> pixels,
                                  const Mixed& mixed) const {
  const std::array<int, 16>& counts = mixed.counts;
  const int slotColumn = slot % kColumns;
  const int slotRow = slot / kColumns;
  const char32_t glyph = chafa_canvas_get_char_at(canvas, slotColumn, slotRow);
  if (glyph != U' ' && glyph != U'\u2588') {
    // Of the colours in the cell, the two closest to chafa's blended ones
    // take their places.
    gint foregroundRaw = 0;
    gint backgroundRaw = 0;
    chafa_canvas_get_colors_at(canvas, slotColumn, slotRow, &foregroundRaw, &backgroundRaw);
    const Rgb wantedForeground = Unpack(foregroundRaw);
    const Rgb wantedBackground = Unpack(backgroundRaw);
    int bestDistance = std::numeric_limits<int>::max();
    TerminalCell best{glyph, 0, 0};
    for (int foreground = 0; foreground < 16; ++foreground) {
      if (counts[static_cast<std::size_t>(foreground)] == 0) continue;
      for (int background = 0; background < 16; ++background) {
        if (background == foreground || counts[static_cast<std::size_t>(background)] == 0) continue;
        const int distance =
            Distance(wantedForeground, PcColourRgb(foreground)) + Distance(wantedBackground, PcColourRgb(background));
        if (distance < bestDistance) {
          bestDistance = distance;
          best.foreground = static_cast<std::uint8_t>(foreground);
          best.background = static_cast<std::uint8_t>(background);
        }
      }
    }
    return best;
  }
  const auto row = static_cast<int>(mixed.cell / kColumns);
  const auto column = static_cast<int>(mixed.cell % kColumns);
  return QuadrantsOf(pixels, row, column, counts, MostFrequent(counts));
}

}  // namespace map2dmf
