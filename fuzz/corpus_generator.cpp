// Writes the fuzzers' seed maps: a few small winAPRS maps, sound and
// broken, that between them reach every branch of the reader and of a
// conversion, so that fuzzing starts from inputs that already go deep.
// Usage: fuzz_corpus_generator CORPUS_DIR (writes CORPUS_DIR/<target>/<name>).

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "common/grid_units.h"
#include "mapbuild/map_builder.h"
#include "platform/file_system.h"
#include "platform/host.h"

namespace map2dmf {
namespace {

// Ignored header bytes that the conversion fuzzer reads as the earlier pen
// and as the byte count after which its second run's disk is full.
MapBuilder& SteerRun(MapBuilder& map, std::uint8_t pen, std::uint32_t diskLimit) {
  return map.headerByte(255, pen)
      .headerByte(252, static_cast<std::uint8_t>(diskLimit >> 16))
      .headerByte(253, static_cast<std::uint8_t>(diskLimit >> 8))
      .headerByte(254, static_cast<std::uint8_t>(diskLimit));
}

// 43 N to 38 N, 89 W to 85 W: five bands of three and four columns.
MapBuilder Midwest() {
  MapBuilder map;
  map.mapType("WMAP")
      .mapVersion("0100")
      .fileName("midwest.map")
      .mapName("Midwest")
      .mapMaker("KB9")
      .edges(MapUnitsX(89), MapUnitsX(85), MapUnitsY(43), MapUnitsY(38));
  return map;
}

std::vector<std::uint8_t> SoundMap() {
  MapBuilder map = Midwest();
  map.polyline(9, {MapPointAt(42.5, 88.9), MapPointAt(42.4, 88.5), MapPointAt(41.5, 87.0)})
      .polyline(0, {MapPointAt(40.0, 86.0), MapPointAt(39.5, 85.5)})
      .polyline(12, {MapPointAt(42.9, 88.9), MapPointAt(42.8, 88.8)})
      .label(MapUnitsX(88.0), MapUnitsY(42.0), 146, "Rockford")
      .label(MapUnitsX(86.5), MapUnitsY(39.2), 12000, "Too wide a value")
      .shortLabel(MapUnitsX(87.6), MapUnitsY(41.9), "CHICAGO");
  SteerRun(map, 0, 700);
  return map.bytes();
}

// Two 255 records in a row, a point leaving and re-entering a tile, and a
// polyline begun by the last point record, whose second point is the
// first counted label's start.
std::vector<std::uint8_t> AwkwardPolylines() {
  MapBuilder map = Midwest();
  const MapPoint inside = MapPointAt(42.5, 88.5);
  const MapPoint outside = MapPointAt(30.0, 70.0);
  map.point(255, inside.x, inside.y)
      .point(255, inside.x + 100, inside.y)
      .point(3, outside.x, outside.y)
      .point(3, inside.x + 200, inside.y + 200)
      .point(255, inside.x, inside.y)
      .label(inside.x, inside.y, 7, "After the last point");
  SteerRun(map, 3, 1200);
  return map.bytes();
}

// The second point of a polyline lies far outside its tile: its plot
// coordinates do not fit in 16 bits.
std::vector<std::uint8_t> OverflowingPoint() {
  MapBuilder map = Midwest();
  map.polyline(2, {MapPointAt(42.5, 88.5), MapPointAt(-60.0, 88.5)});
  return map.bytes();
}

// A far northern map: bands of one and two columns.
std::vector<std::uint8_t> Arctic() {
  MapBuilder map;
  map.edges(MapUnitsX(20), MapUnitsX(10), MapUnitsY(80), MapUnitsY(75))
      .polyline(4, {MapPointAt(79.5, 19.0), MapPointAt(77.0, 15.0)})
      .shortLabel(MapUnitsX(15.0), MapUnitsY(78.0), "SVALBARD");
  return map.bytes();
}

// Counts far beyond the records present.
std::vector<std::uint8_t> HugeCounts() {
  MapBuilder map = Midwest();
  map.polyline(5, {MapPointAt(42.5, 88.5), MapPointAt(42.4, 88.4)}).pointCount(2147483647).labelField(65535);
  return map.bytes();
}

// A label field of 65536 (no counted labels) and one of 40000.
std::vector<std::uint8_t> LabelFieldWrapped() {
  MapBuilder map = Midwest();
  map.label(MapUnitsX(88.0), MapUnitsY(42.0), 1, "Read as a short label").labelField(65536);
  return map.bytes();
}

std::vector<std::uint8_t> LabelFieldNegative() {
  MapBuilder map = Midwest();
  map.label(MapUnitsX(88.0), MapUnitsY(42.0), 1, "One of forty thousand").labelField(40000);
  return map.bytes();
}

// The file ends inside the points area.
std::vector<std::uint8_t> CutInPoints() {
  MapBuilder map = Midwest();
  map.polyline(1, {MapPointAt(42.5, 88.5), MapPointAt(42.4, 88.4), MapPointAt(42.3, 88.3)});
  std::vector<std::uint8_t> bytes = map.bytes();
  bytes.resize(bytes.size() - 5);
  return bytes;
}

// 50 trailing bytes: one whole short label and six bytes of the next.
std::vector<std::uint8_t> PartialTrailer() {
  MapBuilder map = Midwest();
  map.shortLabel(MapUnitsX(88.0), MapUnitsY(42.0), "WHOLE").trailingBytes(std::string("\0\0\x00\x44\x55\x66", 6));
  return map.bytes();
}

std::vector<std::uint8_t> NegativePointCount() {
  MapBuilder map = Midwest();
  map.polyline(6, {MapPointAt(42.5, 88.5), MapPointAt(42.4, 88.4)}).pointCount(-3);
  return map.bytes();
}

// A west edge so far east that the tiles' edges leave 32 bits.
std::vector<std::uint8_t> EdgeBeyondRange() {
  MapBuilder map;
  map.edges(2147480000, 2147483647, MapUnitsY(43), MapUnitsY(38));
  return map.bytes();
}

// The map's corner at 90 N, 180 W, where zero-filled records land.
std::vector<std::uint8_t> NorthWestCorner() {
  MapBuilder map;
  map.edges(0, kMapUnitsPerDegree, 0, 5 * kMapUnitsPerDegree)
      .point(255, 0, 0)
      .point(7, 100, 100)
      .label(0, 0, 1, "Pole")
      .pointCount(4)
      .labelField(3);
  return map.bytes();
}

std::vector<std::uint8_t> Prefix(const std::vector<std::uint8_t>& bytes, std::size_t size) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(size, bytes.size()))};
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Seeds() {
  const std::vector<std::uint8_t> sound = SoundMap();
  return {
      {"empty", {}},
      {"short_header", Prefix(sound, 100)},
      {"header_only", Prefix(Midwest().bytes(), 256)},
      {"sound", sound},
      {"awkward_polylines", AwkwardPolylines()},
      {"overflowing_point", OverflowingPoint()},
      {"arctic", Arctic()},
      {"huge_counts", HugeCounts()},
      {"label_field_wrapped", LabelFieldWrapped()},
      {"label_field_negative", LabelFieldNegative()},
      {"cut_in_points", CutInPoints()},
      {"partial_trailer", PartialTrailer()},
      {"negative_point_count", NegativePointCount()},
      {"edge_beyond_range", EdgeBeyondRange()},
      {"north_west_corner", NorthWestCorner()},
  };
}

// Written whole under a temporary name, so that a seed is never cut short.
void WriteSeed(FileSystem& files, const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const std::unique_ptr<ScratchFile> file = files.createScratchFile(path + ".partial");
  file->writeAt(0, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  file->publishAs(path);
}

int Generate(const std::filesystem::path& corpus) {
  const std::unique_ptr<FileSystem> files = MakeHostFileSystem();
  for (const char* target : {"convert_map_fuzzer", "source_map_reader_fuzzer"}) {
    const std::filesystem::path directory = corpus / target;
    std::filesystem::create_directories(directory);
    for (const auto& [name, bytes] : Seeds()) {
      const std::string path = HostText(directory / name);
      try {
        WriteSeed(*files, path, bytes);
      } catch (const Failure& failure) {
        std::cerr << "cannot write " << path << ": " << failure.message() << "\n";
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace
}  // namespace map2dmf

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "Usage: fuzz_corpus_generator CORPUS_DIR\n";
    return 2;
  }
  try {
    return map2dmf::Generate(argv[1]);
  } catch (const std::exception& error) {
    std::cerr << "fuzz_corpus_generator: " << error.what() << "\n";
    return 1;
  }
}
