#include "convert/map_conversion.h"

#include "common/failure.h"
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

// The passes' output to the tile's file and the same to a second output,
// where an observer asks for one.
class CopiedTileOutput final : public TileOutput {
 public:
  CopiedTileOutput(TileOutput& file, TileOutput* copy) : file_(file), copy_(copy) {}
  // The tile's file alone when there is no copy to make.
  TileOutput& target() { return copy_ ? *this : file_; }

  void beginVector(std::int16_t colour, std::int16_t vectorNumber) override {
    file_.beginVector(colour, vectorNumber);
    if (copy_) copy_->beginVector(colour, vectorNumber);
  }
  void writePoint(std::int16_t px, std::int16_t py) override {
    file_.writePoint(px, py);
    if (copy_) copy_->writePoint(px, py);
  }
  void endVectors() override {
    file_.endVectors();
    if (copy_) copy_->endVectors();
  }
  void writeLabel(float latitude, float longitude, float value, const std::array<std::uint8_t, 32>& text) override {
    file_.writeLabel(latitude, longitude, value, text);
    if (copy_) copy_->writeLabel(latitude, longitude, value, text);
  }
  void writeShortLabel(float latitude, float longitude, const std::array<std::uint8_t, 11>& name) override {
    file_.writeShortLabel(latitude, longitude, name);
    if (copy_) copy_->writeShortLabel(latitude, longitude, name);
  }

 private:
  TileOutput& file_;
  TileOutput* copy_;
};

// Everything of one tile, from its file's creation to the key after its
// status line; the file is closed before the log hears of it.
TileCounts ConvertTile(const Tile& tile, const SourceHeader& header, SourceMapReader& reader, ConsoleServices& console,
                       FileSystem& fileSystem, PenCarry& pen, MapObserver* observer) {
  DmfWriter writer(fileSystem);
  writer.create(tile.fileName);
  writer.writeHeader(DmfHeaderOf(tile));
  DmfTileOutput fileOutput(writer);
  CopiedTileOutput copied(fileOutput, observer ? observer->tileStarted(tile) : nullptr);
  TileOutput& output = copied.target();
  TilePreview preview(console);
  preview.begin();
  VectorPass vectors(tile, reader, output, console, pen);
  LabelPass labels(tile, reader, output, console);
  try {
    vectors.run(header);
    labels.run(header);
  } catch (const Failure&) {
    // The lines before the failure are written out first, so that a disk
    // that fills before them is what is reported: the file ends there, in
    // front of the failure that stopped the passes.
    writer.close();
    throw;
  }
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
  if (observer) observer->summaryShown(summaryScreen, reader, header, selection);
  summaryScreen.waitForKey();

  ProcessingLog log(fileSystem, clock);
  log.create(selection);
  console.setTextSize(kTileRows);
  TileGrid::Walk(header, selection.baseName(), [&](const Tile& tile) {
    const TileCounts counts = ConvertTile(tile, header, reader, console, fileSystem, pen, observer);
    log.writeTile(TileLogLineOf(tile, counts.pointsWritten, counts.labelsWritten));
    if (observer) observer->tileFinished(tile, counts.pointsWritten, counts.labelsWritten);
  });

  reader.Close();
  log.close();
  if (observer) observer->mapFinished();
}

}  // namespace map2dmf
