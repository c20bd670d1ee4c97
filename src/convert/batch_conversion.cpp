#include "convert/batch_conversion.h"

#include <memory>
#include <optional>
#include <ostream>
#include <utility>

#include "common/failure.h"
#include "console/null_console.h"
#include "convert/batch_progress.h"
#include "convert/map_conversion.h"
#include "gis/tile_geojson_writer.h"
#include "platform/dos_names.h"
#include "source/selection.h"
#include "tiling/vector_pass.h"

namespace map2dmf {
namespace {

// The host's file system, with the map in hand opened from its real path
// when the conversion asks for the entry's name, and every created file put
// into the output directory.
class BatchFileSystem : public FileSystem {
 public:
  BatchFileSystem(FileSystem& host, std::string outputDirectory)
      : host_(host), outputDirectory_(std::move(outputDirectory)) {}

  void useSource(std::string name, std::string path) {
    sourceName_ = std::move(name);
    sourcePath_ = std::move(path);
  }

  void changeDirectory(const std::string& path) override { host_.changeDirectory(path); }
  std::string currentDirectory() override { return host_.currentDirectory(); }
  std::vector<DirectoryEntry> listMaps() override { return host_.listMaps(); }
  std::uint64_t freeSpace() override { return host_.freeSpace(); }
  std::string listingEntryFor(const std::string& path) override { return host_.listingEntryFor(path); }

  std::unique_ptr<RandomAccessFile> openSource(const std::string& name) override {
    // Nothing but the map named on the command line is ever opened, so that
    // no stray empty map is created.
    if (name != sourceName_) throw Failure("File not found");
    return host_.openSource(sourcePath_);
  }

  std::unique_ptr<OutputFile> createFile(const std::string& name) override {
    return host_.createFile(outputDirectory_ + "/" + name);
  }

 private:
  FileSystem& host_;
  std::string outputDirectory_;
  std::string sourceName_;
  std::string sourcePath_;
};

// What the batch hears of a map: the progress, and with --geojson every
// tile's output copied into a GeoJSON file of the tile's name.
class BatchObserver final : public MapObserver {
 public:
  BatchObserver(BatchProgress& progress, const std::optional<std::string>& geojsonDirectory)
      : progress_(progress), geojsonDirectory_(geojsonDirectory) {}

  void mapOpened(const SourceHeader& header, const MapSummary& summary, int tileCount) override {
    progress_.mapOpened(header, summary, tileCount);
  }
  TileOutput* tileStarted(const Tile& tile) override {
    if (!geojsonDirectory_) return nullptr;
    const std::string stem = UpperCase(tile.fileName.substr(0, tile.fileName.rfind('.')));
    geojson_.emplace(tile, *geojsonDirectory_ + "/" + stem + ".geojson");
    return &*geojson_;
  }
  void tileFinished(const Tile& tile, std::int32_t pointsWritten, std::int32_t labelsWritten) override {
    if (geojson_) {
      geojson_->close();
      geojson_.reset();
    }
    progress_.tileFinished(tile, pointsWritten, labelsWritten);
  }
  void mapFinished() override { progress_.mapFinished(); }

 private:
  BatchProgress& progress_;
  const std::optional<std::string>& geojsonDirectory_;
  std::optional<TileGeoJsonWriter> geojson_;
};

}  // namespace

int RunBatch(const BatchOptions& options, FileSystem& host, Clock& clock, const BatchStreams& streams) {
  const std::string directory = options.outputDirectory.value_or(".");
  BatchFileSystem files(host, directory);
  NullConsole console;
  PenCarry pen;
  for (const std::string& map : options.maps) {
    BatchProgress progress(streams.err, map, streams.errIsTerminal);
    try {
      const Selection selection(host.listingEntryFor(map));
      files.useSource(selection.fileName(), map);
      BatchObserver observer(progress, options.geojsonDirectory);
      ConvertMap(selection.entry(), console, files, clock, pen, &observer);
      PrintMapSummary(streams.out, map, selection, directory, progress);
    } catch (const Failure& failure) {
      progress.interrupted();
      streams.err << kBatchProgram << ": " << map << ": " << failure.message() << "\n";
      return kExitFailure;
    } catch (const Interrupted&) {
      progress.interrupted();
      streams.err << kBatchProgram << ": " << map << ": interrupted\n";
      return kExitInterrupted;
    }
  }
  return kExitSuccess;
}

}  // namespace map2dmf
