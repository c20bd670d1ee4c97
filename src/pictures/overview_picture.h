#pragma once
// The overview picture of one map: the whole map in its colours on a plain
// equirectangular projection fitted to the picture, a graticule with its
// degrees and a scale bar under it, the tile grid over it in a colour no
// record is drawn in, with each tile's name, the labels with their text,
// what no tile takes dimmed, and a legend: the map's name, its corners,
// the share of its points and labels that lie in the tiles, and a key to
// the colours present. The overview of a source map that was split shows
// every written map's grid and name on the one picture.

#include <cstdint>
#include <string>
#include <vector>

#include "common/stop_token.h"
#include "pictures/indexed_image.h"
#include "source/source_map_reader.h"
#include "source/source_records.h"
#include "tiling/map_coverage.h"

namespace map2dmf {

// Where a MapUnits position falls on the picture: x and y stay linear in
// the map's own units, a unit of x shortened by the cosine of the middle
// latitude so that shapes keep their proportions there.
class OverviewLayout {
 public:
  // The box, with a margin, fitted into width x height pixels and centred.
  static OverviewLayout Fit(const UnitBox& shown, int width, int height);

  double toX(std::int64_t x) const { return offsetX_ + (static_cast<double>(x) - west_) * scaleX_; }
  double toY(std::int64_t y) const { return offsetY_ + (static_cast<double>(y) - north_) * scaleY_; }
  // Back from the picture to MapUnits.
  double unitX(double px) const { return west_ + (px - offsetX_) / scaleX_; }
  double unitY(double py) const { return north_ + (py - offsetY_) / scaleY_; }
  // Pixels per MapUnit of y: true to scale along both axes at the middle
  // latitude.
  double pixelsPerUnitY() const { return scaleY_; }
  // The pixel a position falls in.
  int pixelX(std::int64_t x) const;
  int pixelY(std::int64_t y) const;

 private:
  double west_ = 0;
  double north_ = 0;
  double scaleX_ = 1;
  double scaleY_ = 1;
  double offsetX_ = 0;
  double offsetY_ = 0;
};

// One written map on the overview of the map it was split from: its name
// and its grid's tiles.
struct OverviewGrid {
  std::string name;
  std::vector<Tile> tiles;
};

class OverviewPicture {
 public:
  static constexpr int kWidth = 960;
  static constexpr int kHeight = 720;
  // Two rows: the legend's text, then the key.
  static constexpr int kLegendHeight = 28;
  static constexpr int kMapHeight = kHeight - kLegendHeight;

  // Palette indices beyond the PC's 0-15: each PC colour dimmed, then the
  // grid's lines (orange, far from every PC colour and every dimmed one),
  // the graticule and its degrees. The tile names are PC colour 7, the
  // legend 15 on 1.
  static constexpr std::uint8_t kDimmed = 16;  // + the PC colour
  static constexpr std::uint8_t kGrid = 32;
  static constexpr std::uint8_t kGraticule = 33;
  static constexpr std::uint8_t kGraticuleText = 34;
  static constexpr std::uint8_t kTileName = 7;
  static constexpr std::uint8_t kLegendText = 15;
  static constexpr std::uint8_t kLegendBackground = 1;

  // Reads the map once more (through the reader's window) and draws it;
  // the coverage is the one MapCoverage::Measure gave for the same map.
  // stop ends the read with Interrupted once asked for.
  static IndexedImage Draw(SourceMapReader& reader, const SourceHeader& header, const std::string& baseName,
                           const MapCoverage& coverage, StopToken stop = {});
  // The overview of a source map with the grids of the maps written from
  // it, each with its name: what lies in no grid's tile is dimmed, and the
  // legend gives title, the count of maps and the shares in their tiles.
  // Reads the map twice: for where its records lie, then to draw them.
  static IndexedImage DrawWhole(SourceMapReader& reader, const SourceHeader& header, const std::string& title,
                                const std::vector<OverviewGrid>& grids, StopToken stop = {});
  // The box the picture shows: every record of the map and every tile, as
  // far as the earth goes.
  static UnitBox ShownBox(const SourceHeader& header, const MapCoverage& coverage);
  static OverviewLayout LayoutFor(const SourceHeader& header, const MapCoverage& coverage);
  // The legend's text of one map's picture.
  static std::string LegendText(const SourceHeader& header, const MapCoverage& coverage);
  // The key's words beside the dimmed swatch and the grid's.
  static constexpr const char* kDimmedKey = "in no tile";
  static constexpr const char* kGridKey = "tile grid";
  // The file name: the base name and "-MAP.PNG" (BAY-MAP.PNG).
  static std::string FileNameFor(const std::string& baseName);
};

}  // namespace map2dmf
