#include "convert/batch_conversion.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <utility>

#include "common/failure.h"
#include "console/null_console.h"
#include "convert/map_conversion.h"
#include "platform/dos_names.h"
#include "source/selection.h"

namespace map2dmf {
namespace {

constexpr std::string_view kBatchUsage =
    "Usage: map2dmf-batch [-o DIR] MAP...\n"
    "\n"
    "Converts each winAPRS map file (*.map) named, in the order given, into\n"
    "one-degree DOS map files (.dmf) and a processing log (.log), exactly as\n"
    "the interactive map2dmf writes them when the map is chosen in its picker:\n"
    "the same file names, the same bytes, and the log the same apart from its\n"
    "date and time. The pen and colour of the map drawing carry over from one\n"
    "map to the next, as they do within one interactive run.\n"
    "\n"
    "The base name of a map's files is its name without the extension and\n"
    "without its first three characters (mapga1.map writes GA1.LOG and\n"
    "GA1AA.DMF, GA1AB.DMF, ...); a name longer than eight characters is\n"
    "taken in its short form (WASHIN~1.MAP). Existing files of those names\n"
    "are replaced.\n"
    "\n"
    "Options:\n"
    "  -o DIR, --output DIR   write the files into DIR (default: the current\n"
    "                         directory)\n"
    "  -h, --help             show this text\n"
    "\n"
    "Progress goes to standard error, one line per tile (a progress bar when\n"
    "standard error is a terminal); a summary of each converted map goes to\n"
    "standard output.\n"
    "\n"
    "Exit status: 0 when every map was converted; 1 when a conversion failed,\n"
    "with the message and the map's name on standard error: the run stops\n"
    "there, and the files written so far are kept (the failing tile's file\n"
    "ends where the failure came, and the log has no line for it); 2 for\n"
    "errors in the arguments; 130 when interrupted.\n";

void SetOutputDirectory(BatchOptions& options, std::string directory) {
  if (options.outputDirectory) throw ArgumentError("the output directory is given more than once");
  if (directory.empty()) throw ArgumentError("the output directory name is empty");
  options.outputDirectory = std::move(directory);
}

}  // namespace

std::string_view BatchUsage() { return kBatchUsage; }

BatchOptions ParseBatchArguments(const std::vector<std::string>& arguments) {
  BatchOptions options;
  bool optionsEnded = false;
  const std::size_t count = arguments.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      options.maps.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-h" || argument == "--help") {
      options.help = true;
    } else if (argument == "-o" || argument == "--output") {
      if (i + 1 >= count) throw ArgumentError(argument + " needs a directory");
      SetOutputDirectory(options, arguments[++i]);
    } else if (argument.starts_with("--output=")) {
      SetOutputDirectory(options, argument.substr(9));
    } else if (argument.starts_with("-o")) {
      SetOutputDirectory(options, argument.substr(2));
    } else {
      throw ArgumentError("unknown option " + argument);
    }
  }
  return options;
}

void CheckBatchOptions(const BatchOptions& options) {
  namespace fs = std::filesystem;
  if (options.maps.empty()) throw ArgumentError("no map file given");
  std::error_code error;
  if (options.outputDirectory && !fs::is_directory(*options.outputDirectory, error)) {
    throw ArgumentError("the output directory " + *options.outputDirectory + " does not exist");
  }
  // The picker offers only files that are there; the batch takes no other.
  for (const std::string& map : options.maps) {
    if (fs::is_directory(map, error)) throw ArgumentError(map + " is a directory, not a map file");
    if (!fs::exists(map, error)) throw ArgumentError("no such map file: " + map);
  }
}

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

// Totals of one map, and its progress on standard error.
class Progress : public MapObserver {
 public:
  Progress(std::ostream& err, std::string mapName, bool terminal)
      : err_(err), mapName_(std::move(mapName)), terminal_(terminal) {}

  void mapOpened(const SourceHeader&, const MapSummary&, int tileCount) override { tileCount_ = tileCount; }

  void tileFinished(const Tile& tile, std::int32_t pointsWritten, std::int32_t labelsWritten) override {
    ++tilesDone_;
    points_ += pointsWritten;
    labels_ += labelsWritten;
    if (terminal_) {
      drawBar(tile);
    } else {
      err_ << mapName_ << ": tile " << tilesDone_ << "/" << tileCount_ << " " << tile.fileName << ": points "
           << pointsWritten << ", labels " << labelsWritten << "\n";
    }
  }

  void mapFinished() override { endBar(); }

  // A failure leaves the bar standing on its own line, at the tile reached.
  void interrupted() {
    if (barShown_) err_ << "\n";
    barShown_ = false;
  }

  int tilesDone() const { return tilesDone_; }
  std::int64_t points() const { return points_; }
  std::int64_t labels() const { return labels_; }

 private:
  void drawBar(const Tile& tile) {
    constexpr std::size_t kWidth = 20;
    const std::size_t filled =
        tileCount_ > 0 ? static_cast<std::size_t>(tilesDone_) * kWidth / static_cast<std::size_t>(tileCount_) : kWidth;
    err_ << "\r" << mapName_ << " [" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] "
         << tilesDone_ << "/" << tileCount_ << " " << tile.fileName << "\033[K" << std::flush;
    barShown_ = true;
  }

  void endBar() {
    if (barShown_) err_ << "\r\033[K" << std::flush;
    barShown_ = false;
  }

  std::ostream& err_;
  std::string mapName_;
  bool terminal_;
  int tileCount_ = 0;
  int tilesDone_ = 0;
  std::int64_t points_ = 0;
  std::int64_t labels_ = 0;
  bool barShown_ = false;
};

void PrintSummary(std::ostream& out, const std::string& map, const Selection& selection, const std::string& directory,
                  const Progress& progress) {
  out << map << " (" << selection.entry() << "): " << progress.tilesDone() << " tiles, points " << progress.points()
      << ", labels " << progress.labels() << ", log " << UpperCase(selection.baseName()) << ".LOG in " << directory
      << "\n"
      << std::flush;
}

}  // namespace

int RunBatch(const BatchOptions& options, FileSystem& host, Clock& clock, const BatchStreams& streams) {
  const std::string directory = options.outputDirectory.value_or(".");
  BatchFileSystem files(host, directory);
  NullConsole console;
  PenCarry pen;
  for (const std::string& map : options.maps) {
    Progress progress(streams.err, map, streams.errIsTerminal);
    try {
      const Selection selection(host.listingEntryFor(map));
      files.useSource(selection.fileName(), map);
      ConvertMap(selection.entry(), console, files, clock, pen, &progress);
      PrintSummary(streams.out, map, selection, directory, progress);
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
