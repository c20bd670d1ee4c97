#include "pictures/overview_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "common/grid_units.h"
#include "console/pc_font.h"
#include "pictures/coverage_text.h"
#include "platform/dos_names.h"
#include "source/map_summary.h"
#include "tiling/label_sweep.h"
#include "tiling/pen_carry.h"
#include "tiling/tile_grid.h"
#include "tiling/tile_lookup.h"

namespace map2dmf {
namespace {

constexpr auto kUnitsPerDegree = static_cast<double>(kMapUnitsPerDegree);
// The least span shown, so that a map of one point still gets a scale.
constexpr std::int64_t kLeastSpan = 3600;
constexpr double kMarginShare = 0.04;
// Near the poles a degree of longitude would shrink to nothing.
constexpr double kLargestMiddleLatitude = 80.0;

std::vector<Rgb> OverviewPalette() {
  std::vector<Rgb> palette(kPcPalette.begin(), kPcPalette.end());
  // Dimmed: three eighths of the colour over a dark grey, so that even the
  // dark colours still show on black.
  for (const Rgb& colour : kPcPalette) {
    const auto dim = [](std::uint8_t level) { return static_cast<std::uint8_t>(level * 3 / 8 + 0x20); };
    palette.push_back({dim(colour.red), dim(colour.green), dim(colour.blue)});
  }
  palette.push_back({0xFF, 0x8C, 0x00});  // the grid
  palette.push_back({0x30, 0x30, 0x48});  // the graticule
  palette.push_back({0x90, 0x90, 0xA8});  // its degrees
  return palette;
}

// Index 0, the dimmed colours and the grid are not bright, so a dimmed line may cover them.
bool IsBright(std::uint8_t index) { return index >= 1 && index <= 15; }

// Liang and Barsky's clipping of the segment to [0, right] x [0, bottom];
// false when nothing of it lies inside.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double right, double bottom) {
  // enter and leave are the fractions of the segment where the inside part begins and ends. With
  // right 10, x from -5 to 15 gives enter 0.25 at the left edge and leave 0.75 at the right one,
  // so x runs from 0 to 10.
  double enter = 0;
  double leave = 1;
  const double dx = x1 - x0;
  const double dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0, right - x0, y0, bottom - y0};
  for (int edge = 0; edge < 4; ++edge) {
    // Parallel to this edge: there is no crossing to divide for, the segment is wholly on one
    // side. A dot, with both differences 0, takes this branch for all four edges.
    if (p[edge] == 0) {
      if (q[edge] < 0) return false;
      continue;
    }
    const double t = q[edge] / p[edge];
    if (p[edge] < 0) {
      enter = std::max(enter, t);
    } else {
      leave = std::min(leave, t);
    }
    if (enter > leave) return false;
  }
  // The start is copied because x0 and y0 are overwritten before the far end is worked out from
  // them.
  const double startX = x0;
  const double startY = y0;
  x0 = startX + enter * dx;
  y0 = startY + enter * dy;
  x1 = startX + leave * dx;
  y1 = startY + leave * dy;
  return true;
}

// The clamp catches a clipped end that rounding has put just outside, which floor would turn into
// -1 or size.
int PixelOf(double coordinate, int size) {
  return static_cast<int>(std::clamp(std::floor(coordinate), 0.0, static_cast<double>(size - 1)));
}

// Draws what the coverage read meets, as it meets it.
// Whether a position lies in some tile of a set of grids, by the passes'
// own tests for points and for labels.
class GridSet {
 public:
  explicit GridSet(const std::vector<OverviewGrid>& grids) {
    for (const OverviewGrid& grid : grids) {
      if (grid.tiles.empty()) continue;
      UnitBox box;
      for (const Tile& tile : grid.tiles) {
        box.add(tile.left, tile.top);
        box.add(tile.right, tile.bottom);
      }
      parts_.push_back({box, TileLookup(grid.tiles), LabelTiles(grid.tiles)});
    }
  }
  bool holdsPoint(std::int32_t x, std::int32_t y) const {
    return std::any_of(parts_.begin(), parts_.end(),
                       [&](const Part& part) { return part.near(x, y) && part.points.holding(x, y) != 0; });
  }
  bool holdsLabel(std::int32_t x, std::int32_t y) const {
    return std::any_of(parts_.begin(), parts_.end(),
                       [&](const Part& part) { return part.labels.offer(x, y, [](std::size_t, float, float) {}); });
  }

 private:
  // A grid's tiles, and the box around them that passes over most
  // positions on its integers first.
  struct Part {
    // With a margin: the labels' test is made in float degrees.
    bool near(std::int32_t x, std::int32_t y) const {
      constexpr std::int64_t kMargin = 360;
      return x >= box.west - kMargin && x <= box.east + kMargin && y >= box.north - kMargin && y <= box.south + kMargin;
    }
    UnitBox box;
    TileLookup points;
    LabelTiles labels;
  };
  std::vector<Part> parts_;
};

class OverviewPainter : public CoverageVisitor {
 public:
  // With grids, what lies in their tiles is bright, whatever the map's own
  // grid takes. The reader's position at the first label tells where the
  // labels begin, for their text.
  OverviewPainter(IndexedImage& image, const OverviewLayout& layout, const SourceMapReader& reader,
                  const GridSet* grids)
      : image_(image), layout_(layout), reader_(reader), grids_(grids) {}

  const std::array<bool, 16>& present() const { return present_; }
  bool dimmedPresent() const { return dimmedPresent_; }
  std::int64_t firstLabelPosition() const { return firstLabelPosition_; }
  // With grids, the points and labels that lie in their tiles.
  std::int64_t pointsInGrids() const { return pointsInGrids_; }
  std::int64_t labelsInGrids() const { return labelsInGrids_; }

  // A polyline of colour 0 is drawn as a tile draws one started in it,
  // whether or not its start lies in a tile: black would not show.
  void polylineStart(const PointRecord& first, bool firstInTiles, const PointRecord& second, bool secondInTiles,
                     std::int16_t colour) override {
    if (grids_) {
      firstInTiles = grids_->holdsPoint(first.x, first.y);
      // The second point is counted as a further one below.
      pointsInGrids_ += firstInTiles ? 1 : 0;
    }
    colour_ = static_cast<std::uint8_t>(colour == 0 ? kBlackReplacement : colour);
    hasPrevious_ = true;
    previous_ = first;
    previousInTiles_ = firstInTiles;
    polylinePoint(second, secondInTiles);
  }

  void polylinePoint(const PointRecord& point, bool inTiles) override {
    if (grids_) {
      inTiles = grids_->holdsPoint(point.x, point.y);
      pointsInGrids_ += inTiles ? 1 : 0;
    }
    if (hasPrevious_) {
      segment(previous_, point, previousInTiles_ && inTiles);
    } else {
      // Points carried in from before the first polyline: dots.
      segment(point, point, inTiles);
    }
    hasPrevious_ = true;
    previous_ = point;
    previousInTiles_ = inTiles;
  }

  void label(std::int32_t x, std::int32_t y, bool counted, bool inTiles) override {
    if (firstLabelPosition_ < 0) firstLabelPosition_ = std::int64_t{reader_.CurrentPosition()} - kLabelRecordSize;
    if (grids_) {
      inTiles = grids_->holdsLabel(x, y);
      labelsInGrids_ += inTiles ? 1 : 0;
    }
    const std::uint8_t colour = counted ? 15 : 5;
    note(colour, inTiles);
    const int px = layout_.pixelX(x);
    const int py = layout_.pixelY(y);
    // A small cross, within the map's part of the picture.
    const int marks[5][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& mark : marks) {
      const int markY = py + mark[1];
      if (markY < 0 || markY >= OverviewPicture::kMapHeight) continue;
      image_.paintPixel(px + mark[0], markY, painter(colour, inTiles));
    }
  }

  // The grid's lines, drawn before the map.
  void gridLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    draw(x0, y0, x1, y1, [](std::uint8_t& pixel) { pixel = OverviewPicture::kGrid; });
  }

 private:
  // Bright paint replaces what is there; dimmed paint gives way to a bright pixel, so a crossing
  // looks the same whichever line comes first. Colour 4 dimmed is stored as 20.
  struct Paint {
    std::uint8_t colour;
    bool bright;
    void operator()(std::uint8_t& pixel) const {
      if (bright) {
        pixel = colour;
      } else if (!IsBright(pixel)) {
        pixel = static_cast<std::uint8_t>(OverviewPicture::kDimmed + colour);
      }
    }
  };
  static Paint painter(std::uint8_t colour, bool bright) { return {colour, bright}; }

  void note(std::uint8_t colour, bool bright) {
    if (colour < present_.size()) present_[colour] = true;
    dimmedPresent_ = dimmedPresent_ || !bright;
  }

  // A polyline of the hidden colour is dimmed wherever it lies: the key
  // tells of the dimmed part only for what lies in no tile.
  void segment(const PointRecord& from, const PointRecord& to, bool inTiles) {
    note(colour_, inTiles);
    draw(from.x, from.y, to.x, to.y, painter(colour_, inTiles && colour_ != kHiddenColour));
  }

  // Clips in floating point before going to whole pixels, since drawLine walks each step even off
  // the picture. The clip height is the map's part, which keeps lines out of the legend.
  template <typename PaintPixel>
  void draw(std::int64_t fromX, std::int64_t fromY, std::int64_t toX, std::int64_t toY, PaintPixel paint) {
    double x0 = layout_.toX(fromX);
    double y0 = layout_.toY(fromY);
    double x1 = layout_.toX(toX);
    double y1 = layout_.toY(toY);
    const int width = image_.width();
    constexpr int height = OverviewPicture::kMapHeight;
    // Pixel i covers [i, i + 1): the clip keeps the line just inside.
    const double right = std::nextafter(static_cast<double>(width), 0.0);
    const double bottom = std::nextafter(static_cast<double>(height), 0.0);
    if (!ClipSegment(x0, y0, x1, y1, right, bottom)) return;
    image_.drawLine(PixelOf(x0, width), PixelOf(y0, height), PixelOf(x1, width), PixelOf(y1, height), paint);
  }

  IndexedImage& image_;
  const OverviewLayout& layout_;
  const SourceMapReader& reader_;
  const GridSet* grids_;
  std::array<bool, 16> present_{};
  bool dimmedPresent_ = false;
  std::int64_t firstLabelPosition_ = -1;
  std::int64_t pointsInGrids_ = 0;
  std::int64_t labelsInGrids_ = 0;
  std::uint8_t colour_ = kBlackReplacement;
  bool hasPrevious_ = false;
  PointRecord previous_;
  bool previousInTiles_ = false;
};

// Tiles with crossed edges are passed over alike in the box shown, the grid and the names.
bool IsDrawable(const Tile& tile) { return tile.left <= tile.right && tile.top <= tile.bottom; }

// A tile's corners, kept on the earth: near the poles a tile reaches far
// past 360 degrees east, and would shrink the map to nothing.
void AddTile(UnitBox& shown, const Tile& tile) {
  const auto onEarthX = [](std::int64_t x) { return std::clamp<std::int64_t>(x, 0, kMapUnitsAt360); };
  const auto onEarthY = [](std::int64_t y) { return std::clamp<std::int64_t>(y, 0, kMapUnitsAt180); };
  shown.add(onEarthX(tile.left), onEarthY(tile.top));
  shown.add(onEarthX(tile.right), onEarthY(tile.bottom));
}

// The tile's file name without ".dmf", as the directory shows it.
std::string TileStem(const Tile& tile) {
  // Counts on a dot and three letters at the end: BAYAA.DMF gives BAYAA.
  const std::string name = UpperCase(tile.fileName);
  return name.substr(0, name.size() - 4);
}

void DrawTileName(IndexedImage& image, const OverviewLayout& layout, const Tile& tile) {
  const int left = layout.pixelX(tile.left);
  const int top = layout.pixelY(tile.top);
  const int width = layout.pixelX(tile.right) - left;
  const int height = layout.pixelY(tile.bottom) - top;
  constexpr int kInset = 3;
  // With 8-pixel glyphs a name needs 14 pixels of height; five letters need 46 of width, two
  // letters 22.
  if (height < PcFont::kGlyphSize + 2 * kInset) return;
  std::string name = TileStem(tile);
  // Where the whole name does not fit, its band and column letters.
  if (static_cast<int>(name.size()) * PcFont::kGlyphSize + 2 * kInset > width) name = name.substr(name.size() - 2);
  if (static_cast<int>(name.size()) * PcFont::kGlyphSize + 2 * kInset > width) return;
  // A name that would reach into the legend strip is left out, as the legend's fill would cut it.
  if (top + kInset + PcFont::kGlyphSize > OverviewPicture::kMapHeight) return;
  image.drawText(left + kInset, top + kInset, name, OverviewPicture::kTileName);
}

// The header's text field up to its trailing blanks and zero bytes.
std::string TrimmedText(const std::uint8_t* bytes, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(bytes), size);
  // The length 2 is given explicitly because the zero byte would otherwise end the set after the
  // blank.
  const std::size_t end = text.find_last_not_of(std::string_view(" \0", 2));
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Degrees for the graticule: at most two decimals, no exponent.
std::string GraticuleDegrees(double degrees, char positive, char negative) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", std::fabs(degrees));
  std::string number = text;
  number.erase(number.find_last_not_of('0') + 1);
  if (number.back() == '.') number.pop_back();
  if (number == "0") return number;
  return number + " " + (degrees < 0 ? negative : positive);
}

// The graticule's step in MapUnits: the least of the steps that leaves at
// most eight lines across the wider side shown. Every step divides 90 and
// 180 degrees, so that its lines fall on round degrees.
std::int64_t GraticuleStep(double span) {
  constexpr std::array<double, 11> kSteps{0.1, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 45, 90};
  for (const double step : kSteps) {
    const auto units = static_cast<std::int64_t>(std::llround(step * kUnitsPerDegree));
    if (span / static_cast<double>(units) <= 8) return units;
  }
  return static_cast<std::int64_t>(std::llround(kSteps.back() * kUnitsPerDegree));
}

// The larger side the picture shows, in MapUnits.
double ShownSpan(const OverviewLayout& layout) {
  return std::max({layout.unitX(OverviewPicture::kWidth) - layout.unitX(0),
                   layout.unitY(OverviewPicture::kMapHeight) - layout.unitY(0), 0.0});
}

// The multiples of step from low to high; none where there would be more
// than a picture can show.
template <typename Visit>
void EachMultiple(double low, double high, std::int64_t step, Visit visit) {
  if ((high - low) / static_cast<double>(step) > 64) return;
  const auto first = static_cast<std::int64_t>(std::ceil(low / static_cast<double>(step)));
  for (std::int64_t k = first; static_cast<double>(k * step) <= high; ++k) visit(k * step);
}

void DrawGraticuleLines(IndexedImage& image, const OverviewLayout& layout, std::int64_t step) {
  constexpr int height = OverviewPicture::kMapHeight;
  const int width = image.width();
  const auto line = [](std::uint8_t& pixel) { pixel = OverviewPicture::kGraticule; };
  EachMultiple(layout.unitX(0), layout.unitX(width), step, [&](std::int64_t x) {
    const int px = layout.pixelX(x);
    image.drawLine(px, 0, px, height - 1, line);
  });
  EachMultiple(layout.unitY(0), layout.unitY(height), step, [&](std::int64_t y) {
    const int py = layout.pixelY(y);
    image.drawLine(0, py, width - 1, py, line);
  });
}

// The degrees at the picture's top edge and its left edge, over the map.
void DrawGraticuleDegrees(IndexedImage& image, const OverviewLayout& layout, std::int64_t step) {
  constexpr int height = OverviewPicture::kMapHeight;
  const int width = image.width();
  EachMultiple(layout.unitX(0), layout.unitX(width), step, [&](std::int64_t x) {
    const std::string text = GraticuleDegrees(180.0 - static_cast<double>(x) / kUnitsPerDegree, 'W', 'E');
    const int px = layout.pixelX(x) + 2;
    if (px + static_cast<int>(text.size()) * PcFont::kGlyphSize < width) {
      image.drawText(px, 2, text, OverviewPicture::kGraticuleText);
    }
  });
  EachMultiple(layout.unitY(0), layout.unitY(height), step, [&](std::int64_t y) {
    const std::string text = GraticuleDegrees(90.0 - static_cast<double>(y) / kUnitsPerDegree, 'N', 'S');
    const int py = layout.pixelY(y) - PcFont::kGlyphSize - 1;
    if (py > PcFont::kGlyphSize + 2 && py + PcFont::kGlyphSize < height) {
      image.drawText(2, py, text, OverviewPicture::kGraticuleText);
    }
  });
}

// A bar of a round length, about a fifth of the picture's width, true to
// scale at the middle latitude, at the bottom left of the map's part.
void DrawScaleBar(IndexedImage& image, const OverviewLayout& layout) {
  // A degree of latitude on a sphere of the earth's mean radius, 6371 km.
  const double kilometresPerUnit = 2 * std::acos(-1.0) * 6371.0 / 360.0 / kUnitsPerDegree;
  const double pixelsPerMetre = layout.pixelsPerUnitY() / kilometresPerUnit / 1000;
  const double wanted = image.width() / 5.0 / pixelsPerMetre;
  std::int64_t metres = 1;
  const auto fits = [wanted](std::int64_t length) { return static_cast<double>(length) <= wanted; };
  while (fits(metres * 10)) metres *= 10;
  if (fits(metres * 5)) {
    metres *= 5;
  } else if (fits(metres * 2)) {
    metres *= 2;
  }
  const int length = static_cast<int>(std::lround(static_cast<double>(metres) * pixelsPerMetre));
  const std::string text = metres >= 1000 ? std::to_string(metres / 1000) + " km" : std::to_string(metres) + " m";
  constexpr int left = 8;
  constexpr int bottom = OverviewPicture::kMapHeight - 6;
  image.fill(left - 2, bottom - 12, length + 4, 15, 0);
  image.fill(left, bottom - 1, length, 2, 15);
  image.fill(left, bottom - 5, 1, 5, 15);
  image.fill(left + length - 1, bottom - 5, 1, 5, 15);
  image.drawText(left + 2, bottom - 12, text, 15);
}

// The text of a label record: up to its first zero byte, less trailing
// blanks.
template <std::size_t N>
std::string LabelText(const std::array<std::uint8_t, N>& bytes) {
  std::string text(bytes.begin(), bytes.end());
  text = text.substr(0, text.find('\0'));
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// The labels' texts beside their crosses, in their colours, each only
// where it overlaps no text drawn before it: the counted labels from
// where the first label lies, then the short ones after them.
class LabelTexts {
 public:
  LabelTexts(IndexedImage& image, const OverviewLayout& layout, std::function<bool(std::int32_t, std::int32_t)> inTiles)
      : image_(image),
        layout_(layout),
        inTiles_(std::move(inTiles)),
        taken_(static_cast<std::size_t>(image.width()) * OverviewPicture::kMapHeight) {}

  void drawAll(SourceMapReader& reader, std::int64_t first, const MapCoverage& coverage, const StopToken& stop) {
    if (first < 1) return;
    std::int64_t position = first;
    for (std::int64_t i = 0; i < coverage.countedLabels; ++i, position += kLabelRecordSize) {
      const LabelRecord record = reader.ReadLabel(static_cast<std::int32_t>(position));
      draw(record.x, record.y, LabelText(record.text), 15);
      if (i % 4096 == 0) stop.throwIfStopped();
    }
    for (std::int64_t i = 0; i < coverage.shortLabels; ++i, position += kLabelRecordSize) {
      const ShortLabelRecord record = reader.ReadShortLabel(static_cast<std::int32_t>(position));
      draw(record.x, record.y, LabelText(record.name), 5);
      if (i % 4096 == 0) stop.throwIfStopped();
    }
  }

 private:
  void draw(std::int32_t x, std::int32_t y, const std::string& text, std::uint8_t colour) {
    if (text.empty()) return;
    const int left = layout_.pixelX(x) + 3;
    const int top = layout_.pixelY(y) - PcFont::kGlyphSize / 2;
    const int right = left + static_cast<int>(text.size()) * PcFont::kGlyphSize;
    const int bottom = top + PcFont::kGlyphSize;
    if (left < 0 || top < 0 || right > image_.width() || bottom > OverviewPicture::kMapHeight) return;
    for (int py = top; py < bottom; ++py) {
      for (int px = left; px < right; ++px) {
        if (taken_[index(px, py)]) return;
      }
    }
    for (int py = std::max(top - 1, 0); py < std::min(bottom + 1, OverviewPicture::kMapHeight); ++py) {
      for (int px = std::max(left - 1, 0); px < std::min(right + 1, image_.width()); ++px) taken_[index(px, py)] = true;
    }
    const bool bright = inTiles_(x, y);
    image_.drawText(left, top, text, bright ? colour : static_cast<std::uint8_t>(OverviewPicture::kDimmed + colour));
  }
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(image_.width()) + static_cast<std::size_t>(x);
  }

  IndexedImage& image_;
  const OverviewLayout& layout_;
  std::function<bool(std::int32_t, std::int32_t)> inTiles_;
  std::vector<bool> taken_;
};

// A swatch of colour in a black frame, at the key's row; the x after it.
int DrawSwatch(IndexedImage& image, int x, int y, std::uint8_t colour) {
  image.fill(x, y, 10, 10, 0);
  image.fill(x + 1, y + 1, 8, 8, colour);
  return x + 12;
}

// The key: a swatch of each colour present with its number, the dimmed
// part, the grid and the labels' mark.
void DrawKey(IndexedImage& image, const std::array<bool, 16>& present, bool dimmed) {
  const int y = OverviewPicture::kMapHeight + 16;
  int x = 4;
  image.drawText(x, y + 1, "key:", OverviewPicture::kLegendText);
  x += 5 * PcFont::kGlyphSize;
  for (std::size_t colour = 1; colour < present.size(); ++colour) {
    if (!present[colour]) continue;
    // The hidden colour is only ever seen dimmed.
    const auto shown = static_cast<std::uint8_t>(colour == kHiddenColour ? OverviewPicture::kDimmed + colour : colour);
    x = DrawSwatch(image, x, y, shown);
    const std::string number = std::to_string(colour);
    image.drawText(x, y + 1, number, OverviewPicture::kLegendText);
    x += static_cast<int>(number.size() + 1) * PcFont::kGlyphSize;
  }
  if (dimmed) {
    x = DrawSwatch(image, x, y, static_cast<std::uint8_t>(OverviewPicture::kDimmed + 15)) + 2;
    image.drawText(x, y + 1, OverviewPicture::kDimmedKey, OverviewPicture::kLegendText);
    x += static_cast<int>(std::string_view(OverviewPicture::kDimmedKey).size() + 1) * PcFont::kGlyphSize;
  }
  x = DrawSwatch(image, x, y, OverviewPicture::kGrid) + 2;
  image.drawText(x, y + 1, OverviewPicture::kGridKey, OverviewPicture::kLegendText);
}

void DrawGridLines(OverviewPainter& painter, const std::vector<Tile>& tiles) {
  for (const Tile& tile : tiles) {
    if (!IsDrawable(tile)) continue;
    painter.gridLine(tile.left, tile.top, tile.right, tile.top);
    painter.gridLine(tile.left, tile.bottom, tile.right, tile.bottom);
    painter.gridLine(tile.left, tile.top, tile.left, tile.bottom);
    painter.gridLine(tile.right, tile.top, tile.right, tile.bottom);
  }
}

// The legend's row of text and the key below it.
void DrawLegend(IndexedImage& image, const std::string& text, const OverviewPainter& painter) {
  image.fill(0, OverviewPicture::kMapHeight, image.width(), OverviewPicture::kLegendHeight,
             OverviewPicture::kLegendBackground);
  image.drawText(4, OverviewPicture::kMapHeight + 4, text, OverviewPicture::kLegendText);
  DrawKey(image, painter.present(), painter.dimmedPresent());
}

// Each grid's name inside its north-west corner on a black ground, over
// the data, unless it would cover a name drawn before it.
void DrawGridNames(IndexedImage& image, const OverviewLayout& layout, const std::vector<OverviewGrid>& grids) {
  struct Box {
    int left, top, right, bottom;
  };
  std::vector<Box> drawn;
  for (const OverviewGrid& grid : grids) {
    if (grid.tiles.empty() || !IsDrawable(grid.tiles.front())) continue;
    const Tile& corner = grid.tiles.front();
    const Box box{layout.pixelX(corner.left) + 2, layout.pixelY(corner.top) + 2,
                  layout.pixelX(corner.left) + 4 + static_cast<int>(grid.name.size()) * PcFont::kGlyphSize,
                  layout.pixelY(corner.top) + 4 + PcFont::kGlyphSize};
    if (box.left < 0 || box.top < 0 || box.bottom > OverviewPicture::kMapHeight) continue;
    const bool covers = std::any_of(drawn.begin(), drawn.end(), [&](const Box& other) {
      return box.left < other.right && other.left < box.right && box.top < other.bottom && other.top < box.bottom;
    });
    if (covers) continue;
    drawn.push_back(box);
    image.fill(box.left, box.top, box.right - box.left, box.bottom - box.top, 0);
    image.drawText(box.left + 1, box.top + 1, grid.name, OverviewPicture::kGrid);
  }
}

// The shown box widened to hold every grid's tiles.
UnitBox WithGrids(UnitBox shown, const std::vector<OverviewGrid>& grids) {
  for (const OverviewGrid& grid : grids) {
    for (const Tile& tile : grid.tiles) {
      if (IsDrawable(tile)) AddTile(shown, tile);
    }
  }
  return shown;
}

}  // namespace

// Widens the box, corrects x for the latitude, then picks one scale for both directions. y grows
// southward, so north is the low end. A map of one point gets 1944 units on each side of it (3600
// times 0.54).
OverviewLayout OverviewLayout::Fit(const UnitBox& shown, int width, int height) {
  double west = static_cast<double>(shown.west);
  double east = static_cast<double>(shown.east);
  double north = static_cast<double>(shown.north);
  double south = static_cast<double>(shown.south);
  const auto widen = [](double& low, double& high) {
    const double span = std::max(high - low, static_cast<double>(kLeastSpan));
    const double middle = (low + high) / 2;
    low = middle - span * (0.5 + kMarginShare);
    high = middle + span * (0.5 + kMarginShare);
  };
  widen(west, east);
  widen(north, south);
  // y counts from the north pole: 1,800,000 units are 50 degrees down, latitude 40 N.
  const double middleLatitude =
      std::clamp(90.0 - (north + south) / 2 / kUnitsPerDegree, -kLargestMiddleLatitude, kLargestMiddleLatitude);
  const double shortening = std::cos(middleLatitude * std::acos(-1.0) / 180.0);
  // The tighter direction sets the scale so that both fit; the offsets below split the room left
  // in the other.
  const double scale = std::min(width / ((east - west) * shortening), height / (south - north));
  OverviewLayout layout;
  layout.west_ = west;
  layout.north_ = north;
  layout.scaleX_ = scale * shortening;
  layout.scaleY_ = scale;
  layout.offsetX_ = (width - (east - west) * layout.scaleX_) / 2;
  layout.offsetY_ = (height - (south - north) * layout.scaleY_) / 2;
  return layout;
}

// Clamped before the cast, as converting a double beyond int's range is undefined; the limit also
// leaves room for the small sums callers make with the result.
int OverviewLayout::pixelX(std::int64_t x) const { return static_cast<int>(std::clamp(std::floor(toX(x)), -1e6, 1e6)); }

int OverviewLayout::pixelY(std::int64_t y) const { return static_cast<int>(std::clamp(std::floor(toY(y)), -1e6, 1e6)); }

UnitBox OverviewPicture::ShownBox(const SourceHeader& header, const MapCoverage& coverage) {
  UnitBox shown = coverage.records;
  for (const Tile& tile : TilesOf(header, "")) {
    if (IsDrawable(tile)) AddTile(shown, tile);
  }
  return shown;
}

// Fits to kMapHeight, not kHeight, so that the legend strip stays free.
OverviewLayout OverviewPicture::LayoutFor(const SourceHeader& header, const MapCoverage& coverage) {
  return OverviewLayout::Fit(ShownBox(header, coverage), kWidth, kMapHeight);
}

// The corners come from the header, the shares from the coverage. Two blanks part the fields, and
// an empty map name adds none.
std::string OverviewPicture::LegendText(const SourceHeader& header, const MapCoverage& coverage) {
  const MapSummary summary = MapSummary::From(header);
  std::string text = TrimmedText(header.mapName.data(), header.mapName.size());
  if (!text.empty()) text += "  ";
  text += "NW " + LatitudeText(summary.northWestLat) + " " + LongitudeText(summary.northWestLon);
  text += "  SE " + LatitudeText(summary.southEastLat) + " " + LongitudeText(summary.southEastLon);
  text += "  in tiles: points " + PercentText(coverage.pointsInTiles, coverage.points) + ", labels " +
          PercentText(coverage.labelsInTiles(), coverage.labels());
  return text;
}

std::string OverviewPicture::FileNameFor(const std::string& baseName) { return UpperCase(baseName) + "-MAP.PNG"; }

IndexedImage OverviewPicture::Draw(SourceMapReader& reader, const SourceHeader& header, const std::string& baseName,
                                   const MapCoverage& coverage, StopToken stop) {
  IndexedImage image(kWidth, kHeight, OverviewPalette());
  const OverviewLayout layout = LayoutFor(header, coverage);
  const std::int64_t step = GraticuleStep(ShownSpan(layout));
  DrawGraticuleLines(image, layout, step);
  OverviewPainter painter(image, layout, reader, nullptr);
  const std::vector<Tile> tiles = TilesOf(header, baseName);
  DrawGridLines(painter, tiles);
  MapCoverage::Measure(reader, header, &painter, stop);
  const LabelTiles labelTiles(tiles);
  LabelTexts texts(image, layout, [&](std::int32_t x, std::int32_t y) {
    return labelTiles.offer(x, y, [](std::size_t, float, float) {});
  });
  texts.drawAll(reader, painter.firstLabelPosition(), coverage, stop);
  for (const Tile& tile : tiles) {
    if (IsDrawable(tile)) DrawTileName(image, layout, tile);
  }
  DrawGraticuleDegrees(image, layout, step);
  DrawScaleBar(image, layout);
  DrawLegend(image, LegendText(header, coverage), painter);
  return image;
}

IndexedImage OverviewPicture::DrawWhole(SourceMapReader& reader, const SourceHeader& header, const std::string& title,
                                        const std::vector<OverviewGrid>& grids, StopToken stop) {
  // The source's own grid may not even be laid (near the poles, past the
  // ends of x): the read takes the first written map's corner instead,
  // and the grids' tiles tell what lies in them.
  SourceHeader readHeader = header;
  for (const OverviewGrid& grid : grids) {
    if (grid.tiles.empty()) continue;
    readHeader.westX = grid.tiles.front().left;
    readHeader.northY = grid.tiles.front().top;
    break;
  }
  IndexedImage image(kWidth, kHeight, OverviewPalette());
  const GridSet gridSet(grids);
  // The first read finds where the records lie; the second draws them.
  const MapCoverage extent = MapCoverage::Measure(reader, readHeader, nullptr, stop);
  const OverviewLayout layout = OverviewLayout::Fit(WithGrids(extent.records, grids), kWidth, kMapHeight);
  const std::int64_t step = GraticuleStep(ShownSpan(layout));
  DrawGraticuleLines(image, layout, step);
  OverviewPainter painter(image, layout, reader, &gridSet);
  for (const OverviewGrid& grid : grids) DrawGridLines(painter, grid.tiles);
  const MapCoverage coverage = MapCoverage::Measure(reader, readHeader, &painter, stop);
  LabelTexts texts(image, layout, [&](std::int32_t x, std::int32_t y) { return gridSet.holdsLabel(x, y); });
  texts.drawAll(reader, painter.firstLabelPosition(), coverage, stop);
  DrawGridNames(image, layout, grids);
  DrawGraticuleDegrees(image, layout, step);
  DrawScaleBar(image, layout);
  std::string legend = title + ": " + CountText(static_cast<std::int64_t>(grids.size()), "map");
  legend += ", in their tiles: points " + PercentText(painter.pointsInGrids(), coverage.points) + ", labels " +
            PercentText(painter.labelsInGrids(), coverage.labels());
  DrawLegend(image, legend, painter);
  return image;
}

}  // namespace map2dmf
