#include "convert/map_sweep.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <sched.h>
#endif

#include "common/stop_token.h"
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

// A thread started here begins on this thread's core, and the scheduler
// takes longer to move it than a sweep lasts: the two would share one core.
// So the new one keeps off it. Elsewhere the scheduler's choice stands.
int CoreInUse() {
#if defined(__linux__)
  return sched_getcpu();
#else
  return -1;
#endif
}

void KeepOffCore([[maybe_unused]] int core) {
#if defined(__linux__)
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (core < 0 || sched_getaffinity(0, sizeof cores, &cores) != 0 || CPU_COUNT(&cores) < 2) return;
  CPU_CLR(static_cast<std::size_t>(core), &cores);
  sched_setaffinity(0, sizeof cores, &cores);
#endif
}

// Whether the failure is a stop: one sweep's own failure stops the other.
bool IsStop(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Interrupted&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

MapSweep::MapSweep(FileSystem& files, Clock& clock, std::string entry, std::int64_t writesBehindFrom,
                   std::int64_t sweepsInTwoFrom)
    : staging_(files),
      clock_(clock),
      writesBehindFrom_(writesBehindFrom),
      sweepsInTwoFrom_(sweepsInTwoFrom),
      entry_(std::move(entry)),
      reader_(staging_) {}

MapSweep::~MapSweep() = default;

void MapSweep::open() {
  selection_.emplace(entry_);
  reader_.Open(selection_->fileName());
  header_ = reader_.ReadHeader();
  // Tiles are appended, so open is meant to run once per object.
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
  std::vector<DmfWriter*> outputs;
  outputs.reserve(writers.size());
  for (const auto& writer : writers) outputs.push_back(writer.get());
  const bool inTwo = !writeBehind && tiles_.size() > 1 && PointRecordsOf(header_) >= sweepsInTwoFrom_ &&
                     std::thread::hardware_concurrency() > 1;
  Swept swept = inTwo ? sweepInTwo(outputs, startPens, stop) : sweepTiles(outputs, startPens, reader_, stop);

  counts_ = std::move(swept.counts);
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    writers[i]->close();
    log.writeTile(TileLogLineOf(tiles_[i], counts_[i].pointsWritten, counts_[i].labelsWritten));
  }
  endPen_ = passesPenOn_ ? mapPen : swept.lastEndPen;
  const MapCoverage& counted = swept.coverage;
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

MapSweep::Swept MapSweep::sweepTiles(const std::vector<DmfWriter*>& outputs, const std::vector<PenCarry>& startPens,
                                     SourceMapReader& reader, StopToken stop) {
  std::vector<TileSweep<DmfWriter>::Part> parts;
  parts.reserve(tiles_.size());
  for (std::size_t i = 0; i < tiles_.size(); ++i) parts.push_back({&tiles_[i], outputs[i], startPens[i]});
  TileSweep<DmfWriter> sweep(header_, parts);
  sweep.run(reader, stop);
  Swept swept;
  swept.counts.reserve(tiles_.size());
  for (std::size_t i = 0; i < tiles_.size(); ++i)
    swept.counts.push_back({sweep.pointsWritten(i), sweep.labelsWritten(i)});
  swept.lastEndPen = sweep.endPen(tiles_.size() - 1);
  swept.coverage = sweep.coverage();
  return swept;
}

// This thread writes the even tiles in walk order, the other the odd ones:
// neighbours hold much alike, so the halves come out near even. Each sweep
// keeps every tile's pen and counts, written or dropped, so either tells
// them and the coverage.
MapSweep::Swept MapSweep::sweepInTwo(const std::vector<DmfWriter*>& writers, const std::vector<PenCarry>& startPens,
                                     StopToken stop) {
  std::vector<std::unique_ptr<DmfWriter>> dropped;
  std::vector<DmfWriter*> evenHalf;
  std::vector<DmfWriter*> oddHalf;
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    dropped.push_back(std::make_unique<DmfWriter>(DmfWriter::Discarding{}));
    dropped.back()->create(tiles_[i].fileName);
    evenHalf.push_back(i % 2 == 0 ? writers[i] : dropped.back().get());
    oddHalf.push_back(i % 2 == 0 ? dropped.back().get() : writers[i]);
  }
  SourceMapReader otherReader(staging_);
  otherReader.Open(selection_->fileName());
  otherReader.ReadHeader();
  StopSource both(stop);
  std::exception_ptr oddFailure;
  std::thread other;
  try {
    const int here = CoreInUse();
    other = std::thread([&, here] {
      KeepOffCore(here);
      try {
        sweepTiles(oddHalf, startPens, otherReader, both.token());
      } catch (...) {
        oddFailure = std::current_exception();
        both.requestStop();
      }
    });
  } catch (const std::system_error&) {
    // Without a second thread, one sweep writes them all.
    return sweepTiles(writers, startPens, reader_, stop);
  }
  std::optional<Swept> even;
  std::exception_ptr evenFailure;
  try {
    even = sweepTiles(evenHalf, startPens, reader_, both.token());
  } catch (...) {
    evenFailure = std::current_exception();
    both.requestStop();
  }
  other.join();
  otherReader.Close();
  // A sweep's own failure rather than the stop it caused in the other.
  for (const std::exception_ptr& failure : {evenFailure, oddFailure}) {
    if (failure && !IsStop(failure)) std::rethrow_exception(failure);
  }
  for (const std::exception_ptr& failure : {evenFailure, oddFailure}) {
    if (failure) std::rethrow_exception(failure);
  }
  return std::move(*even);
}

// counts_ is indexed alongside tiles_, so convert must have completed first.
void MapSweep::report(MapObserver& observer) const {
  observer.mapOpened(header_, MapSummary::From(header_), static_cast<int>(tiles_.size()));
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    observer.tileFinished(tiles_[i], counts_[i].pointsWritten, counts_[i].labelsWritten);
  }
  observer.mapFinished();
}

}  // namespace map2dmf
