/*
 * Lays the tile grid for a map header and counts the records of a finished map file that fall
 * outside it. The grid is walked once, when TileGridCoverage is built, and kept as plain
 * rectangles in map units. CheckTileCoverage then reads the file once from front to back, header,
 * points and labels in that order, and tests each position against those rectangles.
 */
#include "gis/tile_coverage.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "common/failure.h"
#include "tiling/tile_grid.h"

namespace map2dmf {
namespace {

// Undoes the map unit scale: x = 2070000 is 57.5 degrees east of 180 W, so -122.5.
double EastLongitudeOf(std::int32_t x) { return x / 36000.0 - 180.0; }
double LatitudeOf(std::int32_t y) { return 90.0 - y / 36000.0; }

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Records one after another from a file, through a buffer of many.
class RecordReader {
 public:
  explicit RecordReader(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "rb")) {
    if (!file_) fail();
  }
  // The next size bytes, or nullptr at the end of the file (a record cut
  // short included).
  const std::uint8_t* next(std::size_t size) {
    // The returned pointer leads into the buffer and holds only until the following call, which
    // may move the bytes. A size above the buffer's 65536 bytes could never be met.
    if (end_ - at_ < size) refill();
    if (end_ - at_ < size) return nullptr;
    const std::uint8_t* record = &buffer_[at_];
    at_ += size;
    return record;
  }

 private:
  void refill() {
    // The unread start of a record moves to the front so that the read completes it in one piece.
    // The ranges can overlap, hence memmove.
    std::memmove(buffer_.data(), &buffer_[at_], end_ - at_);
    end_ -= at_;
    at_ = 0;
    end_ += std::fread(&buffer_[end_], 1, buffer_.size() - end_, file_.get());
    // A short read alone may just be the end of the file; only the error flag tells a failure from
    // it.
    if (std::ferror(file_.get())) fail();
  }
  [[noreturn]] void fail() const { throw Failure("cannot read " + path_ + ": " + std::strerror(errno)); }

  std::string path_;
  std::unique_ptr<std::FILE, CloseFile> file_;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(std::size_t{1} << 16);
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

SourceHeader DecodeHeaderEdges(const std::uint8_t* bytes) {
  SourceHeader header;
  header.westX = ReadBigEndian32(&bytes[84]);
  header.eastX = ReadBigEndian32(&bytes[88]);
  header.northY = ReadBigEndian32(&bytes[92]);
  header.southY = ReadBigEndian32(&bytes[96]);
  header.pointCount = ReadBigEndian32(&bytes[108]);
  header.labelCount = static_cast<std::int16_t>(ReadBigEndian16(&bytes[114]));
  return header;
}

}  // namespace

TileGridCoverage::TileGridCoverage(const SourceHeader& header) {
  // Starts at infinity so that the first band's edge replaces it, whatever it is.
  double east = std::numeric_limits<double>::infinity();
  std::int16_t band = 0;
  std::int32_t bandRight = 0;
  // Keeps the smallest of the bands' right edges. With bands ending at x = 2160000 and 2124000,
  // east becomes -121, because past that the second band has no tile. Band 0 means that none has
  // begun.
  const auto endBand = [&] {
    if (band != 0) east = std::min(east, EastLongitudeOf(bandRight));
  };
  TileGrid::Walk(header, "", [&](const Tile& tile) {
    // A change of band number closes the band before, which relies on the walk giving each band's
    // tiles together.
    if (tile.band != band) {
      endBand();
      band = tile.band;
      bandRight = tile.right;
    }
    bandRight = std::max(bandRight, tile.right);
    tiles_.push_back({tile.top, tile.bottom, tile.left, tile.right});
  });
  // No change of number follows the last band, so it is closed here.
  endBand();
  // The last tile walked gives the south edge; without tiles the box has no height.
  const std::int32_t south = tiles_.empty() ? header.northY : tiles_.back().bottom;
  covered_ = {EastLongitudeOf(header.westX), LatitudeOf(south), east, LatitudeOf(header.northY)};
}

// Tests the tiles and not the covered box, since a band may reach further east than the box does.
bool TileGridCoverage::holds(std::int32_t x, std::int32_t y) const {
  return std::any_of(tiles_.begin(), tiles_.end(), [&](const Area& area) {
    return area.left <= x && x <= area.right && area.top <= y && y <= area.bottom;
  });
}

TileCoverage CheckTileCoverage(const std::string& path) {
  RecordReader reader(path);
  const std::uint8_t* headerBytes = reader.next(kHeaderSize);
  if (!headerBytes) throw Failure(path + " is shorter than a map header");
  const SourceHeader header = DecodeHeaderEdges(headerBytes);
  const TileGridCoverage grid(header);
  TileCoverage coverage{grid.tileCount(), grid.coveredBox(), 0, 0};
  // The header's point count decides where points stop and labels begin. A file that ends sooner
  // ends the loop, and the labels, which are read to the end of the file, then count none.
  for (std::int32_t i = 0; i < header.pointCount; ++i) {
    const std::uint8_t* bytes = reader.next(kPointRecordSize);
    if (!bytes) break;
    const PointRecord point = DecodePointRecord(bytes);
    if (!grid.holds(point.x, point.y)) ++coverage.pointsOutside;
  }
  // Counted and short labels keep their position at the same offsets.
  while (const std::uint8_t* bytes = reader.next(kLabelRecordSize)) {
    const LabelRecord label = DecodeLabelRecord(bytes);
    if (!grid.holds(label.x, label.y)) ++coverage.labelsOutside;
  }
  return coverage;
}

}  // namespace map2dmf
