// map2dmf_import_bench: times `mapgen import` on generated GIS data against
// GDAL's own ogr2ogr copying the same data to GeoJSON, in one run, and
// measures the peak memory of each.
//
// It writes, through GDAL, a GeoPackage of random-walk lines (100 vertices
// each) with a road class, and named points with a population: one data
// set of 1,000,000 vertices and one of 4,000,000, so that the import's
// peak memory can be seen not to grow with its input. Each program runs as
// its own child process (the real executables, as a user runs them); the
// time is the best of --repeat runs (3 by default), the peak resident set
// the highest.
//
// Usage: map2dmf_import_bench [--repeat N] [--keep] [--small-only]
//                             [--mapgen PATH] [--ogr2ogr PATH]
// Work files (some 400 MB) go to a new directory under $TMPDIR (else /tmp),
// removed at the end unless --keep is given.

#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/timing_main.h"
#include "bench/work_directory.h"
#include "common/failure.h"
#include "platform/file_system.h"
#include "platform/host.h"

namespace map2dmf {
namespace {

namespace fs = std::filesystem;

constexpr int kVerticesPerLine = 100;

struct Options {
  int repeat = 3;
  bool keep = false;
  bool smallOnly = false;
  std::string mapgen;
  std::string ogr2ogr = "ogr2ogr";
};

struct Measurement {
  double bestSeconds = 1e300;
  long peakKiB = 0;
};

// Lines wandering over five degrees around 47 N 122 W, and one named point
// for every twenty lines.
void WriteDataSet(const fs::path& path, long vertices) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
  if (!driver) throw std::runtime_error("GDAL has no GeoPackage driver");
  GDALDatasetUniquePtr dataset(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!dataset) throw std::runtime_error("cannot create " + path.string());
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  // One layer of lines and points together, as GeoJSON holds them, so that
  // ogr2ogr copies the whole data set.
  OGRLayer* layer = dataset->CreateLayer("features", &wgs84, wkbUnknown, nullptr);
  OGRFieldDefn highway("highway", OFTString);
  OGRFieldDefn name("name", OFTString);
  OGRFieldDefn population("pop", OFTInteger);
  layer->CreateField(&highway);
  layer->CreateField(&name);
  layer->CreateField(&population);
  std::mt19937 random(1);
  std::uniform_real_distribution<double> start(0.0, 5.0);
  std::uniform_real_distribution<double> step(-0.01, 0.01);
  const char* classes[] = {"motorway", "primary", "residential", "track"};
  dataset->StartTransaction();
  for (long line = 0; line < vertices / kVerticesPerLine; ++line) {
    OGRFeature feature(layer->GetLayerDefn());
    feature.SetField("highway", classes[line % 4]);
    OGRLineString geometry;
    double x = -124.5 + start(random), y = 44.5 + start(random);
    for (int i = 0; i < kVerticesPerLine; ++i) {
      geometry.addPoint(x, y);
      x = std::clamp(x + step(random), -124.5, -119.5);
      y = std::clamp(y + step(random), 44.5, 49.5);
    }
    feature.SetGeometry(&geometry);
    if (layer->CreateFeature(&feature) != OGRERR_NONE) throw std::runtime_error("cannot write " + path.string());
    if (line % 20 == 0) {
      OGRFeature place(layer->GetLayerDefn());
      place.SetField("name", ("PLACE " + std::to_string(line / 20)).c_str());
      place.SetField("pop", static_cast<int>(line % 60000));
      OGRPoint at(x, y);
      place.SetGeometry(&at);
      if (layer->CreateFeature(&place) != OGRERR_NONE) throw std::runtime_error("cannot write " + path.string());
    }
  }
  dataset->CommitTransaction();
}

// One run of the command as a child process: its wall time and peak
// resident set. What it prints goes to log, shown when it fails.
Measurement RunOnce(const std::vector<std::string>& command, const fs::path& log) {
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const auto began = std::chrono::steady_clock::now();
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    // The child's standard streams, pointed at the log before it starts:
    // the program's own output, not a file it opens.
    std::freopen(log.c_str(), "w", stdout);
    std::freopen(log.c_str(), "a", stderr);
    ::execvp(argv[0], argv.data());
    std::perror(argv[0]);
    std::_Exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) throw std::runtime_error("cannot wait for " + command[0]);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string said;
    try {
      std::vector<std::uint8_t> buffer(4096);
      buffer.resize(MakeHostFileSystem()->openFile(log.string())->readAt(0, buffer));
      said.assign(buffer.begin(), buffer.end());
    } catch (const Failure&) {
      // No log to show: the failure is told all the same.
    }
    throw std::runtime_error(command[0] + " failed:\n" + said);
  }
  return {took.count(), usage.ru_maxrss};
}

Measurement Measure(const std::vector<std::string>& command, int repeat, const fs::path& output) {
  Measurement best;
  for (int i = 0; i < repeat; ++i) {
    std::error_code ignored;
    fs::remove(output, ignored);
    const Measurement run = RunOnce(command, output.parent_path() / "child.log");
    best.bestSeconds = std::min(best.bestSeconds, run.bestSeconds);
    best.peakKiB = std::max(best.peakKiB, run.peakKiB);
  }
  return best;
}

void PrintRow(const char* what, const Measurement& run, const Measurement& baseline) {
  std::printf("  %-34s %8.3f s  %6.2f x  %8.1f MiB\n", what, run.bestSeconds, run.bestSeconds / baseline.bestSeconds,
              static_cast<double>(run.peakKiB) / 1024.0);
}

void BenchDataSet(const Options& options, const fs::path& work, long vertices) {
  const fs::path data = work / ("data" + std::to_string(vertices) + ".gpkg");
  std::printf("%ld vertices (%ld lines, %ld named points): writing the data set with GDAL...\n", vertices,
              vertices / kVerticesPerLine, (vertices / kVerticesPerLine + 19) / 20);
  std::fflush(stdout);
  WriteDataSet(data, vertices);
  std::printf("  data set %.1f MB\n", static_cast<double>(fs::file_size(data)) / 1e6);

  const fs::path geojson = work / "copy.geojson";
  const fs::path map = work / "MAPBENCH.MAP";
  const Measurement baseline =
      Measure({options.ogr2ogr, "-f", "GeoJSON", geojson.string(), data.string()}, options.repeat, geojson);
  const std::vector<std::string> import{options.mapgen,  "import", "--colour",    "highway=motorway:4,highway=*:14",
                                        "--value-field", "pop",    data.string(), map.string()};
  const Measurement plain = Measure(import, options.repeat, map);
  const auto mapBytes = static_cast<double>(fs::file_size(map));
  std::vector<std::string> clipped = import;
  clipped.insert(clipped.begin() + 2, {"--bbox", "-123.5,45.5,-120.5,48.5"});
  const Measurement box = Measure(clipped, options.repeat, map);

  std::printf("  %-34s %10s  %8s  %12s\n", "", "best time", "ratio", "peak memory");
  PrintRow("ogr2ogr to GeoJSON (baseline)", baseline, baseline);
  PrintRow("mapgen import", plain, baseline);
  PrintRow("mapgen import --bbox (GEOS clip)", box, baseline);
  std::printf("  map %.1f MB (without the box)\n\n", mapBytes / 1e6);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  options.mapgen = (fs::canonical("/proc/self/exe").parent_path().parent_path() / "tools" / "mapgen").string();
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--repeat" && i + 1 < argc) {
      options.repeat = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--keep") {
      options.keep = true;
    } else if (argument == "--small-only") {
      options.smallOnly = true;
    } else if (argument == "--mapgen" && i + 1 < argc) {
      options.mapgen = argv[++i];
    } else if (argument == "--ogr2ogr" && i + 1 < argc) {
      options.ogr2ogr = argv[++i];
    } else {
      throw std::runtime_error(
          "usage: map2dmf_import_bench [--repeat N] [--keep] [--small-only] [--mapgen PATH] "
          "[--ogr2ogr PATH]");
    }
  }
  return options;
}

int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  GDALAllRegister();
  const WorkDirectory work("map2dmf-import-bench", options.keep);
  std::printf("mapgen import beside ogr2ogr, best of %d, work files in %s\n\n", options.repeat, work.path().c_str());
  BenchDataSet(options, work.path(), 1'000'000);
  if (!options.smallOnly) BenchDataSet(options, work.path(), 4'000'000);
  return 0;
}

}  // namespace
}  // namespace map2dmf

int main(int argc, char** argv) {
  return map2dmf::TimingMain("map2dmf_import_bench", [&] { return map2dmf::Main(argc, argv); });
}
