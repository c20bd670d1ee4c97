/*
 * Converts one selected map into tile files: it derives the names from the selection, reads the
 * header, shows a summary and waits for a key, then walks the tile grid. Each tile gets its own
 * writer and preview and two passes, vectors before labels, while one reader, one log and the
 * caller's pen state run through the whole map. Nothing is caught here, so a failure in one tile
 * ends the walk and reaches the caller.
 */
#include "control/map_conversion.h"

#include <string_view>

#include "common/failure.h"
#include "common/numbers.h"
#include "output/dmf_writer.h"
#include "output/number_format.h"
#include "output/processing_log.h"
#include "screens/tile_preview.h"
#include "tiling/label_pass.h"

namespace map2dmf {
namespace {

constexpr int kSummaryRows = 25;
constexpr int kTileRows = 43;
constexpr int kBandCount = 5;
constexpr std::int32_t kBandHeight = 36000;

// The name part of a selection: the text before its first ".", without its
// trailing blanks.
std::string NamePart(const std::string& selection) {
  std::string name = selection.substr(0, selection.find('.'));
  // For a name of blanks only, find_last_not_of gives npos, and adding 1 wraps it to 0, so the
  // whole name is erased.
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

template <std::size_t N>
std::string_view TextOf(const std::array<std::uint8_t, N>& field) {
  return {reinterpret_cast<const char*>(field.data()), N};
}

std::string CornerText(float latitude, float longitude) {
  return FormatFree(latitude) + "N " + FormatFree(longitude) + "W";
}

void ShowMapSummary(ConsoleServices& console, const MapSummary& summary) {
  // ScreenModel's setTextSize returns early when the row count is unchanged, so this explicit
  // clear is what empties a screen already at 25 rows.
  console.clearScreen();
  console.setColour(7, 0);
  console.setTextSize(kSummaryRows);
  const auto line = [&console](std::string_view text) { console.writeText(text, true); };
  // The header texts go out whole, trailing blanks and zero bytes included.
  line("");
  line("Map type " + std::string(TextOf(summary.mapType)));
  line("Map version " + std::string(TextOf(summary.mapVersion)));
  line("File name " + std::string(TextOf(summary.fileName)));
  line("Map name " + std::string(TextOf(summary.mapName)));
  line("Map maker " + std::string(TextOf(summary.mapMaker)));
  line("Total numer of points in map " + FormatFree(summary.pointCount));
  line("Number of labels with map " + FormatFree(summary.labelCount));
  line("NW corner " + CornerText(summary.northWestLat, summary.northWestLon));
  line("SE corner " + CornerText(summary.southEastLat, summary.southEastLon));
  line("Map center " + CornerText(summary.centreLat, summary.centreLon) + " ");
  line("Hit any key to continue");
}

// Everything of one tile, from its file's creation to its log line.
struct TileCounts {
  std::int32_t pointsWritten = 0;
  std::int32_t labelsWritten = 0;
};

// The pen is the caller's object, so its state carries over from one tile's vector pass to the
// next.
TileCounts ConvertTile(const Tile& tile, const SourceHeader& header, SourceMapReader& reader,
                       ConsoleServices& console, FileSystem& fileSystem, PenCarry& pen) {
  DmfWriter writer(fileSystem);
  writer.create(tile.fileName);
  writer.writeHeader(tile);
  TilePreview preview(console);
  preview.begin();
  VectorPass vectors(tile, reader, writer, console, pen);
  vectors.run(header);
  LabelPass labels(tile, reader, writer, console);
  labels.run(header);
  preview.showStatus(tile);
  preview.waitForKey();
  writer.close();
  return {vectors.pointsWritten(), labels.labelsWritten()};
}

}  // namespace

// The first three characters are dropped after trimming: "MAPROADS.BIN" gives "ROADS", and a name
// of exactly three gives an empty base name.
std::string BaseNameForSelection(const std::string& selection) {
  const std::string name = NamePart(selection);
  if (name.size() < 3) throw Failure("Illegal function call");
  return name.substr(3);
}

std::string SourceNameForSelection(const std::string& selection) {
  const std::size_t dot = selection.find('.');
  if (dot == std::string::npos) return NamePart(selection);
  std::string extension = selection.substr(dot + 1);
  extension.erase(extension.find_last_not_of(' ') + 1);
  // A blank extension drops the dot as well: "ROADS   .   " becomes "ROADS", while "ROADS   .MAP"
  // becomes "ROADS.MAP".
  if (extension.empty()) return NamePart(selection);
  return NamePart(selection) + "." + extension;
}

int TileCountFor(const SourceHeader& header) {
  // The band edges as the grid forms them, 32-bit wrap-around included.
  int count = 0;
  for (int band = 1; band <= kBandCount; ++band) {
    // The sums are formed in 64 bits and then wrapped, because overflow in signed 32-bit
    // arithmetic is undefined. With northY 100000, band 1 spans 100000 to 136000 and band 5 spans
    // 244000 to 280000.
    const std::int32_t top = Wrap32(std::int64_t{header.northY} + Wrap32(std::int64_t{kBandHeight} * (band - 1)));
    const std::int32_t bottom = Wrap32(std::int64_t{top} + kBandHeight);
    count += ColumnCountForLatitude(YToLatitude(bottom));
  }
  return count;
}

void ConvertMap(const std::string& selection, ConsoleServices& console, FileSystem& fileSystem,
                Clock& clock, PenCarry& pen, MapObserver* observer) {
  console.writeText("", true);  // the picker's screen is still up
  const std::string baseName = BaseNameForSelection(selection);

  SourceMapReader reader(fileSystem);
  reader.Open(SourceNameForSelection(selection));
  const SourceHeader header = reader.ReadHeader();
  const MapSummary summary = MapSummary::From(header);
  if (observer) observer->mapOpened(header, summary, TileCountFor(header));
  ShowMapSummary(console, summary);
  WaitForKey(console);

  ProcessingLog log(fileSystem, clock);
  log.create(baseName, selection);
  // Done only after the key, since a change of row count clears ScreenModel's screen and would
  // take the summary with it.
  console.setTextSize(kTileRows);
  TileGrid::Walk(header, baseName, [&](const Tile& tile) {
    const TileCounts counts = ConvertTile(tile, header, reader, console, fileSystem, pen);
    log.writeTile(tile, counts.pointsWritten, counts.labelsWritten);
    if (observer) observer->tileFinished(tile, counts.pointsWritten, counts.labelsWritten);
  });

  reader.Close();
  log.close();
  if (observer) observer->mapFinished();
}

}  // namespace map2dmf
