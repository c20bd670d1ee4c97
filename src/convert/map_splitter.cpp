#include "convert/map_splitter.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "common/failure.h"
#include "common/grid_units.h"
#include "common/numbers.h"
#include "mapbuild/map_builder.h"
#include "mapbuild/map_file_writer.h"
#include "mapbuild/map_records.h"
#include "source/source_map_reader.h"
#include "tiling/label_pass.h"
#include "tiling/map_coverage.h"
#include "tiling/vector_pass.h"

namespace map2dmf {
namespace {

constexpr std::int32_t kBandsPerRow = 5;
constexpr std::int32_t kRowUnits = kBandsPerRow * kMapUnitsPerDegree;
constexpr std::int32_t kStretches = kMapUnitsAt360 / MapSplitter::kStretchUnits + 1;
// Maps written in one pass over the source, where their rows allow.
constexpr std::ptrdiff_t kMostMapsAtOnce = 8;

bool Placeable(std::int32_t x, std::int32_t y) {
  return x >= 0 && x <= kMapUnitsAt360 && y >= 0 && y <= MapSplitter::kSouthmostPlaceable;
}

// Reads the map's records as the converter's passes meet them, each that
// the file holds whole: point records from the header on (a start takes
// the record after it as its second point, even past the count), counted
// labels from where the points end, short labels to the end of the file.
class SourceWalk {
 public:
  SourceWalk(FileSystem& files, const std::string& source) : reader_(files) {
    reader_.Open(source);
    header_ = reader_.ReadHeader();
    headerWhole_ = !reader_.AtEnd();
  }
  const SourceHeader& header() const { return header_; }

  // Hands the points of each polyline as the converter reads them to
  // lines.point, then its end to lines.endLine with the code of its second
  // record (its colour in the low four bits); then the labels.
  template <typename Lines>
  void walk(Lines& lines, const std::function<void(const LabelRecord&)>& label,
            const std::function<void(const ShortLabelRecord&)>& shortLabel, const StopToken& stop) {
    if (!headerWhole_) return;
    reader_.RewindToPoints();
    walkPoints(lines, stop);
    std::int32_t position = reader_.CurrentPosition();
    const auto counted = static_cast<std::uint16_t>(header_.labelCount);
    for (std::uint32_t read = 0; read < counted && !reader_.AtEnd(); ++read) {
      const LabelRecord record = reader_.ReadLabel(position);
      if (reader_.AtEnd()) return;
      label(record);
      position = Wrap32(std::int64_t{position} + kLabelRecordSize);
    }
    if (reader_.AtEnd()) return;
    position = reader_.CurrentPosition();
    for (std::uint64_t read = 0; !reader_.AtEnd(); ++read) {
      if (read % 65536 == 0) stop.throwIfStopped();
      const ShortLabelRecord record = reader_.ReadShortLabel(position);
      if (reader_.AtEnd()) return;
      shortLabel(record);
      position = Wrap32(std::int64_t{position} + kLabelRecordSize);
    }
  }

 private:
  template <typename Lines>
  void walkPoints(Lines& lines, const StopToken& stop) {
    const std::int32_t end = Wrap32(std::int64_t{header_.pointCount} * kPointRecordSize + kHeaderSize);
    std::int32_t position = kHeaderSize + 1;
    bool open = false;
    std::uint8_t colourCode = 0;
    const auto flush = [&] {
      if (open) lines.endLine(colourCode);
      open = false;
      colourCode = 0;
    };
    for (std::uint64_t read = 0; position <= end; ++read) {
      if (read % 65536 == 0) stop.throwIfStopped();
      if (const std::int64_t taken = walkWindowedRun(lines, position, end, open, colourCode, flush); taken > 0) {
        stop.throwIfStopped();
        position = static_cast<std::int32_t>(position + taken * kPointRecordSize);
        continue;
      }
      const PointRecord record = readPoint(position);
      if (reader_.AtEnd()) break;
      position = Wrap32(std::int64_t{position} + kPointRecordSize);
      if (record.code == 255) {
        flush();
        lines.point({record.x, record.y});
        open = true;
        const PointRecord second = readPoint(position);
        if (reader_.AtEnd()) break;
        position = Wrap32(std::int64_t{position} + kPointRecordSize);
        colourCode = second.code;
        lines.point({second.x, second.y});
      } else {
        lines.point({record.x, record.y});
        open = true;
      }
      if (position < kHeaderSize) break;  // wrapped past the largest position
    }
    noteWindowedReads();
    flush();
  }

  // The walk's steps over the records that the window holds, each with
  // the record after it (a start's second), short of the end: none asks
  // the reader for anything or meets the end of the file or of the
  // positions. How many records they took.
  template <typename Lines, typename Flush>
  std::int64_t walkWindowedRun(Lines& lines, std::int32_t position, std::int32_t end, bool& open,
                               std::uint8_t& colourCode, const Flush& flush) {
    const std::int64_t offset = std::int64_t{position} - windowedPosition_;
    if (offset < 0 || offset >= static_cast<std::int64_t>(windowed_.size())) return 0;
    const std::int64_t held = (static_cast<std::int64_t>(windowed_.size()) - offset) / kPointRecordSize;
    if (std::int64_t{position} + held * kPointRecordSize > std::numeric_limits<std::int32_t>::max()) return 0;
    const std::int64_t toEnd = (std::int64_t{end} - position) / kPointRecordSize + 1;
    const std::uint8_t* bytes = windowed_.data() + offset;
    std::int64_t taken = 0;
    while (taken < toEnd && taken + 1 < held) {
      const PointRecord record = DecodePointRecord(bytes + taken * kPointRecordSize);
      if (record.code == 255) {
        flush();
        lines.point({record.x, record.y});
        open = true;
        const PointRecord second = DecodePointRecord(bytes + (taken + 1) * kPointRecordSize);
        colourCode = second.code;
        lines.point({second.x, second.y});
        taken += 2;
      } else {
        lines.point({record.x, record.y});
        open = true;
        ++taken;
      }
    }
    if (taken > 0) lastWindowed_ = static_cast<std::int32_t>(position + (taken - 1) * kPointRecordSize);
    return taken;
  }

  // As ReadPoint reads it, but from the run of whole records the reader's
  // window held when last asked, so that most reads ask nothing of it;
  // the reader learns of them when it is asked again, or at the end.
  PointRecord readPoint(std::int32_t position) {
    const std::int64_t offset = std::int64_t{position} - windowedPosition_;
    if (offset >= 0 && offset + kPointRecordSize <= static_cast<std::int64_t>(windowed_.size())) {
      lastWindowed_ = position;
      return DecodePointRecord(windowed_.data() + offset);
    }
    return readPointAfresh(position);
  }
  PointRecord readPointAfresh(std::int32_t position) {
    noteWindowedReads();
    windowed_ = reader_.WindowedRecords(position, kPointRecordSize);
    windowedPosition_ = position;
    if (windowed_.empty()) return reader_.ReadPoint(position);
    lastWindowed_ = position;
    return DecodePointRecord(windowed_.data());
  }
  void noteWindowedReads() {
    if (lastWindowed_) reader_.NoteRecordsRead(*lastWindowed_, kPointRecordSize, 1);
    lastWindowed_.reset();
  }

  SourceMapReader reader_;
  SourceHeader header_;
  bool headerWhole_ = false;
  std::span<const std::uint8_t> windowed_;
  std::int32_t windowedPosition_ = 0;
  std::optional<std::int32_t> lastWindowed_;  // read from the window, not yet noted
};

// Points in a chunk: enough that handing it over costs little beside
// cutting it, few enough that the chunks in hand stay small.
constexpr std::size_t kChunkPoints = 32768;
// Room for them and for the line that passes that count, most lines being
// short.
constexpr std::size_t kChunkRoom = 2 * kChunkPoints;

std::size_t CutterThreads() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors <= 1 ? 0 : std::min<std::size_t>(processors - 1, 4);
}

struct GridPart;

// Lines of the source in the order read, cut apart from the reading: the
// points of each, and once cut, what each map of the pass takes of them.
struct LineChunk {
  std::vector<MapPoint> points;  // up to the last line's end; room beyond
  std::vector<std::size_t> lineEnds;
  std::vector<std::uint8_t> colourCodes;
  std::int64_t firstIndex = 0;  // of its first point among the source's
  std::vector<GridPart> parts;  // one per map of the pass
  std::int64_t pointsCounted = 0;
  std::int64_t pointsPlaced = 0;
};

// Cuts chunks on worker threads and hands them back in the order given,
// so that the maps are written as one thread cutting them would.
class ChunkCutters {
 public:
  using Cut = std::function<void(LineChunk&)>;

  ChunkCutters(std::size_t workers, Cut cut) : cut_(std::move(cut)) {
    for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
  }
  ~ChunkCutters() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }
  ChunkCutters(const ChunkCutters&) = delete;
  ChunkCutters& operator=(const ChunkCutters&) = delete;

  // Chunks given and not yet taken back.
  std::size_t pending() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return slots_.size();
  }
  void give(std::unique_ptr<LineChunk> chunk) {
    if (workers_.empty()) cut_(*chunk);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      slots_.push_back({std::move(chunk), workers_.empty(), workers_.empty(), nullptr});
    }
    changed_.notify_all();
  }
  // The oldest chunk given, once cut; what failed cutting it throws here.
  std::unique_ptr<LineChunk> takeOldest() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return slots_.front().cut; });
    Slot slot = std::move(slots_.front());
    slots_.pop_front();
    if (slot.failure) std::rethrow_exception(slot.failure);
    return std::move(slot.chunk);
  }

 private:
  struct Slot {
    std::unique_ptr<LineChunk> chunk;
    bool started = false;
    bool cut = false;
    std::exception_ptr failure;
  };

  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      const auto next = [&] {
        return std::find_if(slots_.begin(), slots_.end(), [](const Slot& slot) { return !slot.started; });
      };
      changed_.wait(lock, [&] { return ending_ || next() != slots_.end(); });
      if (ending_) return;
      Slot& slot = *next();
      slot.started = true;
      LineChunk& chunk = *slot.chunk;
      lock.unlock();
      std::exception_ptr failure;
      try {
        cut_(chunk);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      // A deque keeps its elements where they are while others come and go
      // at its ends, and only this worker's slot holds this chunk.
      for (Slot& held : slots_) {
        if (held.chunk.get() != &chunk) continue;
        held.cut = true;
        held.failure = failure;
      }
      changed_.notify_all();
    }
  }

  Cut cut_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Slot> slots_;
  bool ending_ = false;
  std::vector<std::thread> workers_;
};

// Gathers the lines read into chunks for the cutters, and hands each chunk
// cut to taken, in order, keeping few in hand.
class LineFeed {
 public:
  LineFeed(ChunkCutters::Cut cut, std::function<void(LineChunk&)> taken)
      : taken_(std::move(taken)), cutters_(CutterThreads(), std::move(cut)) {
    startChunk(0);
  }

  // The lines as SourceWalk reads them, the points straight into the
  // chunk's room for them.
  void point(MapPoint p) {
    if (next_ == end_) makeRoom();
    *next_++ = p;
  }
  void endLine(std::uint8_t colourCode) {
    const auto used = static_cast<std::size_t>(next_ - chunk_->points.data());
    chunk_->lineEnds.push_back(used);
    chunk_->colourCodes.push_back(colourCode);
    if (used >= kChunkPoints) give();
  }
  // Hands on the rest.
  void finish() {
    give();
    while (cutters_.pending() > 0) takeOldest();
  }

 private:
  // A chunk taken back is used again, its room for points as it was: a
  // fresh one would have all of its room made anew.
  void startChunk(std::int64_t firstIndex) {
    if (spare_.empty()) {
      chunk_ = std::make_unique<LineChunk>();
      chunk_->points.resize(kChunkRoom);
    } else {
      chunk_ = std::move(spare_.back());
      spare_.pop_back();
      chunk_->lineEnds.clear();
      chunk_->colourCodes.clear();
      chunk_->pointsCounted = 0;
      chunk_->pointsPlaced = 0;
    }
    chunk_->firstIndex = firstIndex;
    next_ = chunk_->points.data();
    end_ = next_ + chunk_->points.size();
  }
  // A line longer than the chunk's room.
  void makeRoom() {
    const auto used = static_cast<std::size_t>(next_ - chunk_->points.data());
    chunk_->points.resize(2 * chunk_->points.size());
    next_ = chunk_->points.data() + used;
    end_ = chunk_->points.data() + chunk_->points.size();
  }
  void give() {
    if (chunk_->lineEnds.empty()) return;
    const std::int64_t firstIndex = chunk_->firstIndex + static_cast<std::int64_t>(chunk_->lineEnds.back());
    cutters_.give(std::move(chunk_));
    startChunk(firstIndex);
    while (cutters_.pending() > 2 * CutterThreads() + 1) takeOldest();
  }
  void takeOldest() {
    std::unique_ptr<LineChunk> chunk = cutters_.takeOldest();
    taken_(*chunk);
    // Room made for a long line goes: only the line in hand needs it.
    if (chunk->points.size() > kChunkRoom) {
      chunk->points.resize(kChunkRoom);
      chunk->points.shrink_to_fit();
    }
    spare_.push_back(std::move(chunk));
  }

  std::function<void(LineChunk&)> taken_;
  std::unique_ptr<LineChunk> chunk_;
  MapPoint* next_ = nullptr;  // where the next point goes in the chunk
  MapPoint* end_ = nullptr;
  std::vector<std::unique_ptr<LineChunk>> spare_;
  ChunkCutters cutters_;  // last, so that its workers end first
};

// A row's north edge: the nominal one, five bands below the last, except
// for the row that reaches the south pole. Its band that would cross the
// pole (or end on it, where the converter cannot lay its tiles) is moved
// north to end just short of it, and the row with it.
std::int32_t RowNorth(std::int32_t nominal) {
  for (std::int32_t band = 1; band <= kBandsPerRow; ++band) {
    const std::int64_t bottom = std::int64_t{nominal} + std::int64_t{band} * kMapUnitsPerDegree;
    if (bottom >= MapSplitter::kSouthmostPlaceable) {
      return static_cast<std::int32_t>(nominal - (bottom - MapSplitter::kSouthmostPlaceable));
    }
  }
  return nominal;
}

// One bit per band of each row and x stretch. A record belongs to the row
// whose nominal range holds its y, and to the band of that row's grid
// that holds it.
class Occupancy {
 public:
  explicit Occupancy(std::int32_t northY)
      : northY_(northY), rows_((MapSplitter::kSouthmostPlaceable - northY) / kRowUnits + 1) {
    for (std::int32_t row = 0; row < rows_; ++row) rowNorths_.push_back(RowNorth(northY + row * kRowUnits));
    words_.resize((static_cast<std::size_t>(rows_ * kBandsPerRow) * kStretches + 63) / 64);
  }
  std::int32_t rows() const { return rows_; }
  std::int32_t rowNorth(std::int32_t row) const { return rowNorths_[static_cast<std::size_t>(row)]; }

  void markPoint(std::int32_t x, std::int32_t y) {
    if (!Placeable(x, y)) return;
    const std::int32_t row = (y - northY_) / kRowUnits;
    set(row, std::min((y - rowNorth(row)) / kMapUnitsPerDegree, kBandsPerRow - 1), x / MapSplitter::kStretchUnits);
  }
  // Every stretch the segment passes through, band by band.
  void markSegment(MapPoint a, MapPoint b) {
    if (markWithinBand(a, b)) return;
    markPoint(a.x, a.y);
    markPoint(b.x, b.y);
    if (!Placeable(a.x, a.y) || !Placeable(b.x, b.y)) return;
    const std::int32_t firstRow = (std::min(a.y, b.y) - northY_) / kRowUnits;
    const std::int32_t lastRow = (std::max(a.y, b.y) - northY_) / kRowUnits;
    for (std::int32_t row = firstRow; row <= lastRow; ++row) {
      const double rowTop = northY_ + static_cast<double>(row) * kRowUnits;
      for (std::int32_t band = 0; band < kBandsPerRow; ++band) {
        const double top = std::max(rowTop, rowNorth(row) + static_cast<double>(band) * kMapUnitsPerDegree);
        const double bottom =
            std::min(rowTop + kRowUnits, rowNorth(row) + static_cast<double>(band + 1) * kMapUnitsPerDegree);
        markPart(a, b, top, bottom, row, band);
      }
    }
  }
  bool marked(std::int32_t row, std::int32_t band, std::int32_t stretch) const {
    const std::size_t at = index(row, band, stretch);
    return (words_[at / 64] >> (at % 64) & 1) != 0;
  }
  void clear(std::int32_t row, std::int32_t band, std::int32_t stretch) {
    const std::size_t at = index(row, band, stretch);
    words_[at / 64] &= ~(std::uint64_t{1} << (at % 64));
  }

 private:
  // Most segments lie inside one band, away from its edges: they mark the
  // stretches between their ends' x in that band and nothing else, which
  // is what the band by band walk gives them.
  bool markWithinBand(MapPoint a, MapPoint b) {
    if (!Placeable(a.x, a.y) || !Placeable(b.x, b.y) || a.y < northY_) return false;
    const std::int32_t row = (a.y - northY_) / kRowUnits;
    const std::int32_t band = std::min((a.y - rowNorth(row)) / kMapUnitsPerDegree, kBandsPerRow - 1);
    const std::int64_t rowTop = std::int64_t{northY_} + std::int64_t{row} * kRowUnits;
    const std::int64_t top = std::max(rowTop, std::int64_t{rowNorth(row)} + std::int64_t{band} * kMapUnitsPerDegree);
    const std::int64_t bottom =
        std::min(rowTop + kRowUnits, std::int64_t{rowNorth(row)} + std::int64_t{band + 1} * kMapUnitsPerDegree);
    if (std::min(a.y, b.y) <= top || std::max(a.y, b.y) >= bottom) return false;
    setRun(row, band, std::min(a.x, b.x) / MapSplitter::kStretchUnits, std::max(a.x, b.x) / MapSplitter::kStretchUnits);
    return true;
  }
  void setRun(std::int32_t row, std::int32_t band, std::int32_t low, std::int32_t high) {
    for (std::int32_t s = std::max(low, 0); s <= std::min(high, kStretches - 1); ++s) {
      // Lines are marked on several threads at once, and most bits are
      // set already: a look costs less than a locked write.
      const std::size_t at = index(row, band, s);
      const std::uint64_t bit = std::uint64_t{1} << (at % 64);
      std::atomic_ref<std::uint64_t> word(words_[at / 64]);
      if ((word.load(std::memory_order_relaxed) & bit) == 0) word.fetch_or(bit, std::memory_order_relaxed);
    }
  }
  // The part of the segment from y top to bottom, where it has one.
  void markPart(MapPoint a, MapPoint b, double top, double bottom, std::int32_t row, std::int32_t band) {
    const double lowY = std::min(a.y, b.y);
    const double highY = std::max(a.y, b.y);
    if (highY < top || lowY > bottom || top > bottom) return;
    double x0 = a.x;
    double x1 = b.x;
    if (a.y != b.y) {
      const double span = static_cast<double>(b.y) - a.y;
      const double t0 = std::clamp((top - a.y) / span, 0.0, 1.0);
      const double t1 = std::clamp((bottom - a.y) / span, 0.0, 1.0);
      x0 = a.x + (static_cast<double>(b.x) - a.x) * t0;
      x1 = a.x + (static_cast<double>(b.x) - a.x) * t1;
    }
    const auto low = static_cast<std::int32_t>(std::floor(std::min(x0, x1))) / MapSplitter::kStretchUnits;
    const auto high = static_cast<std::int32_t>(std::ceil(std::max(x0, x1))) / MapSplitter::kStretchUnits;
    if (row >= 0 && row < rows_) setRun(row, band, low, high);
  }
  std::size_t index(std::int32_t row, std::int32_t band, std::int32_t stretch) const {
    return static_cast<std::size_t>(row * kBandsPerRow + band) * kStretches + static_cast<std::size_t>(stretch);
  }
  void set(std::int32_t row, std::int32_t band, std::int32_t stretch) {
    if (row >= 0 && row < rows_) setRun(row, band, stretch, stretch);
  }
  std::int32_t northY_;
  std::int32_t rows_;
  std::vector<std::int32_t> rowNorths_;
  std::vector<std::uint64_t> words_;
};

// The part of a tile that its file can reach: no farther east than the
// 16-bit plot x allows.
struct Reach {
  std::int32_t left = 0;
  std::int32_t right = -1;
  std::int32_t top = 0;
  std::int32_t bottom = -1;
  bool holds(MapPoint p) const { return PointInTile(p.x, p.y, top, bottom, left, right); }
};

Reach ReachOf(const Tile& tile) {
  Reach reach{tile.left, tile.right, tile.top, std::min(tile.bottom, MapSplitter::kSouthmostPlaceable)};
  if (tile.right >= tile.left && std::int64_t{tile.right} - tile.left > MapSplitter::kWidestReach) {
    reach.right = tile.left + MapSplitter::kWidestReach;
  }
  return reach;
}

SourceHeader GridHeader(const SourceHeader& source, std::int32_t westX, std::int32_t northY) {
  SourceHeader header = source;
  header.westX = westX;
  header.northY = northY;
  return header;
}

// The stretches a grid's band covers whole: its tiles' reaches joined
// where they meet or overlap.
std::vector<std::pair<std::int32_t, std::int32_t>> CoveredStretches(const std::vector<Tile>& tiles, int band) {
  std::vector<std::pair<std::int32_t, std::int32_t>> reaches;
  for (const Tile& tile : tiles) {
    const Reach reach = ReachOf(tile);
    if (tile.band == band && reach.right >= reach.left) reaches.emplace_back(reach.left, reach.right);
  }
  std::sort(reaches.begin(), reaches.end());
  std::vector<std::pair<std::int32_t, std::int32_t>> joined;
  for (const auto& reach : reaches) {
    if (!joined.empty() && std::int64_t{reach.first} <= std::int64_t{joined.back().second} + 1) {
      joined.back().second = std::max(joined.back().second, reach.second);
    } else {
      joined.push_back(reach);
    }
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> stretches;
  for (const auto& [left, right] : joined) {
    const std::int64_t first = (std::int64_t{left} + MapSplitter::kStretchUnits - 1) / MapSplitter::kStretchUnits;
    const std::int64_t last = (std::int64_t{right} + 1) / MapSplitter::kStretchUnits - 1;
    const auto from = static_cast<std::int32_t>(std::max<std::int64_t>(first, 0));
    const auto to = static_cast<std::int32_t>(std::min<std::int64_t>(last, kStretches - 1));
    if (from <= to) stretches.emplace_back(from, to);
  }
  return stretches;
}

// Lays the grids of one row over the occupied stretches of its bands: each
// grid starts at the westernmost stretch left, and is kept where it takes
// that stretch.
void PlanRow(const SourceHeader& source, Occupancy& occupied, std::int32_t row, std::vector<SplitGrid>& grids) {
  for (std::int32_t from = 0;;) {
    std::optional<std::int32_t> start;
    for (std::int32_t s = from; s < kStretches && !start; ++s) {
      for (std::int32_t b = 0; b < kBandsPerRow; ++b) {
        if (occupied.marked(row, b, s)) start = s;
      }
    }
    if (!start) return;
    from = *start;
    SplitGrid grid{*start * MapSplitter::kStretchUnits, occupied.rowNorth(row), static_cast<int>(row), {}};
    try {
      grid.tiles = TilesOf(GridHeader(source, grid.westX, grid.northY), "");
    } catch (const Failure&) {
      grid.tiles.clear();
    }
    std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> covered;
    bool takesStart = false;
    for (std::int32_t b = 0; b < kBandsPerRow; ++b) {
      covered.push_back(CoveredStretches(grid.tiles, b + 1));
      for (const auto& [first, last] : covered.back()) {
        takesStart = takesStart || (occupied.marked(row, b, *start) && first <= *start && *start <= last);
      }
    }
    if (takesStart) {
      for (std::int32_t b = 0; b < kBandsPerRow; ++b) {
        for (const auto& [first, last] : covered[static_cast<std::size_t>(b)]) {
          for (std::int32_t s = first; s <= last; ++s) occupied.clear(row, b, s);
        }
      }
      grids.push_back(std::move(grid));
    }
    // What no grid from here takes is left to the warning.
    for (std::int32_t b = 0; b < kBandsPerRow; ++b) occupied.clear(row, b, *start);
  }
}

bool FitsCoordinate(double value) {
  const double rounded = std::nearbyint(value);
  return rounded >= kSmallestCoordinate && rounded <= kLargestCoordinate;
}

// Whether the converter can write p in a tile whose north-west corner is
// (left, top): its plot and screen coordinates fit in 16 bits.
bool FitsFrom(const Tile& tile, MapPoint p) {
  const double dx = static_cast<double>(p.x) - tile.left;
  const double dy = static_cast<double>(p.y) - tile.top;
  const double py = std::nearbyint(dy * static_cast<double>(tile.plotScale));
  return FitsCoordinate(dx * static_cast<double>(tile.plotScale)) &&
         FitsCoordinate(dx * static_cast<double>(tile.screenScaleX)) && FitsCoordinate(py) &&
         FitsCoordinate(py / kPlotUnitsPerScreenRow);
}

// p in every tile of the grid that holds it fits.
bool FitsGrid(const SplitGrid& grid, MapPoint p) {
  return std::all_of(grid.tiles.begin(), grid.tiles.end(), [&](const Tile& tile) {
    return !PointInTile(p.x, p.y, tile.top, tile.bottom, tile.left, tile.right) || FitsFrom(tile, p);
  });
}

// A second point is written with no test in every tile its first lies in.
bool SecondFits(const SplitGrid& grid, MapPoint first, MapPoint second) {
  return std::all_of(grid.tiles.begin(), grid.tiles.end(), [&](const Tile& tile) {
    return !PointInTile(first.x, first.y, tile.top, tile.bottom, tile.left, tile.right) || FitsFrom(tile, second);
  });
}

bool LabelFitsTile(const Tile& tile, float longitude, float latitude) {
  return FitsCoordinate((static_cast<double>(tile.westLon) - longitude) * static_cast<double>(tile.screenScaleDeg)) &&
         FitsCoordinate((static_cast<double>(tile.northLat) - latitude) * static_cast<double>(tile.plotUnitsPerDegree) /
                        kPlotUnitsPerScreenRow);
}

bool LabelFits(const SplitGrid& grid, std::int32_t x, std::int32_t y) {
  const float longitude = XToLongitude(x);
  const float latitude = YToLatitude(y);
  return std::all_of(grid.tiles.begin(), grid.tiles.end(), [&](const Tile& tile) {
    return !LabelInTile(longitude, latitude, tile.northLat, tile.southLat, tile.westLon, tile.eastLon) ||
           LabelFitsTile(tile, longitude, latitude);
  });
}

// Whether every label any tile of the grid holds fits every tile: a label
// lies within the tiles' joint extent, and a label's two tests each grow
// with its longitude alone or its latitude alone, so they hold over the
// extent where they hold at its corners.
bool LabelsFitEverywhere(const SplitGrid& grid) {
  if (grid.tiles.empty()) return false;
  float north = grid.tiles.front().northLat;
  float south = grid.tiles.front().southLat;
  float west = grid.tiles.front().westLon;
  float east = grid.tiles.front().eastLon;
  for (const Tile& tile : grid.tiles) {
    north = std::max(north, tile.northLat);
    south = std::min(south, tile.southLat);
    west = std::max(west, tile.westLon);
    east = std::min(east, tile.eastLon);
  }
  return std::all_of(grid.tiles.begin(), grid.tiles.end(), [&](const Tile& tile) {
    return LabelFitsTile(tile, west, north) && LabelFitsTile(tile, east, north) && LabelFitsTile(tile, west, south) &&
           LabelFitsTile(tile, east, south);
  });
}

bool LabelInReaches(const std::vector<Reach>& reaches, std::int32_t x, std::int32_t y) {
  return std::any_of(reaches.begin(), reaches.end(), [&](const Reach& reach) { return reach.holds({x, y}); });
}

// A point of a piece, and the index of the source point it is (none for
// an edge point).
struct PiecePoint {
  MapPoint at;
  std::int64_t source = -1;
};

bool operator==(MapPoint a, MapPoint b) { return a.x == b.x && a.y == b.y; }

// Where the segment from a to b lies in the reach: the parameters of its
// ends, by clipping against each edge in turn.
std::optional<std::pair<double, double>> Clip(MapPoint a, MapPoint b, const Reach& reach) {
  double t0 = 0;
  double t1 = 1;
  const double dx = static_cast<double>(b.x) - a.x;
  const double dy = static_cast<double>(b.y) - a.y;
  const auto edge = [&](double towards, double room) {
    if (towards == 0) return room >= 0;
    const double t = room / towards;
    if (towards < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
    return true;
  };
  if (!edge(-dx, static_cast<double>(a.x) - reach.left) || !edge(dx, static_cast<double>(reach.right) - a.x) ||
      !edge(-dy, static_cast<double>(a.y) - reach.top) || !edge(dy, static_cast<double>(reach.bottom) - a.y)) {
    return std::nullopt;
  }
  return std::pair{t0, t1};
}

// Clip, sparing it the segments that lie wholly inside (which it keeps
// whole) or wholly beyond one edge (which it drops).
std::optional<std::pair<double, double>> ClipSegment(MapPoint a, MapPoint b, const Reach& reach) {
  if (reach.holds(a) && reach.holds(b)) return std::pair{0.0, 1.0};
  if ((a.x < reach.left && b.x < reach.left) || (a.x > reach.right && b.x > reach.right) ||
      (a.y < reach.top && b.y < reach.top) || (a.y > reach.bottom && b.y > reach.bottom)) {
    return std::nullopt;
  }
  return Clip(a, b, reach);
}

MapPoint PointAlong(MapPoint a, MapPoint b, double t, const Reach& reach) {
  const double x = std::nearbyint(a.x + (static_cast<double>(b.x) - a.x) * t);
  const double y = std::nearbyint(a.y + (static_cast<double>(b.y) - a.y) * t);
  return {static_cast<std::int32_t>(std::clamp(x, static_cast<double>(reach.left), static_cast<double>(reach.right))),
          static_cast<std::int32_t>(std::clamp(y, static_cast<double>(reach.top), static_cast<double>(reach.bottom)))};
}

// The pieces of a polyline inside one tile's reach, each handed to piece
// in current, which the caller lends so that no piece allocates.
template <typename Piece>
void PiecesIn(std::span<const MapPoint> points, const UnitBox& box, std::int64_t firstIndex, const Reach& reach,
              std::vector<PiecePoint>& current, const Piece& piece) {
  current.clear();
  const auto close = [&] {
    if (!current.empty()) piece(current);
    current.clear();
  };
  // A line wholly inside is one piece of its own points: the ends of each
  // segment lie inside, so clipping cuts none of them.
  if (box.west >= reach.left && box.east <= reach.right && box.north >= reach.top && box.south <= reach.bottom) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      current.push_back({points[i], firstIndex + static_cast<std::int64_t>(i)});
    }
    close();
    return;
  }
  if (points.size() == 1) {
    if (reach.holds(points[0])) current.push_back({points[0], firstIndex});
    close();
    return;
  }
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const auto clipped = ClipSegment(points[i], points[i + 1], reach);
    if (!clipped) {
      close();
      continue;
    }
    const auto [t0, t1] = *clipped;
    const PiecePoint a = t0 == 0 ? PiecePoint{points[i], firstIndex + static_cast<std::int64_t>(i)}
                                 : PiecePoint{PointAlong(points[i], points[i + 1], t0, reach)};
    const PiecePoint b = t1 == 1 ? PiecePoint{points[i + 1], firstIndex + static_cast<std::int64_t>(i + 1)}
                                 : PiecePoint{PointAlong(points[i], points[i + 1], t1, reach)};
    if (current.empty() || !(current.back().at == a.at)) {
      close();
      current.push_back(a);
    } else if (a.source >= 0) {
      current.back().source = a.source;
    }
    current.push_back(b);
    if (t1 < 1) close();
  }
  close();
}

// One written map while its row is being written.
struct GridOutput {
  const SplitGrid* grid = nullptr;
  std::vector<Reach> reaches;
  // Every point within the grid's reaches fits every tile of it, as it
  // does but near the poles: then no point of a piece needs its tests.
  bool fitsAll = false;
  bool labelsFitAll = false;  // the same for labels
  std::unique_ptr<MapFileWriter> writer;
  SplitMapCounts counts;
  bool any = false;

  void note(MapPoint p) {
    if (!any) {
      counts.eastX = p.x;
      counts.southY = p.y;
      any = true;
    }
    counts.eastX = std::max(counts.eastX, p.x);
    counts.southY = std::max(counts.southY, p.y);
  }
};

// What a chunk of lines gives one map: its point records in order, and
// the south-east corner of their points.
struct GridPart {
  std::vector<std::uint8_t> records;
  bool any = false;
  std::int32_t eastX = 0;
  std::int32_t southY = 0;

  void note(MapPoint p) {
    eastX = any ? std::max(eastX, p.x) : p.x;
    southY = any ? std::max(southY, p.y) : p.y;
    any = true;
  }
  void writeTo(GridOutput& output) const {
    output.writer->pointRecords(records);
    if (!any) return;
    output.note({eastX, southY});
  }
};

// The tests of a point hold over a box where they hold at its corners:
// each compares a coordinate that grows with x alone or y alone.
bool FitsEverywhere(const SplitGrid& grid, const std::vector<Reach>& reaches) {
  UnitBox box;
  for (const Reach& reach : reaches) {
    if (reach.right < reach.left || reach.bottom < reach.top) continue;
    box.add(reach.left, reach.top);
    box.add(reach.right, reach.bottom);
  }
  if (box.empty()) return false;
  const auto west = static_cast<std::int32_t>(box.west);
  const auto east = static_cast<std::int32_t>(box.east);
  const auto north = static_cast<std::int32_t>(box.north);
  const auto south = static_cast<std::int32_t>(box.south);
  return std::all_of(grid.tiles.begin(), grid.tiles.end(), [&](const Tile& tile) {
    return FitsFrom(tile, {west, north}) && FitsFrom(tile, {east, north}) && FitsFrom(tile, {west, south}) &&
           FitsFrom(tile, {east, south});
  });
}

// What writing a piece lends itself, kept from piece to piece.
struct RunBuffers {
  std::vector<MapPoint> run;
  std::vector<std::int64_t> sources;
};

// Writes a piece to the grid as runs the converter can write: every point
// fits each tile that holds it, a second point each tile its first is in.
void WritePiece(const GridOutput& output, GridPart& part, std::uint8_t colourCode, const std::vector<PiecePoint>& piece,
                const std::vector<int>& countedRows, std::vector<char>& placed, std::int64_t firstIndex,
                RunBuffers& buffers) {
  std::vector<MapPoint>& run = buffers.run;
  std::vector<std::int64_t>& sources = buffers.sources;
  run.clear();
  sources.clear();
  const auto emit = [&] {
    std::size_t first = 0;
    while (run.size() - first >= 2 && !output.fitsAll && !SecondFits(*output.grid, run[first], run[first + 1])) {
      ++first;
    }
    if (run.size() - first == 1) run.push_back(run[first]), sources.push_back(-1);
    if (run.size() > first) {
      const std::span<const MapPoint> written(run.data() + first, run.size() - first);
      for (std::size_t i = 0; i < written.size(); ++i) {
        const auto code = static_cast<std::uint8_t>(i == 0 ? 255 : colourCode % 16);
        const auto record = PointRecordBytes(code, written[i].x, written[i].y);
        part.records.insert(part.records.end(), record.begin(), record.end());
        part.note(written[i]);
      }
      for (std::size_t i = first; i < sources.size(); ++i) {
        if (sources[i] < 0) continue;
        const auto at = static_cast<std::size_t>(sources[i] - firstIndex);
        if (countedRows[at] == output.grid->row) placed[at] = 1;
      }
    }
    run.clear();
    sources.clear();
  };
  for (const PiecePoint& p : piece) {
    if (!output.fitsAll && !FitsGrid(*output.grid, p.at)) {
      emit();
      continue;
    }
    run.push_back(p.at);
    sources.push_back(p.source);
  }
  emit();
}

std::string Text(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

void CopyHeaderTexts(const SourceHeader& source, MapFileWriter& writer) {
  writer.mapType(Text(source.mapType));
  writer.mapVersion(Text(source.mapVersion));
  writer.fileName(Text(source.fileName));
  writer.mapName(Text(source.mapName));
  writer.mapMaker(Text(source.mapMaker));
}

// The header's corners are the grid's north-west corner and the south-east
// corner of what the map holds; then the map takes its name.
void FinishOutput(GridOutput& output) {
  SplitMapCounts& counts = output.counts;
  if (!output.any) {
    counts.eastX = counts.westX;
    counts.southY = counts.northY;
  }
  counts.eastX = std::max(counts.eastX, counts.westX);
  counts.southY = std::max(counts.southY, counts.northY);
  output.writer->edges(counts.westX, counts.eastX, counts.northY, counts.southY);
  counts.pointRecords = output.writer->pointRecordCount();
  counts.countedLabels = output.writer->labelRecordCount();
  counts.shortLabels = output.writer->shortLabelRecordCount();
  output.writer->finish();
  output.writer->commit();
}

}  // namespace

SplitPlan MapSplitter::Plan(FileSystem& files, const std::string& source, const StopToken& stop) {
  SourceWalk walk(files, source);
  SplitPlan plan;
  plan.header = walk.header();
  // The northmost record that a map can hold.
  struct Northmost {
    std::optional<std::int32_t> y;
    void point(MapPoint p) {
      if (Placeable(p.x, p.y) && (!y || p.y < *y)) y = p.y;
    }
    void endLine(std::uint8_t) {}
  } northmost;
  walk.walk(
      northmost,
      [&](const LabelRecord& label) {
        northmost.point({label.x, label.y});
      },
      [&](const ShortLabelRecord& label) {
        northmost.point({label.x, label.y});
      },
      stop);
  const std::optional<std::int32_t> north = northmost.y;
  if (!north) return plan;
  plan.northY = *north;
  Occupancy occupied(*north);
  // Marks commute: the lines are marked on the cutters' threads.
  LineFeed feed(
      [&](const LineChunk& chunk) {
        std::size_t start = 0;
        for (const std::size_t end : chunk.lineEnds) {
          if (end - start == 1) occupied.markPoint(chunk.points[start].x, chunk.points[start].y);
          for (std::size_t i = start; i + 1 < end; ++i) occupied.markSegment(chunk.points[i], chunk.points[i + 1]);
          start = end;
        }
      },
      [](const LineChunk&) {});
  SourceWalk second(files, source);
  second.walk(
      feed, [&](const LabelRecord& label) { occupied.markPoint(label.x, label.y); },
      [&](const ShortLabelRecord& label) { occupied.markPoint(label.x, label.y); }, stop);
  feed.finish();
  for (std::int32_t row = 0; row < occupied.rows(); ++row) PlanRow(plan.header, occupied, row, plan.grids);
  return plan;
}

SplitResult MapSplitter::Write(FileSystem& files, const std::string& source, const SplitPlan& plan,
                               const std::vector<std::string>& outputs, const StopToken& stop) {
  SplitResult result;
  result.maps.resize(plan.grids.size());
  std::vector<int> rows;
  for (const SplitGrid& grid : plan.grids) {
    if (rows.empty() || rows.back() != grid.row) rows.push_back(grid.row);
  }
  // One pass counts even a map with no grid at all.
  if (rows.empty()) rows.push_back(0);
  // Each record is counted in one row: the one whose nominal band range
  // holds its y, or the first where no grid's row does; a point counted in
  // a row is placed when a grid of that row takes it.
  const auto countedIn = [&](std::int32_t x, std::int32_t y) -> int {
    if (!Placeable(x, y) || y < plan.northY) return rows.front();
    const int home = static_cast<int>((y - plan.northY) / kRowUnits);
    return std::binary_search(rows.begin(), rows.end(), home) ? home : rows.front();
  };
  for (std::size_t first = 0; first < rows.size();) {
    // Rows of few grids share a pass over the source, as many as keep the
    // maps open at once few.
    std::size_t last = first + 1;
    const auto gridsOfRow = [&](int row) {
      return std::count_if(plan.grids.begin(), plan.grids.end(),
                           [&](const SplitGrid& grid) { return grid.row == row; });
    };
    for (std::ptrdiff_t grids = gridsOfRow(rows[first]);
         last < rows.size() && grids + gridsOfRow(rows[last]) <= kMostMapsAtOnce; ++last) {
      grids += gridsOfRow(rows[last]);
    }
    const auto inPass = [&](int row) { return row >= rows[first] && row <= rows[last - 1]; };
    std::vector<GridOutput> outputsOfPass;
    for (std::size_t g = 0; g < plan.grids.size(); ++g) {
      if (!inPass(plan.grids[g].row)) continue;
      GridOutput output;
      output.grid = &plan.grids[g];
      for (const Tile& tile : output.grid->tiles) output.reaches.push_back(ReachOf(tile));
      output.fitsAll = FitsEverywhere(*output.grid, output.reaches);
      output.labelsFitAll = LabelsFitEverywhere(*output.grid);
      output.writer = std::make_unique<MapFileWriter>(files, outputs[g]);
      CopyHeaderTexts(plan.header, *output.writer);
      output.counts.path = outputs[g];
      output.counts.tiles = static_cast<int>(output.grid->tiles.size());
      output.counts.westX = output.grid->westX;
      output.counts.northY = output.grid->northY;
      outputsOfPass.push_back(std::move(output));
    }
    // Cuts the lines of a chunk for every map of the pass; each point is
    // counted in its row's pass.
    const auto cutChunk = [&](LineChunk& chunk) {
      std::vector<int> countedRows;
      std::vector<char> placed;
      std::vector<PiecePoint> piece;
      RunBuffers runs;
      chunk.parts.assign(outputsOfPass.size(), {});
      std::int64_t pointIndex = chunk.firstIndex;
      std::size_t start = 0;
      for (std::size_t l = 0; l < chunk.lineEnds.size(); ++l) {
        const std::span<const MapPoint> line(chunk.points.data() + start, chunk.lineEnds[l] - start);
        start = chunk.lineEnds[l];
        countedRows.clear();
        UnitBox box;
        for (const MapPoint& p : line) {
          box.add(p.x, p.y);
          countedRows.push_back(countedIn(p.x, p.y));
        }
        placed.assign(line.size(), 0);
        for (std::size_t g = 0; g < outputsOfPass.size(); ++g) {
          const GridOutput& output = outputsOfPass[g];
          for (const Reach& reach : output.reaches) {
            if (reach.right < reach.left || box.east < reach.left || box.west > reach.right || box.south < reach.top ||
                box.north > reach.bottom) {
              continue;
            }
            PiecesIn(line, box, pointIndex, reach, piece, [&](const std::vector<PiecePoint>& points) {
              WritePiece(output, chunk.parts[g], chunk.colourCodes[l], points, countedRows, placed, pointIndex, runs);
            });
          }
        }
        for (std::size_t i = 0; i < line.size(); ++i) {
          if (!inPass(countedRows[i])) continue;
          ++chunk.pointsCounted;
          if (placed[i]) ++chunk.pointsPlaced;
        }
        pointIndex += static_cast<std::int64_t>(line.size());
      }
    };
    LineFeed feed(cutChunk, [&](const LineChunk& chunk) {
      for (std::size_t g = 0; g < outputsOfPass.size(); ++g) chunk.parts[g].writeTo(outputsOfPass[g]);
      result.points += chunk.pointsCounted;
      result.pointsPlaced += chunk.pointsPlaced;
    });
    const auto placeLabel = [&](std::int32_t x, std::int32_t y, const std::function<bool(MapFileWriter&)>& write) {
      const int row = countedIn(x, y);
      if (!inPass(row)) return;
      ++result.labels;
      for (GridOutput& output : outputsOfPass) {
        if (output.grid->row != row) continue;
        if (!LabelInReaches(output.reaches, x, y)) continue;
        if (!output.labelsFitAll && !LabelFits(*output.grid, x, y)) continue;
        if (!write(*output.writer)) continue;
        output.note({x, y});
        ++result.labelsPlaced;
        return;
      }
    };
    SourceWalk walk(files, source);
    walk.walk(
        feed,
        [&](const LabelRecord& label) {
          placeLabel(label.x, label.y, [&](MapFileWriter& writer) {
            if (writer.labelRecordCount() >= MapFileWriter::kMostCountedLabels) return false;
            writer.label(label.x, label.y, static_cast<std::uint16_t>(label.value), Text(label.text));
            return true;
          });
        },
        [&](const ShortLabelRecord& label) {
          placeLabel(label.x, label.y, [&](MapFileWriter& writer) {
            writer.shortLabel(label.x, label.y, Text(label.name));
            return true;
          });
        },
        stop);
    feed.finish();
    for (GridOutput& output : outputsOfPass) FinishOutput(output);
    for (GridOutput& output : outputsOfPass) {
      result.maps[static_cast<std::size_t>(output.grid - plan.grids.data())] = output.counts;
    }
    first = last;
  }
  return result;
}

std::vector<std::string> SplitMapNames(const std::string& sourceFileName, std::size_t count) {
  const std::size_t slash = sourceFileName.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? sourceFileName : sourceFileName.substr(slash + 1);
  std::string stem;
  for (const char c : name.substr(0, name.find('.'))) {
    if (stem.size() < 5 && std::isalnum(static_cast<unsigned char>(c))) {
      stem += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  stem.resize(5, 'X');
  constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    if (i >= kDigits.size() * kDigits.size() * kDigits.size()) throw Failure("too many maps to name");
    const std::string number{kDigits[i / (36 * 36)], kDigits[i / 36 % 36], kDigits[i % 36]};
    names.push_back(stem + number + ".MAP");
  }
  return names;
}

std::vector<std::string> SplitMapNamesAvoiding(const std::string& sourceFileName, std::size_t count,
                                               std::set<std::string>& takenBaseNames) {
  // The names are in capitals already; the base name is the stem's last
  // two characters and the count.
  const auto baseNameOf = [](const std::string& name) { return name.substr(3, 5); };
  std::vector<std::string> names;
  for (std::size_t wanted = count; names.size() < count; wanted *= 2) {
    names.clear();
    for (const std::string& name : SplitMapNames(sourceFileName, wanted + takenBaseNames.size())) {
      if (names.size() < count && !takenBaseNames.count(baseNameOf(name))) names.push_back(name);
    }
  }
  for (const std::string& name : names) takenBaseNames.insert(baseNameOf(name));
  return names;
}

}  // namespace map2dmf
