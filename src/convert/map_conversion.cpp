#include "convert/map_conversion.h"

#include "convert/dmf_tile_output.h"
#include "output/dmf_writer.h"
#include "output/processing_log.h"
#include "screens/map_summary_screen.h"
#include "screens/tile_preview.h"
#include "source/selection.h"
#include "source/source_map_reader.h"
#include "tiling/label_pass.h"

namespace map2dmf {
namespace {

constexpr int kTileRows = 43;

struct TileCounts {
  std::int32_t pointsWritten = 0;
  std::int32_t labelsWritten = 0;
};

// Everything of one tile, from its file's creation to the key after its
// status line; the file is closed before the log hears of it.
TileCounts ConvertTile(const Tile& tile, const SourceHeader& header, SourceMapReader& reader, ConsoleServices& console,
                       FileSystem& fileSystem, PenCarry& pen) {
  DmfWriter writer(fileSystem);
  writer.create(tile.fileName);
  writer.writeHeader(DmfHeaderOf(tile));
  DmfTileOutput output(writer);
  TilePreview preview(console);
  preview.begin();
  VectorPass vectors(tile, reader, output, console, pen);
  vectors.run(header);
  LabelPass labels(tile, reader, output, console);
  labels.run(header);
  preview.showStatus(tile);
  preview.waitForKey();
  writer.close();
  return {vectors.pointsWritten(), labels.labelsWritten()};
}

}  // namespace

void ConvertMap(const std::string& entry, ConsoleServices& console, FileSystem& fileSystem, Clock& clock, PenCarry& pen,
                MapObserver* observer) {
  console.writeText("", true);  // the picker's screen is still up
  const Selection selection(entry);

  SourceMapReader reader(fileSystem);
  reader.Open(selection.fileName());
  const SourceHeader header = reader.ReadHeader();
  const MapSummary summary = MapSummary::From(header);
  if (observer) observer->mapOpened(header, summary, TileGrid::TileCount(header));
  MapSummaryScreen summaryScreen(console);
  summaryScreen.show(summary);
  summaryScreen.waitForKey();

  ProcessingLog log(fileSystem, clock);
  log.create(selection);
  console.setTextSize(kTileRows);
  TileGrid::Walk(header, selection.baseName(), [&](const Tile& tile) {
    const TileCounts counts = ConvertTile(tile, header, reader, console, fileSystem, pen);
    log.writeTile(TileLogLineOf(tile, counts.pointsWritten, counts.labelsWritten));
    if (observer) observer->tileFinished(tile, counts.pointsWritten, counts.labelsWritten);
  });

  reader.Close();
  log.close();
  if (observer) observer->mapFinished();
}

}  // namespace map2dmf
