#include "bench/synthetic_map.h"

#include <algorithm>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "mapbuild/map_builder.h"
#include "platform/file_system.h"
#include "platform/host.h"

namespace map2dmf {
namespace {

constexpr std::size_t kHeaderBytes = 256;
// Records per chunk handed to the file: small enough to keep the generator
// at a few hundred KiB whatever the map's size.
constexpr std::int32_t kChunkRecords = 8192;
// The largest step between neighbouring points of a polyline, about a
// thirtieth of a degree: polylines cross tile edges now and then, and a
// second point written outside its tile stays far inside 16-bit range.
constexpr std::int32_t kMaxStep = 1200;

using Random = std::mt19937;

// A draw from lo to hi inclusive. std::uniform_int_distribution is left
// alone because its results differ between standard libraries.
std::int32_t Draw(Random& random, std::int32_t lo, std::int32_t hi) {
  const std::uint32_t span = static_cast<std::uint32_t>(hi - lo) + 1;
  return lo + static_cast<std::int32_t>(random() % span);
}

MapPoint DrawPlace(Random& random, const SyntheticMapShape& shape) {
  return {kSyntheticWestX + Draw(random, 0, shape.width), kSyntheticNorthY + Draw(random, 0, shape.height)};
}

// One step of a polyline's walk, turned back at the map's edges.
std::int32_t Step(Random& random, std::int32_t at, std::int32_t low, std::int32_t extent) {
  std::int32_t next = at + Draw(random, -kMaxStep, kMaxStep);
  if (next < low) next = 2 * low - next;
  if (next > low + extent) next = 2 * (low + extent) - next;
  return next;
}

// Mostly short polylines, now and then a long one.
std::int32_t DrawPolylineLength(Random& random) {
  return Draw(random, 0, 19) == 0 ? Draw(random, 100, 600) : Draw(random, 2, 40);
}

// A colour 0 to 15 in the low bits; the high bits vary too but never make
// the code 255, which would start a polyline.
std::uint8_t DrawColourCode(Random& random) {
  return static_cast<std::uint8_t>(Draw(random, 0, 15) + 16 * Draw(random, 0, 14));
}

std::string PaddedText(const std::string& text, std::size_t width) {
  std::string padded = text.substr(0, width);
  padded.resize(width, ' ');
  return padded;
}

// Values below 10000 fit the label's field; the rest go out whole after the
// overflow marker.
std::uint16_t DrawLabelValue(Random& random) {
  return static_cast<std::uint16_t>(Draw(random, 0, 3) == 0 ? Draw(random, 0, 65535) : Draw(random, 0, 9999));
}

// The map in chunks of records, under a temporary name until it is whole.
class MapFileWriter {
 public:
  explicit MapFileWriter(const std::string& path) : path_(path), files_(MakeHostFileSystem()) {
    reporting([&] { file_ = files_->createScratchFile(path_ + ".partial"); });
  }

  // The builder's records, without the header it always puts first.
  void appendRecordsOf(const MapBuilder& builder) {
    const std::vector<std::uint8_t> bytes = builder.bytes();
    append(bytes.data() + kHeaderBytes, bytes.size() - kHeaderBytes);
  }

  void appendHeaderOf(const MapBuilder& builder) {
    const std::vector<std::uint8_t> bytes = builder.bytes();
    append(bytes.data(), kHeaderBytes);
  }

  std::uint64_t finish() {
    reporting([&] { file_->publishAs(path_); });
    return written_;
  }

 private:
  void append(const std::uint8_t* data, std::size_t size) {
    reporting([&] { file_->writeAt(written_, std::string_view(reinterpret_cast<const char*>(data), size)); });
    written_ += size;
  }

  // The failure of step, naming the map.
  template <typename Step>
  void reporting(Step step) const {
    try {
      step();
    } catch (const Failure& failure) {
      throw Failure(path_ + ": " + failure.message());
    }
  }

  std::string path_;
  std::unique_ptr<FileSystem> files_;
  std::unique_ptr<ScratchFile> file_;
  std::uint64_t written_ = 0;
};

MapBuilder HeaderFor(const SyntheticMapShape& shape) {
  MapBuilder header;
  header.mapType("WMAP").mapVersion("1.0 ").fileName("SYNTHETIC.MAP").mapName("Timing map").mapMaker("map2dmf");
  header.edges(kSyntheticWestX, kSyntheticWestX + shape.width, kSyntheticNorthY, kSyntheticNorthY + shape.height);
  header.pointCount(shape.pointRecords).labelField(shape.countedLabels);
  return header;
}

void WritePoints(MapFileWriter& file, const SyntheticMapShape& shape, Random& random) {
  MapBuilder chunk;
  std::int32_t remaining = shape.pointRecords;
  while (remaining > 0) {
    std::int32_t length = std::min(DrawPolylineLength(random), remaining);
    // A lone record left over would start a polyline at the very end.
    if (remaining - length == 1) ++length;
    std::vector<MapPoint> points;
    points.reserve(static_cast<std::size_t>(length));
    MapPoint at = DrawPlace(random, shape);
    for (std::int32_t i = 0; i < length; ++i) {
      points.push_back(at);
      at = {Step(random, at.x, kSyntheticWestX, shape.width), Step(random, at.y, kSyntheticNorthY, shape.height)};
    }
    chunk.polyline(DrawColourCode(random), points);
    remaining -= length;
    if (chunk.pointRecordCount() >= kChunkRecords) {
      file.appendRecordsOf(chunk);
      chunk = MapBuilder();
    }
  }
  file.appendRecordsOf(chunk);
}

void WriteCountedLabels(MapFileWriter& file, const SyntheticMapShape& shape, Random& random) {
  MapBuilder chunk;
  for (std::int32_t i = 0; i < shape.countedLabels; ++i) {
    const MapPoint at = DrawPlace(random, shape);
    chunk.label(at.x, at.y, DrawLabelValue(random), PaddedText("LABEL " + std::to_string(i), 32));
    if (chunk.labelRecordCount() >= kChunkRecords) {
      file.appendRecordsOf(chunk);
      chunk = MapBuilder();
    }
  }
  file.appendRecordsOf(chunk);
}

void WriteShortLabels(MapFileWriter& file, const SyntheticMapShape& shape, Random& random) {
  MapBuilder chunk;
  std::int32_t inChunk = 0;
  for (std::int32_t i = 0; i < shape.shortLabels; ++i) {
    const MapPoint at = DrawPlace(random, shape);
    chunk.shortLabel(at.x, at.y, PaddedText("SHORT " + std::to_string(i), 11));
    if (++inChunk >= kChunkRecords) {
      file.appendRecordsOf(chunk);
      chunk = MapBuilder();
      inChunk = 0;
    }
  }
  file.appendRecordsOf(chunk);
}

}  // namespace

std::uint64_t WriteSyntheticMap(const std::string& path, const SyntheticMapShape& shape) {
  Random random(shape.seed);
  MapFileWriter file(path);
  file.appendHeaderOf(HeaderFor(shape));
  WritePoints(file, shape, random);
  WriteCountedLabels(file, shape, random);
  WriteShortLabels(file, shape, random);
  return file.finish();
}

}  // namespace map2dmf
