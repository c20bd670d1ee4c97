/*
 * Streams a map through buffered sinks. Points are encoded into the map's own sink; labels go to a
 * spool sink for each kind, so points and labels may be added interleaved. finish copies the
 * spools behind the points, counted labels first, and puts the header over the room kept for it.
 * commit finishes the map if that is still to be done, then publishes it under its name.
 */
#include "mapbuild/map_file_writer.h"

#include <limits>
#include <utility>

#include "common/failure.h"
#include "platform/host.h"

namespace map2dmf {
namespace {

// Large enough that a million points take a few hundred writes.
constexpr std::size_t kBufferBytes = std::size_t{1} << 18;

// A view, not a copy: the bytes must outlive its use.
std::string_view Text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Runs step, naming the file and what was being done to it in a failure.
template <typename Step>
auto Doing(const std::string& doing, const std::string& path, Step step) {
  // Only a Failure gains the context; other exceptions pass unchanged.
  try {
    return step();
  } catch (const Failure& failure) {
    throw Failure(doing + " " + path + ": " + failure.message());
  }
}

}  // namespace

MapFileWriter::Sink::Sink(std::unique_ptr<ScratchFile> file, std::string shownPath)
    : path_(std::move(shownPath)), file_(std::move(file)) {
  pending_.reserve(kBufferBytes);
}

void MapFileWriter::Sink::append(std::span<const std::uint8_t> bytes) {
  // Flushes first when the bytes would not fit: 5957 label records of 44 bytes make 262108, and
  // the next would pass 262144. A piece larger than the buffer is still taken whole and goes out
  // with the next flush.
  if (pending_.size() + bytes.size() > kBufferBytes) flush();
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
}

void MapFileWriter::Sink::flush() {
  Doing("cannot write", path_, [&] { file_->writeAt(written_, Text(pending_)); });
  // Moved on only once the write has succeeded, so written_ is both the bytes on file and the next
  // offset.
  written_ += pending_.size();
  pending_.clear();
}

// hostFiles_ is declared before files_, so it exists when the reference is bound, and it outlives
// the sinks at destruction.
MapFileWriter::MapFileWriter(std::string path) : hostFiles_(MakeHostFileSystem()), files_(*hostFiles_) {
  start(std::move(path));
}

// hostFiles_ stays null here; the caller's files must outlive the writer.
MapFileWriter::MapFileWriter(FileSystem& files, std::string path) : files_(files) { start(std::move(path)); }

MapFileWriter::~MapFileWriter() = default;

void MapFileWriter::start(std::string path) {
  path_ = std::move(path);
  // The sink is given the output's path, so failures name the map the user asked for, not the
  // scratch file.
  map_ = std::make_unique<Sink>(Doing("cannot write", path_, [&] { return files_.createScratchFile(path_); }), path_);
  temporaryPath_ = map_->file().path();
  // Room for the header, written once the counts are known.
  map_->append(header_);
}

// Like the other header setters, changes header_ in memory only; finish writes it to the file.
void MapFileWriter::mapType(std::string_view text) { MapHeaderFields::MapType(header_, text); }
void MapFileWriter::mapVersion(std::string_view text) { MapHeaderFields::MapVersion(header_, text); }
void MapFileWriter::fileName(std::string_view text) { MapHeaderFields::FileName(header_, text); }
void MapFileWriter::mapName(std::string_view text) { MapHeaderFields::MapName(header_, text); }
void MapFileWriter::mapMaker(std::string_view text) { MapHeaderFields::MapMaker(header_, text); }
void MapFileWriter::edges(std::int32_t westX, std::int32_t eastX, std::int32_t northY, std::int32_t southY) {
  MapHeaderFields::Edges(header_, westX, eastX, northY, southY);
}

void MapFileWriter::polyline(std::uint8_t colourCode, std::span<const MapPoint> points) {
  if (points.size() < 2) throw Failure("a polyline needs at least two points");
  // Summed in 64 bits, so the comparison itself cannot overflow, and checked before the first
  // append, so a refused polyline leaves no records behind.
  if (pointRecords_ + static_cast<std::int64_t>(points.size()) > std::numeric_limits<std::int32_t>::max()) {
    throw Failure("more than 2147483647 points: a map holds no more");
  }
  for (std::size_t i = 0; i < points.size(); ++i) {
    map_->append(PointRecordBytes(i == 0 ? 255 : colourCode, points[i].x, points[i].y));
  }
  pointRecords_ += static_cast<std::int64_t>(points.size());
}

void MapFileWriter::pointRecords(std::span<const std::uint8_t> records) {
  // 30 bytes are three records; 25 are refused, since a partial record would shift all that
  // follow.
  if (records.size() % kPointRecordBytes != 0) throw Failure("point records cut short");
  const auto count = static_cast<std::int64_t>(records.size() / kPointRecordBytes);
  if (pointRecords_ + count > std::numeric_limits<std::int32_t>::max()) {
    throw Failure("more than 2147483647 points: a map holds no more");
  }
  map_->append(records);
  pointRecords_ += count;
}

void MapFileWriter::label(std::int32_t x, std::int32_t y, std::uint16_t value, std::string_view text) {
  // With 32766 labels held one more is taken; with 32767 it is refused.
  if (labels_.records >= kMostCountedLabels) {
    throw Failure("more than " + std::to_string(kMostCountedLabels) + " counted labels: a map holds no more");
  }
  spool(labels_, LabelRecordBytes(x, y, value, text));
}

void MapFileWriter::shortLabel(std::int32_t x, std::int32_t y, std::string_view name) {
  spool(shortLabels_, ShortLabelRecordBytes(x, y, name));
}

std::uint64_t MapFileWriter::finish() {
  if (finished_) throw Failure("the map is already finished");
  // The order is the file's layout: counted labels, then short ones.
  append(labels_);
  append(shortLabels_);
  MapHeaderFields::Counts(header_, static_cast<std::int32_t>(pointRecords_),
                          static_cast<std::int32_t>(labels_.records));
  // Must come before the header is written: in a small map the 256 placeholder bytes are still
  // pending and would otherwise overwrite it.
  map_->flush();
  Doing("cannot write", path_, [&] {
    map_->file().writeAt(0, Text(header_));
    map_->file().close();
  });
  finished_ = true;
  // Three points, one counted label and two short ones give 256 + 30 + 132 = 418 bytes.
  return kMapHeaderBytes + static_cast<std::uint64_t>(pointRecords_) * kPointRecordBytes +
         static_cast<std::uint64_t>(labels_.records + shortLabels_.records) * kLabelRecordBytes;
}

void MapFileWriter::commit() {
  if (!finished_) finish();
  Doing("cannot write", path_, [&] { map_->file().publishAs(path_); });
}

void MapFileWriter::spool(Spool& spool, std::span<const std::uint8_t> record) {
  // Made at the first record, so a map without labels of a kind makes no spool file for it.
  if (!spool.sink) {
    spool.sink = std::make_unique<Sink>(
        Doing("cannot make a spool file beside", path_, [&] { return files_.createSpoolFile(path_); }), path_);
  }
  spool.sink->append(record);
  ++spool.records;
}

// The spool's records after what the map holds so far; the spool goes.
void MapFileWriter::append(Spool& spool) {
  if (!spool.sink) return;
  // The last records may still be in the buffer, where reading the file back would miss them.
  spool.sink->flush();
  std::vector<std::uint8_t> buffer(kBufferBytes);
  for (std::uint64_t at = 0;;) {
    const std::size_t got =
        Doing("cannot read back a spool file beside", path_, [&] { return spool.sink->file().readAt(at, buffer); });
    // A read may return less than the buffer holds; only zero bytes end the copy.
    if (got == 0) break;
    map_->append(std::span(buffer).first(got));
    at += got;
  }
  // Drops the sink but keeps spool.records, which finish still needs for the header and the size.
  spool.sink.reset();
}

}  // namespace map2dmf
