#include "pictures/overview_picture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/grid_units.h"
#include "console/pc_font.h"
#include "pictures/coverage_text.h"
#include "platform/dos_names.h"
#include "source/map_summary.h"
#include "tiling/pen_carry.h"
#include "tiling/tile_grid.h"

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
  palette.push_back({0x48, 0x48, 0x90});  // the grid
  return palette;
}

bool IsBright(std::uint8_t index) { return index >= 1 && index <= 15; }

// Liang and Barsky's clipping of the segment to [0, right] x [0, bottom];
// false when nothing of it lies inside.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double right, double bottom) {
  double enter = 0;
  double leave = 1;
  const double dx = x1 - x0;
  const double dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0, right - x0, y0, bottom - y0};
  for (int edge = 0; edge < 4; ++edge) {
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
  const double startX = x0;
  const double startY = y0;
  x0 = startX + enter * dx;
  y0 = startY + enter * dy;
  x1 = startX + leave * dx;
  y1 = startY + leave * dy;
  return true;
}

int PixelOf(double coordinate, int size) {
  return static_cast<int>(std::clamp(std::floor(coordinate), 0.0, static_cast<double>(size - 1)));
}

// Draws what the coverage read meets, as it meets it.
class OverviewPainter : public CoverageVisitor {
 public:
  OverviewPainter(IndexedImage& image, const OverviewLayout& layout) : image_(image), layout_(layout) {}

  // A polyline of colour 0 is drawn as a tile draws one started in it,
  // whether or not its start lies in a tile: black would not show.
  void polylineStart(const PointRecord& first, bool firstInTiles, const PointRecord& second, bool secondInTiles,
                     std::int16_t colour) override {
    colour_ = static_cast<std::uint8_t>(colour == 0 ? kBlackReplacement : colour);
    hasPrevious_ = true;
    previous_ = first;
    previousInTiles_ = firstInTiles;
    polylinePoint(second, secondInTiles);
  }

  void polylinePoint(const PointRecord& point, bool inTiles) override {
    if (hasPrevious_) {
      segment(previous_, point, previousInTiles_ && inTiles && colour_ != kHiddenColour);
    } else {
      // Points carried in from before the first polyline: dots.
      segment(point, point, inTiles);
    }
    hasPrevious_ = true;
    previous_ = point;
    previousInTiles_ = inTiles;
  }

  void label(std::int32_t x, std::int32_t y, bool counted, bool inTiles) override {
    const std::uint8_t colour = counted ? 15 : 5;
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

  void segment(const PointRecord& from, const PointRecord& to, bool bright) {
    draw(from.x, from.y, to.x, to.y, painter(colour_, bright));
  }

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
  std::uint8_t colour_ = kBlackReplacement;
  bool hasPrevious_ = false;
  PointRecord previous_;
  bool previousInTiles_ = false;
};

bool IsDrawable(const Tile& tile) { return tile.left <= tile.right && tile.top <= tile.bottom; }

// The tile's file name without ".dmf", as the directory shows it.
std::string TileStem(const Tile& tile) {
  const std::string name = UpperCase(tile.fileName);
  return name.substr(0, name.size() - 4);
}

void DrawTileName(IndexedImage& image, const OverviewLayout& layout, const Tile& tile) {
  const int left = layout.pixelX(tile.left);
  const int top = layout.pixelY(tile.top);
  const int width = layout.pixelX(tile.right) - left;
  const int height = layout.pixelY(tile.bottom) - top;
  constexpr int kInset = 3;
  if (height < PcFont::kGlyphSize + 2 * kInset) return;
  std::string name = TileStem(tile);
  // Where the whole name does not fit, its band and column letters.
  if (static_cast<int>(name.size()) * PcFont::kGlyphSize + 2 * kInset > width) name = name.substr(name.size() - 2);
  if (static_cast<int>(name.size()) * PcFont::kGlyphSize + 2 * kInset > width) return;
  if (top + kInset + PcFont::kGlyphSize > OverviewPicture::kMapHeight) return;
  image.drawText(left + kInset, top + kInset, name, OverviewPicture::kTileName);
}

// The header's text field up to its trailing blanks and zero bytes.
std::string TrimmedText(const std::uint8_t* bytes, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(bytes), size);
  const std::size_t end = text.find_last_not_of(std::string_view(" \0", 2));
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace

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
  const double middleLatitude =
      std::clamp(90.0 - (north + south) / 2 / kUnitsPerDegree, -kLargestMiddleLatitude, kLargestMiddleLatitude);
  const double shortening = std::cos(middleLatitude * std::acos(-1.0) / 180.0);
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

int OverviewLayout::pixelX(std::int64_t x) const { return static_cast<int>(std::clamp(std::floor(toX(x)), -1e6, 1e6)); }

int OverviewLayout::pixelY(std::int64_t y) const { return static_cast<int>(std::clamp(std::floor(toY(y)), -1e6, 1e6)); }

UnitBox OverviewPicture::ShownBox(const SourceHeader& header, const MapCoverage& coverage) {
  UnitBox shown = coverage.records;
  for (const Tile& tile : TilesOf(header, "")) {
    if (!IsDrawable(tile)) continue;
    shown.add(tile.left, tile.top);
    shown.add(tile.right, tile.bottom);
  }
  return shown;
}

OverviewLayout OverviewPicture::LayoutFor(const SourceHeader& header, const MapCoverage& coverage) {
  return OverviewLayout::Fit(ShownBox(header, coverage), kWidth, kMapHeight);
}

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
  OverviewPainter painter(image, layout);
  const std::vector<Tile> tiles = TilesOf(header, baseName);
  for (const Tile& tile : tiles) {
    if (!IsDrawable(tile)) continue;
    painter.gridLine(tile.left, tile.top, tile.right, tile.top);
    painter.gridLine(tile.left, tile.bottom, tile.right, tile.bottom);
    painter.gridLine(tile.left, tile.top, tile.left, tile.bottom);
    painter.gridLine(tile.right, tile.top, tile.right, tile.bottom);
  }
  MapCoverage::Measure(reader, header, &painter, stop);
  for (const Tile& tile : tiles) {
    if (IsDrawable(tile)) DrawTileName(image, layout, tile);
  }
  image.fill(0, kMapHeight, kWidth, kLegendHeight, kLegendBackground);
  image.drawText(4, kMapHeight + (kLegendHeight - PcFont::kGlyphSize) / 2, LegendText(header, coverage), kLegendText);
  return image;
}

}  // namespace map2dmf
