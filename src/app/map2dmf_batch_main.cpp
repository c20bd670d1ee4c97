// map2dmf-batch: converts winAPRS maps with no screen and no keys. Each map
// is converted as if the operator had chosen it in the picker, so its DOS
// map files and its log come out as the interactive program writes them.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "control/map_conversion.h"
#include "control/recording_console.h"
#include "platform/interrupt.h"
#include "platform/posix_file_system.h"
#include "platform/system_clock.h"

namespace map2dmf {
namespace {

constexpr std::string_view kProgram = "map2dmf-batch";

constexpr std::string_view kUsage =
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

class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Arguments {
  bool help = false;
  std::optional<std::string> outputDirectory;
  std::vector<std::string> maps;
};

void SetOutputDirectory(Arguments& arguments, std::string directory) {
  if (arguments.outputDirectory) throw ArgumentError("the output directory is given more than once");
  if (directory.empty()) throw ArgumentError("the output directory name is empty");
  arguments.outputDirectory = std::move(directory);
}

Arguments ParseArguments(int argc, char** argv) {
  Arguments arguments;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      arguments.maps.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-h" || argument == "--help") {
      arguments.help = true;
    } else if (argument == "-o" || argument == "--output") {
      if (i + 1 >= argc) throw ArgumentError(argument + " needs a directory");
      SetOutputDirectory(arguments, argv[++i]);
    } else if (argument.starts_with("--output=")) {
      SetOutputDirectory(arguments, argument.substr(9));
    } else if (argument.starts_with("-o")) {
      SetOutputDirectory(arguments, argument.substr(2));
    } else {
      throw ArgumentError("unknown option " + argument);
    }
  }
  return arguments;
}

void CheckArguments(const Arguments& arguments) {
  namespace fs = std::filesystem;
  if (arguments.maps.empty()) throw ArgumentError("no map file given");
  std::error_code error;
  if (arguments.outputDirectory && !fs::is_directory(*arguments.outputDirectory, error)) {
    throw ArgumentError("the output directory " + *arguments.outputDirectory + " does not exist");
  }
  // The picker offers only files that are there; the batch takes no other.
  for (const std::string& map : arguments.maps) {
    if (fs::is_directory(map, error)) throw ArgumentError(map + " is a directory, not a map file");
    if (!fs::exists(map, error)) throw ArgumentError("no such map file: " + map);
  }
}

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
  Progress(std::string mapName, bool terminal) : mapName_(std::move(mapName)), terminal_(terminal) {}

  void mapOpened(const SourceHeader&, const MapSummary&, int tileCount) override { tileCount_ = tileCount; }

  void tileFinished(const Tile& tile, std::int32_t pointsWritten, std::int32_t labelsWritten) override {
    ++tilesDone_;
    points_ += pointsWritten;
    labels_ += labelsWritten;
    if (terminal_) {
      drawBar(tile);
    } else {
      std::cerr << mapName_ << ": tile " << tilesDone_ << "/" << tileCount_ << " " << tile.fileName
                << ": points " << pointsWritten << ", labels " << labelsWritten << "\n";
    }
  }

  void mapFinished() override { endBar(); }

  // A failure leaves the bar standing on its own line, at the tile reached.
  void interrupted() {
    if (barShown_) std::cerr << "\n";
    barShown_ = false;
  }

  int tilesDone() const { return tilesDone_; }
  std::int64_t points() const { return points_; }
  std::int64_t labels() const { return labels_; }

 private:
  void drawBar(const Tile& tile) {
    constexpr int kWidth = 20;
    const int filled = tileCount_ > 0 ? tilesDone_ * kWidth / tileCount_ : kWidth;
    std::cerr << "\r" << mapName_ << " [" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] "
              << tilesDone_ << "/" << tileCount_ << " " << tile.fileName << "\033[K" << std::flush;
    barShown_ = true;
  }

  void endBar() {
    if (barShown_) std::cerr << "\r\033[K" << std::flush;
    barShown_ = false;
  }

  std::string mapName_;
  bool terminal_;
  int tileCount_ = 0;
  int tilesDone_ = 0;
  std::int64_t points_ = 0;
  std::int64_t labels_ = 0;
  bool barShown_ = false;
};

std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

void PrintSummary(const std::string& map, const std::string& selection, const std::string& directory,
                  const Progress& progress) {
  std::cout << map << " (" << selection << "): " << progress.tilesDone() << " tiles, points " << progress.points()
            << ", labels " << progress.labels() << ", log " << UpperCase(BaseNameForSelection(selection)) << ".LOG in "
            << directory << "\n"
            << std::flush;
}

void OnBreak(int signal) {
  RequestInterrupt();
  std::signal(signal, SIG_DFL);  // a second break ends the program at once
}

int ConvertAll(const Arguments& arguments) {
  PosixFileSystem host;
  const std::string directory = arguments.outputDirectory.value_or(".");
  BatchFileSystem files(host, directory);
  SystemClock clock;
  RecordingConsole console(false);  // no screen, no key waits, no memory kept
  PenCarry pen;
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  for (const std::string& map : arguments.maps) {
    Progress progress(map, terminal);
    try {
      const std::string selection = ListingEntryFor(map);
      files.useSource(SourceNameForSelection(selection), map);
      ConvertMap(selection, console, files, clock, pen, &progress);
      PrintSummary(map, selection, directory, progress);
    } catch (const Failure& failure) {
      progress.interrupted();
      std::cerr << kProgram << ": " << map << ": " << failure.message() << "\n";
      return 1;
    } catch (const Interrupted&) {
      progress.interrupted();
      std::cerr << kProgram << ": " << map << ": interrupted\n";
      return 130;
    }
  }
  return 0;
}

int Main(int argc, char** argv) {
  Arguments arguments;
  try {
    arguments = ParseArguments(argc, argv);
    if (arguments.help) {
      std::cout << kUsage;
      return 0;
    }
    CheckArguments(arguments);
  } catch (const ArgumentError& error) {
    std::cerr << kProgram << ": " << error.what() << "\n"
              << "Try '" << kProgram << " --help' for more information.\n";
    return 2;
  }
  std::signal(SIGINT, OnBreak);
  std::signal(SIGTERM, OnBreak);
  try {
    return ConvertAll(arguments);
  } catch (const std::exception& error) {
    std::cerr << kProgram << ": " << error.what() << "\n";
    return 1;
  }
}

}  // namespace
}  // namespace map2dmf

int main(int argc, char** argv) { return map2dmf::Main(argc, argv); }
