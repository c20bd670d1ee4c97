#include "batch/batch_conversion.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

#include "batch/batch_file_system.h"
#include "batch/batch_pipeline.h"
#include "batch/batch_progress.h"
#include "batch/whole_maps.h"
#include "common/failure.h"
#include "common/shown_name.h"
#include "console/null_console.h"
#include "convert/map_conversion.h"
#include "gis/tile_geojson_writer.h"
#include "pictures/overview_picture.h"
#include "pictures/picture_console.h"
#include "pictures/png_writer.h"
#include "pictures/tile_picture.h"
#include "platform/dos_names.h"
#include "platform/host.h"
#include "source/selection.h"
#include "source/source_map_reader.h"
#include "tiling/map_coverage.h"
#include "tiling/vector_pass.h"

namespace map2dmf {
namespace {

// What the batch hears of a map: the progress; with --geojson every
// tile's output copied into a GeoJSON file of the tile's name; with --png
// each tile's picture, written as the tile ends: the screen still holds the
// tile as it stood at its status line (nothing is drawn after the key),
// until the next tile clears it.
class BatchObserver final : public MapObserver {
 public:
  BatchObserver(BatchProgress& progress, FileSystem* geojsonFiles, const PictureConsole* pictures,
                FileSystem* pictureFiles)
      : progress_(progress), geojsonFiles_(geojsonFiles), pictures_(pictures), pictureFiles_(pictureFiles) {}

  void mapOpened(const SourceHeader& header, const MapSummary& summary, int tileCount) override {
    progress_.mapOpened(header, summary, tileCount);
  }
  TileOutput* tileStarted(const Tile& tile) override {
    if (!geojsonFiles_) return nullptr;
    geojson_.emplace(tile, *geojsonFiles_, tile.fileName.substr(0, tile.fileName.rfind('.')) + ".geojson");
    return &*geojson_;
  }
  void tileFinished(const Tile& tile, std::int32_t pointsWritten, std::int32_t labelsWritten) override {
    if (geojson_) {
      geojson_->close();
      geojson_.reset();
    }
    if (pictures_) WritePng(*pictureFiles_, TilePictureName(tile), ScreenPicture(pictures_->screen()));
    progress_.tileFinished(tile, pointsWritten, labelsWritten);
  }
  void mapFinished() override { progress_.mapFinished(); }

 private:
  BatchProgress& progress_;
  FileSystem* geojsonFiles_;
  std::optional<TileGeoJsonWriter> geojson_;
  const PictureConsole* pictures_;
  FileSystem* pictureFiles_;
};

// One more read of the converted map, for what its tiles take; and with
// pictures wanted, one more for its overview.
MapCoverage SurveyMap(FileSystem& files, const Selection& selection, FileSystem* pictureFiles, StopToken stop) {
  SourceMapReader reader(files);
  reader.Open(selection.fileName());
  const SourceHeader header = reader.ReadHeader();
  const MapCoverage coverage = MapCoverage::Measure(reader, header, nullptr, stop);
  if (pictureFiles) {
    const IndexedImage overview = OverviewPicture::Draw(reader, header, selection.baseName(), coverage, stop);
    WritePng(*pictureFiles, OverviewPicture::FileNameFor(selection.baseName()), overview);
  }
  reader.Close();
  return coverage;
}

// What a dry run needs of a map: one read for its coverage, with nothing
// opened but the map.
struct MapPlan {
  std::vector<Tile> tiles;
  MapCoverage coverage;
};
MapPlan PlanMap(FileSystem& files, const Selection& selection, StopToken stop) {
  SourceMapReader reader(files);
  reader.Open(selection.fileName());
  const SourceHeader header = reader.ReadHeader();
  MapPlan plan{TilesOf(header, selection.baseName()), {}};
  // A name the run would fail to create fails here, in the run's order:
  // the log first (".LOG" of an empty base name), then the tiles.
  RequireDosName(UpperCase(selection.baseName()) + ".LOG");
  for (const Tile& tile : plan.tiles) RequireDosName(UpperCase(tile.fileName));
  plan.coverage = MapCoverage::Measure(reader, header, nullptr, stop);
  reader.Close();
  return plan;
}

// A map whose picker entry begins with STOP is never converted there:
// choosing it ends the run.
bool EndsThePickersRun(const std::string& entry) { return entry.starts_with("STOP"); }

// The map's log, BASE.LOG, where BASE is a device name: DOS and Windows
// would write it into the device (or refuse it), so a run that makes it on
// any host makes files no DOS machine can hold. Nothing then.
std::optional<std::string> ReservedLogName(const std::string& entry) {
  try {
    const std::string base = UpperCase(Selection(entry).baseName());
    if (IsReservedDeviceName(base)) return base + ".LOG";
  } catch (const Failure&) {
    // A name too short for a base name is refused before this.
  }
  return std::nullopt;
}

// The name part of a picker entry, as the listing shows it without its
// padding.
std::string NamePartOf(const std::string& entry) {
  std::string name = entry.substr(0, entry.find('.'));
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

// Why a map's name makes no file names, when it makes none: the base name
// is the name part less its first three characters, so a name part of
// fewer than three has none ("Illegal function call" in the interactive
// program) and one of three leaves the log to be named ".LOG" ("Bad file
// name"). Three characters in front of the name would keep its own part.
std::optional<std::string> ShortNameRefusal(const std::string& map, const std::string& entry) {
  const std::string name = NamePartOf(entry);
  if (name.size() > 3) return std::nullopt;
  const std::string base = UpperCase(name);
  const std::string shown = HostText(HostPath(map).filename());
  const std::string prefix = shown.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos ? "MAP" : "map";
  const std::string what = name.size() < 3
                               ? Joined(name, " has fewer than three characters, so there is none")
                               : Joined(name, " has exactly three, so it is empty and the log would be .LOG");
  return Joined(
      "its name makes no file names: the base name of a map's files is its name less its first three "
      "characters, and ",
      what, " (\"", name.size() < 3 ? "Illegal function call" : "Bad file name", "\" in map2dmf); a name such as ",
      ShownName(prefix + shown), " would write ", base, ".LOG and ", base, "AA.DMF, ...; nothing is converted");
}

// Every map's entry, as the picker of its directory would show it, found
// before anything is converted: a name that would end the picker's run,
// that makes no file names, or whose files would be named as a device,
// refuses the whole run. kExitSuccess, or the status the run ends with
// (its message written).
int PickerEntries(const std::vector<std::string>& maps, FileSystem& host, std::ostream& err,
                  std::vector<std::string>& entries) {
  for (const std::string& map : maps) {
    try {
      entries.push_back(host.listingEntryFor(map));
    } catch (const Failure& failure) {
      err << Joined(kBatchProgram, ": ", ShownName(map), ": ", failure.message(), "\n");
      return kExitFailure;
    }
    if (EndsThePickersRun(entries.back())) {
      err << Joined(kBatchProgram, ": ", ShownName(map), ": a map whose name begins with STOP (",
                    TrimmedEntry(entries.back()), ") ends the picker's run when chosen; nothing is converted\n");
      return kExitUsage;
    }
    if (const auto refusal = ShortNameRefusal(map, entries.back())) {
      err << Joined(kBatchProgram, ": ", ShownName(map), ": ", *refusal, "\n");
      return kExitUsage;
    }
    if (const auto log = ReservedLogName(entries.back())) {
      err << Joined(kBatchProgram, ": ", ShownName(map), ": its base name makes ", *log,
                    ", a reserved device name on DOS and Windows; nothing is converted\n");
      return kExitUsage;
    }
  }
  return kExitSuccess;
}

}  // namespace

int DefaultJobs() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : static_cast<int>(std::min<unsigned>(processors, kMostJobs));
}

namespace {

// The run over the maps named, or with whole, over the maps cut from
// them: each map's turn over, whole lets it go.
int RunMaps(const BatchOptions& options, FileSystem& host, Clock& clock, const BatchStreams& streams, StopToken stop,
            WholeMaps* whole) {
  const std::string directory = options.outputDirectory.value_or(".");
  std::optional<BatchFileSystem> pictureFiles;
  if (options.pictureDirectory) pictureFiles.emplace(host, *options.pictureDirectory);
  std::optional<BatchFileSystem> geojsonFiles;
  if (options.geojsonDirectory) geojsonFiles.emplace(host, *options.geojsonDirectory);

  std::vector<std::string> entries;
  if (const int refused = PickerEntries(options.maps, host, streams.err, entries); refused != kExitSuccess) {
    return refused;
  }
  const auto done = [whole](std::size_t index) {
    if (whole) whole->release(index);
  };
  if (whole) whole->start(2 * static_cast<std::size_t>(options.jobs.value_or(DefaultJobs())) + 1);

  // With pictures wanted, the conversion draws into a screen model.
  NullConsole nothingShown(stop);
  PictureConsole screen(stop);
  PictureConsole* pictures = pictureFiles ? &screen : nullptr;
  ConsoleServices& console = pictures ? static_cast<ConsoleServices&>(screen) : nothingShown;
  FileSystem* pictureOutput = pictureFiles ? &*pictureFiles : nullptr;
  const int mapCount = static_cast<int>(options.maps.size());
  const auto placeOf = [mapCount](std::size_t index) { return RunPlace{static_cast<int>(index) + 1, mapCount}; };
  // The end of a map that stops the run: its message, and the status.
  const auto stopped = [&](BatchProgress& progress, const std::string& map, const std::exception_ptr& ending) {
    progress.interrupted();
    try {
      std::rethrow_exception(ending);
    } catch (const Failure& failure) {
      streams.err << Joined(kBatchProgram, ": ", ShownName(map), ": ", failure.message(), "\n");
      return kExitFailure;
    } catch (const OutputClosed&) {
      // Standard error may be what closed; then this line is lost too.
      streams.err << Joined(kBatchProgram, ": ", ShownName(map), ": stopped, ",
                            streams.out ? "standard error" : "standard output", " is closed\n");
      return kExitInterrupted;
    } catch (const Interrupted&) {
      streams.err << Joined(kBatchProgram, ": ", ShownName(map), ": interrupted\n");
      return kExitInterrupted;
    }
  };

  // Each map told as its conversion would go, with the same refusals
  // before it and the same failures of its name and its reading, and
  // nothing created.
  if (options.dryRun) {
    const DryRunTargets targets{directory, options.pictureDirectory ? &*options.pictureDirectory : nullptr,
                                options.geojsonDirectory ? &*options.geojsonDirectory : nullptr};
    for (std::size_t index = 0; index < options.maps.size(); ++index) {
      const std::string& map = options.maps[index];
      BatchProgress progress(streams.err, map, streams.errIsTerminal, placeOf(index));
      try {
        BatchFileSystem files(host, directory);
        const Selection selection(entries[index]);
        files.useSource(selection.fileName(), map);
        const MapPlan plan = PlanMap(files, selection, stop);
        PrintDryRun(streams.out, map, selection, plan.tiles, plan.coverage, targets);
        WarnOfUncoveredRecords(streams.err, map, plan.coverage);
        done(index);
      } catch (const Failure&) {
        return stopped(progress, map, std::current_exception());
      } catch (const Interrupted&) {
        return stopped(progress, map, std::current_exception());
      }
    }
    return kExitSuccess;
  }

  // One map as the interactive program converts it: each tile reads the
  // map again.
  const auto tileByTile = [&](std::size_t index, PenCarry& pen) {
    const std::string& map = options.maps[index];
    BatchProgress progress(streams.err, map, streams.errIsTerminal, placeOf(index));
    BatchObserver observer(progress, geojsonFiles ? &*geojsonFiles : nullptr, pictures, pictureOutput);
    try {
      BatchFileSystem files(host, directory);
      const Selection selection(entries[index]);
      files.useSource(selection.fileName(), map);
      ConvertMap(selection.entry(), console, files, clock, pen, &observer);
      const MapCoverage coverage = SurveyMap(files, selection, pictureOutput, stop);
      PrintMapSummary(streams.out, map, selection, directory, progress, coverage);
      if (pictures) PrintPictures(streams.out, selection, progress.tilesDone(), *options.pictureDirectory);
      WarnOfUncoveredRecords(streams.err, map, coverage);
      done(index);
      return kExitSuccess;
    } catch (const Failure&) {
      return stopped(progress, map, std::current_exception());
    } catch (const Interrupted&) {
      return stopped(progress, map, std::current_exception());
    }
  };
  // The GeoJSON copy and the pictures follow the passes of one tile at a
  // time.
  if (options.tileByTile || options.geojsonDirectory || options.pictureDirectory || !host.canStageFiles()) {
    PenCarry pen;
    for (std::size_t index = 0; index < options.maps.size(); ++index) {
      const int status = tileByTile(index, pen);
      if (status != kExitSuccess) return status;
    }
    return kExitSuccess;
  }

  // A map converted in one sweep, told as the tile-by-tile conversion
  // tells it.
  const auto tellSwept = [&](std::size_t index, const MapSweep& sweep) {
    const std::string& map = options.maps[index];
    BatchProgress progress(streams.err, map, streams.errIsTerminal, placeOf(index));
    try {
      sweep.report(progress);
      PrintMapSummary(streams.out, map, Selection(entries[index]), directory, progress, sweep.coverage());
      WarnOfUncoveredRecords(streams.err, map, sweep.coverage());
      done(index);
      return kExitSuccess;
    } catch (const Interrupted&) {
      return stopped(progress, map, std::current_exception());
    }
  };
  const auto tellInterrupted = [&](std::size_t index) {
    BatchProgress progress(streams.err, options.maps[index], streams.errIsTerminal, placeOf(index));
    return stopped(progress, options.maps[index], std::make_exception_ptr(Interrupted()));
  };
  // Said at most once a run: from then on the maps go one after another.
  const auto tellOneAtATime = [&](std::optional<std::size_t> index, const std::string& reason, int jobs) {
    if (index) {
      streams.err << Joined(kBatchProgram, ": ", reason, " with ", jobs,
                            " maps at once; going on one map at a time from ", ShownName(options.maps[*index]), "\n");
    } else {
      streams.err << Joined(kBatchProgram, ": cannot start ", jobs, " jobs (", reason,
                            "); going on one map at a time\n");
    }
  };
  BatchPipeline pipeline(options, entries, host, clock, options.jobs.value_or(DefaultJobs()),
                         {tileByTile, tellSwept, tellInterrupted, tellOneAtATime}, stop);
  return pipeline.run();
}

// What cutting left of a source in no map, as cutting it warns.
void WarnOfUnplacedRecords(std::ostream& err, const std::vector<std::string>& sources, const WholeMaps& whole) {
  for (std::size_t source = 0; source < sources.size(); ++source) {
    const std::int64_t unplaced = whole.unplacedOf(source);
    if (unplaced == 0) continue;
    err << Joined(kBatchProgram, ": warning: ", ShownName(sources[source]), ": ", unplaced,
                  unplaced == 1 ? " record lies" : " records lie",
                  " outside every tile a map can have (off the earth, or within 0.005 degrees of the south pole)\n");
  }
}

// The overview of each source with every cut map's grid and name on it,
// as cutting with pictures draws it: titled with the cut maps' first five
// characters, each grid named by its map's name before the ".".
void DrawWholeOverviews(FileSystem& host, const std::vector<std::string>& sources, const WholeMaps& whole,
                        FileSystem& pictureFiles, StopToken stop) {
  std::size_t first = 0;
  for (std::size_t source = 0; source < sources.size(); ++source) {
    const SplitPlan& plan = whole.planOf(source);
    if (plan.grids.empty()) continue;
    std::vector<OverviewGrid> grids;
    for (std::size_t grid = 0; grid < plan.grids.size(); ++grid) {
      const std::string& name = whole.parts()[first + grid].entry;
      grids.push_back({UpperCase(name.substr(0, name.find('.'))), plan.grids[grid].tiles});
    }
    const std::string title = whole.parts()[first].entry.substr(0, 5);
    first += plan.grids.size();
    try {
      SourceMapReader reader(host);
      reader.Open(sources[source]);
      const SourceHeader header = reader.ReadHeader();
      const IndexedImage picture = OverviewPicture::DrawWhole(reader, header, title, grids, stop);
      reader.Close();
      WritePng(pictureFiles, OverviewPicture::FileNameFor(title), picture);
    } catch (const Failure& failure) {
      throw Failure(Joined(ShownName(sources[source]), ": ", failure.message()));
    }
  }
}

// A step of the whole-map run outside any one map's conversion: a failure
// or an interrupt is told as the run tells them, and gives its status.
template <typename Step>
int Told(const BatchStreams& streams, Step step) {
  try {
    step();
    return kExitSuccess;
  } catch (const Failure& failure) {
    streams.err << Joined(kBatchProgram, ": ", failure.message(), "\n");
    return kExitFailure;
  } catch (const Interrupted&) {
    streams.err << Joined(kBatchProgram, ": interrupted\n");
    return kExitInterrupted;
  }
}

}  // namespace

int RunBatch(const BatchOptions& options, FileSystem& host, Clock& clock, const BatchStreams& streams, StopToken stop) {
  if (!options.whole) return RunMaps(options, host, clock, streams, stop, nullptr);
  WholeMaps whole(host, options.outputDirectory.value_or("."), stop);
  if (const int status = Told(streams, [&] { whole.plan(options.maps); }); status != kExitSuccess) return status;
  BatchOptions cut = options;
  cut.maps.clear();
  for (const WholeMaps::Part& part : whole.parts()) cut.maps.push_back(part.path);
  const int status = RunMaps(cut, whole, clock, streams, stop, &whole);
  if (status != kExitSuccess || options.dryRun) return status;
  if (options.pictureDirectory) {
    const int drawn = Told(streams, [&] {
      BatchFileSystem pictureFiles(host, *options.pictureDirectory);
      DrawWholeOverviews(host, options.maps, whole, pictureFiles, stop);
    });
    if (drawn != kExitSuccess) return drawn;
  }
  WarnOfUnplacedRecords(streams.err, options.maps, whole);
  return status;
}

}  // namespace map2dmf
