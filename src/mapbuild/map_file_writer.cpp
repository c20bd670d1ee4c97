/*
 * Streams a map to disk while keeping only counts and the header in its members. Points go through
 * write straight into the main file, behind a zeroed placeholder for the header; labels go through
 * spool into side files of their own. finish appends those side files, puts the real header over
 * the placeholder and closes the file, and commit then renames it. Points and labels may be added
 * in any order, but only before finish, which gives up map_.
 */
#include "mapbuild/map_file_writer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include "common/failure.h"

namespace map2dmf {
namespace {

// Large enough that a million points take a few hundred writes.
constexpr std::size_t kBufferBytes = std::size_t{1} << 18;

}  // namespace

// path_ is declared first, so the other names can be built from it after the move: "a.map" gives
// "a.map.partial", "a.map.labels.partial" and "a.map.short.partial".
MapFileWriter::MapFileWriter(std::string path)
    : path_(std::move(path)),
      temporaryPath_(path_ + ".partial"),
      labels_{path_ + ".labels.partial", nullptr},
      shortLabels_{path_ + ".short.partial", nullptr} {
  map_.reset(std::fopen(temporaryPath_.c_str(), "w+b"));
  if (!map_) fail("cannot create", temporaryPath_);
  // The buffer size has to be set before anything else is done with the stream.
  std::setvbuf(map_.get(), nullptr, _IOFBF, kBufferBytes);
  // Room for the header, written once the counts are known.
  write(map_.get(), temporaryPath_, header_);
}

// The streams are closed before their files are removed, as some platforms refuse to remove an
// open file. The error_code overloads keep remove from throwing here, and a side file that was
// never created or is already gone is no error.
MapFileWriter::~MapFileWriter() {
  map_.reset();
  labels_.file.reset();
  shortLabels_.file.reset();
  std::error_code ignored;
  if (!committed_) std::filesystem::remove(temporaryPath_, ignored);
  std::filesystem::remove(labels_.path, ignored);
  std::filesystem::remove(shortLabels_.path, ignored);
}

// The header setters change only header_ in memory; finish writes it, so the last value set before
// then counts.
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
  // The sum is made in 64 bits and checked before the first write, so a refused polyline leaves no
  // records behind. With 2147483646 points written, one more polyline of two is refused.
  if (pointRecords_ + static_cast<std::int64_t>(points.size()) > std::numeric_limits<std::int32_t>::max()) {
    throw Failure("more than 2147483647 points: a map holds no more");
  }
  for (std::size_t i = 0; i < points.size(); ++i) {
    write(map_.get(), temporaryPath_, PointRecordBytes(i == 0 ? 255 : colourCode, points[i].x, points[i].y));
  }
  pointRecords_ += static_cast<std::int64_t>(points.size());
}

// The 32767th label still passes and the next one throws, before anything reaches the side file.
void MapFileWriter::label(std::int32_t x, std::int32_t y, std::uint16_t value, std::string_view text) {
  if (labels_.records >= kMostCountedLabels) {
    throw Failure("more than " + std::to_string(kMostCountedLabels) + " counted labels: a map holds no more");
  }
  spool(labels_, LabelRecordBytes(x, y, value, text));
}

// The header has no count for these, so no limit is checked.
void MapFileWriter::shortLabel(std::int32_t x, std::int32_t y, std::string_view name) {
  spool(shortLabels_, ShortLabelRecordBytes(x, y, name));
}

// The size is worked out from the counts: 3 points, 1 counted label and 2 short labels give 256 +
// 30 + 132 = 418 bytes.
std::uint64_t MapFileWriter::finish() {
  if (finished_) throw Failure("the map is already finished");
  // Counted labels must come first: the header gives their number, and the short ones are whatever
  // follows.
  append(labels_);
  append(shortLabels_);
  MapHeaderFields::Counts(header_, static_cast<std::int32_t>(pointRecords_),
                          static_cast<std::int32_t>(labels_.records));
  if (std::fflush(map_.get()) != 0 || std::fseek(map_.get(), 0, SEEK_SET) != 0) fail("cannot write", temporaryPath_);
  write(map_.get(), temporaryPath_, header_);
  // release gives up ownership first, so the stream is not closed a second time when fclose
  // reports a failure.
  if (std::fclose(map_.release()) != 0) fail("cannot write", temporaryPath_);
  finished_ = true;
  return kMapHeaderBytes + static_cast<std::uint64_t>(pointRecords_) * kPointRecordBytes +
         static_cast<std::uint64_t>(labels_.records + shortLabels_.records) * kLabelRecordBytes;
}

// When the rename fails, committed_ stays false and the destructor removes the temporary file.
void MapFileWriter::commit() {
  if (!finished_) finish();
  std::error_code error;
  std::filesystem::rename(temporaryPath_, path_, error);
  if (error) throw Failure("cannot rename " + temporaryPath_ + " to " + path_ + ": " + error.message());
  committed_ = true;
}

// The stream is buffered, so a full disk may show only at a later flush or close; finish checks
// those results too.
void MapFileWriter::write(std::FILE* file, const std::string& path, std::span<const std::uint8_t> bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) fail("cannot write", path);
}

void MapFileWriter::spool(Spool& spool, std::span<const std::uint8_t> record) {
  // Opened at the first record, so a map without labels creates no side file; "w+b" lets append
  // read it back.
  if (!spool.file) {
    spool.file.reset(std::fopen(spool.path.c_str(), "w+b"));
    if (!spool.file) fail("cannot create", spool.path);
    std::setvbuf(spool.file.get(), nullptr, _IOFBF, kBufferBytes);
  }
  write(spool.file.get(), spool.path, record);
  ++spool.records;
}

// The spool's records after what the map holds so far; the spool goes.
void MapFileWriter::append(Spool& spool) {
  if (!spool.file) return;
  // A stream must be flushed or repositioned between writing and reading.
  if (std::fflush(spool.file.get()) != 0 || std::fseek(spool.file.get(), 0, SEEK_SET) != 0) {
    fail("cannot read back", spool.path);
  }
  std::vector<std::uint8_t> buffer(kBufferBytes);
  while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), spool.file.get())) {
    write(map_.get(), temporaryPath_, std::span(buffer).first(got));
  }
  // fread returns 0 both at the end and on an error; only ferror tells them apart.
  if (std::ferror(spool.file.get())) fail("cannot read back", spool.path);
  // Only the file goes: records stays, since finish needs it for the header and the size.
  spool.file.reset();
  std::error_code ignored;
  std::filesystem::remove(spool.path, ignored);
}

void MapFileWriter::fail(const std::string& doing, const std::string& path) const {
  // Copied first, because building the message may change errno.
  const int error = errno;
  throw Failure(doing + " " + path + (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
}

}  // namespace map2dmf
