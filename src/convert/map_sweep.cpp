#include "convert/map_sweep.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "convert/dmf_tile_output.h"
#include "output/dmf_writer.h"
#include "output/write_behind.h"
#include "tiling/pen_forecast.h"
#include "tiling/point_records.h"
#include "tiling/tile_sweep.h"

namespace map2dmf {

namespace {

// Buffers written or waiting to be, beside the one each tile fills (2 MiB):
// enough to ride out a slow write, few enough to keep memory small; they
// change hands in batches of half of them.
constexpr std::size_t kBuffersInFlight = 32;
constexpr std::size_t kBuffersInBatch = kBuffersInFlight / 2;

// How many point records the map's points area holds.
std::int64_t PointRecordsOf(const SourceHeader& header) {
  if (!PointsAreaHoldsRecords(header)) return 0;
  return (std::int64_t{PointsEndPosition(header)} - kFirstPointPosition) / kPointRecordSize + 1;
}

}  // namespace

MapSweep::MapSweep(FileSystem& files, Clock& clock, std::string entry, std::int64_t writesBehindFrom)
    : staging_(files),
      clock_(clock),
      writesBehindFrom_(writesBehindFrom),
      entry_(std::move(entry)),
      reader_(staging_) {}

MapSweep::~MapSweep() = default;

void MapSweep::open() {
  selection_.emplace(entry_);
  reader_.Open(selection_->fileName());
  header_ = reader_.ReadHeader();
  TileGrid::Walk(header_, selection_->baseName(), [this](const Tile& tile) { tiles_.push_back(tile); });
  passesPenOn_ = !PointsAreaHoldsRecords(header_);
  needsPen_ = PenCarryMatters(reader_, header_);
}

void MapSweep::convert(PenCarry mapPen, StopToken stop) {
  ProcessingLog log(staging_, clock_);
  log.create(*selection_);
  // Created in walk order, each with its header block, as one tile after
  // another would create them.
  // Before the writers, so that it outlives them.
  std::optional<WriteBehind> writeBehind;
  if (PointRecordsOf(header_) >= writesBehindFrom_) {
    writeBehind.emplace(DmfWriter::kBufferSize, tiles_.size() + kBuffersInFlight, kBuffersInBatch);
  }
  std::vector<std::unique_ptr<DmfWriter>> writers;
  writers.reserve(tiles_.size());
  for (const Tile& tile : tiles_) {
    writers.push_back(std::make_unique<DmfWriter>(staging_, writeBehind ? &*writeBehind : nullptr));
    writers.back()->create(tile.fileName);
    writers.back()->writeHeader(DmfHeaderOf(tile));
  }
  const std::vector<PenCarry> startPens = needsPen_ ? PenForecast(reader_, header_, tiles_, stop).startPens(mapPen)
                                                    : std::vector<PenCarry>(tiles_.size(), mapPen);
  std::vector<TileSweep<DmfWriter>::Part> parts;
  parts.reserve(tiles_.size());
  for (std::size_t i = 0; i < tiles_.size(); ++i) parts.push_back({&tiles_[i], writers[i].get(), startPens[i]});
  TileSweep<DmfWriter> sweep(header_, parts);
  sweep.run(reader_, stop);

  counts_.clear();
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    writers[i]->close();
    counts_.push_back({sweep.pointsWritten(i), sweep.labelsWritten(i)});
    log.writeTile(TileLogLineOf(tiles_[i], counts_.back().pointsWritten, counts_.back().labelsWritten));
  }
  endPen_ = passesPenOn_ ? mapPen : sweep.endPen(tiles_.size() - 1);
  const MapCoverage& counted = sweep.coverage();
  coverage_ = MapCoverage::OfGrid(header_, tiles_);
  coverage_.points = counted.points;
  coverage_.pointsInTiles = counted.pointsInTiles;
  coverage_.countedLabels = counted.countedLabels;
  coverage_.countedLabelsInTiles = counted.countedLabelsInTiles;
  coverage_.shortLabels = counted.shortLabels;
  coverage_.shortLabelsInTiles = counted.shortLabelsInTiles;
  reader_.Close();
  log.close();
}

void MapSweep::report(MapObserver& observer) const {
  observer.mapOpened(header_, MapSummary::From(header_), static_cast<int>(tiles_.size()));
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    observer.tileFinished(tiles_[i], counts_[i].pointsWritten, counts_[i].labelsWritten);
  }
  observer.mapFinished();
}

}  // namespace map2dmf
