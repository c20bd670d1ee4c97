#include "interactive/main_driver.h"

#include <utility>

#include "common/failure.h"
#include "common/shown_name.h"
#include "convert/map_conversion.h"
#include "screens/map_picker.h"
#include "screens/map_summary_screen.h"
#include "source/selection.h"
#include "source/source_map_reader.h"
#include "tiling/map_coverage.h"
#include "tiling/vector_pass.h"

namespace map2dmf {
namespace {

constexpr int kStartUpRows = 25;
constexpr int kMostKeysDiscarded = 256;

bool IsLeadingSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsTrailingSpace(char c) { return c == ' ' || c == '\t'; }

// Below the summary's rows, a word for a map that reaches beyond its
// tiles. It costs one more read of the map, one pass from the point records
// to the end with nothing held; every tile reads it again anyway.
class CoverageNote final : public MapObserver {
 public:
  void summaryShown(MapSummaryScreen& screen, SourceMapReader& reader, const SourceHeader& header,
                    const Selection& selection) override {
    MapCoverage coverage;
    try {
      coverage = MapCoverage::Measure(reader, header);
    } catch (const Failure&) {
      // The first tile reads the same bytes and fails there, at its own
      // place, as it did before there was a note.
      return;
    }
    const auto note = MapSummaryScreen::CoverageNote(coverage, TileGrid::TileCount(header), selection.fileName());
    if (note) screen.showNote(*note);
  }
};

// Outside text in quotes, unless ShownName quotes it already.
std::string Named(const std::string& text) {
  const std::string shown = ShownName(text);
  return shown == text ? "\"" + text + "\"" : shown;
}

std::string FolderNamed(const std::string& typedPath) {
  return typedPath.empty() ? "the current folder" : "the folder " + Named(typedPath);
}

std::string WithoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string MissingFolder(const std::string& typedPath, const std::string& folderExample) {
  std::string words = FolderNamed(typedPath) + " does not exist";
  if (typedPath.starts_with("~")) {
    words += " (map2dmf does not expand ~ to the home folder as a shell does: type the full path, such as " +
             folderExample + ")";
  }
  return words +
         "; run map2dmf again and type the folder that holds the *.map files, or press Enter for the current "
         "folder";
}

// The base name is the name part less its first three characters: a name
// part of three has an empty one (the log would be ".LOG"), a shorter one
// none; the same name with three more characters in front keeps its own.
std::string NameWithoutBaseName(const std::string& selection) {
  const std::string name = WithoutTrailingBlanks(selection.substr(0, selection.find('.')));
  const std::string extension =
      selection.find('.') == std::string::npos ? "" : WithoutTrailingBlanks(selection.substr(selection.find('.')));
  const std::string what = name.size() < 3 ? "it has fewer than three, so there is none"
                                           : "it has three, so it is empty and the log would be named .LOG";
  return "the map " + Named(name + extension) +
         " makes no file names: the base name of a map's files is its name less its first three characters, and " +
         what + "; rename it with three more characters in front, such as " + Named("MAP" + name + extension) +
         " (which writes " + name + ".LOG and " + name + "AA.DMF, ...)";
}

}  // namespace

std::string PlainWordsAfter(const std::string& message, const FailureScene& scene) {
  using Step = FailureScene::Step;
  switch (scene.step) {
    case Step::kChangingDirectory:
      if (message == "Path not found") return MissingFolder(scene.typedPath, scene.folderExample);
      if (message == "Path/File access error") {
        return FolderNamed(scene.typedPath) + " cannot be opened: its permissions refuse it to this user";
      }
      break;
    case Step::kListing:
      if (message == "File not found") {
        return "there is no *.map file in " + FolderNamed(scene.typedPath) +
               "; put the maps there, or run map2dmf again and type the folder that holds them";
      }
      break;
    case Step::kConverting: {
      const std::size_t nameLength = WithoutTrailingBlanks(scene.selection.substr(0, scene.selection.find('.'))).size();
      if ((message == "Illegal function call" && nameLength < 3) || (message == "Bad file name" && nameLength == 3)) {
        return NameWithoutBaseName(scene.selection);
      }
      break;
    }
    case Step::kStarting: break;
  }
  return "";
}

std::optional<std::string> PathFromTypedLine(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && IsLeadingSpace(line[at])) ++at;

  std::string path;
  if (at < line.size() && line[at] == '"') {
    const std::size_t close = line.find('"', at + 1);
    const std::size_t end = close == std::string_view::npos ? line.size() : close;
    path = line.substr(at + 1, end - at - 1);
    at = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    const std::size_t comma = line.find(',', at);
    const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
    path = line.substr(at, end - at);
    while (!path.empty() && path.back() == ' ') path.pop_back();
    at = end;
  }

  for (; at < line.size(); ++at) {
    if (!IsTrailingSpace(line[at])) return std::nullopt;
  }
  return path;
}

MainDriver::MainDriver(ConsoleServices& console, FileSystem& fileSystem, Clock& clock, bool redirected,
                       std::function<void()> shortPause)
    : console_(console),
      fileSystem_(fileSystem),
      clock_(clock),
      redirected_(redirected),
      shortPause_(std::move(shortPause)) {}

int MainDriver::run() {
  failureReport_.clear();
  plainWords_.clear();
  scene_ = FailureScene{};
  scene_.folderExample = fileSystem_.folderExample();
  try {
    greet();
    askForMapDirectory();
    convertUntilStop();
  } catch (const Interrupted&) {
    return kExitInterrupted;
  } catch (const Failure& failure) {
    // Every file of the failed step has been closed on the way here, each
    // keeping what was written to it.
    try {
      plainWords_ = PlainWordsAfter(failure.message(), scene_);
      reportFailure(failure.message(), failure.placeText());
    } catch (const Interrupted&) {
      return kExitInterrupted;
    }
    return kExitFailure;
  }
  restoreStartUpConsole();
  return kExitSuccess;
}

void MainDriver::greet() {
  console_.clearScreen();
  console_.writeText("winAPRS to dos ARPS map conversion code", true);
  console_.writeText("Beta test version 1.0 of 04 May 97", true);
  console_.writeText("Please enter dos path to DCW maps", true);
}

void MainDriver::askForMapDirectory() {
  console_.writeText("default is current directory", false);
  std::optional<std::string> path;
  for (;;) {
    console_.writeText("? ", false);
    path = PathFromTypedLine(console_.readLine());
    if (path) break;
    console_.writeText("", true);
    console_.writeText("Redo from start", true);
  }
  scene_.typedPath = *path;
  scene_.step = FailureScene::Step::kChangingDirectory;
  if (!path->empty()) fileSystem_.changeDirectory(*path);
}

void MainDriver::convertUntilStop() {
  MapPicker picker(console_, fileSystem_);
  // The pen and its colour carry over from one map to the next.
  PenCarry pen;
  CoverageNote note;
  for (;;) {
    scene_.step = FailureScene::Step::kListing;
    const std::string selection = picker.pick();
    // A map whose name begins with these letters ends the run as well.
    if (selection.starts_with("STOP")) return;
    scene_.step = FailureScene::Step::kConverting;
    scene_.selection = selection;
    ConvertMap(selection, console_, fileSystem_, clock_, pen, &note);
  }
}

std::string MainDriver::ReportLineFor(const std::string& message, const std::string& place) {
  return message + " in module " + std::string(kModuleName) + " at address " + place;
}

void MainDriver::reportFailure(const std::string& message, const std::string& place) {
  failureReport_ = ReportLineFor(message, place);
  console_.writeText("", true);
  console_.writeText(failureReport_, true);
  if (!redirected_) awaitKeyToReturn();
  restoreStartUpConsole();
}

void MainDriver::awaitKeyToReturn() {
  console_.writeText("", true);
  console_.writeText("Hit any key to return to system", false);
  if (shortPause_) shortPause_();
  discardTypedKeys();
  WaitForKey(console_);
  console_.writeText("", true);
}

void MainDriver::discardTypedKeys() {
  // Bounded, so that a console whose keys never run dry cannot hold the
  // run here; a keyboard buffer holds far fewer keys.
  for (int key = 0; key < kMostKeysDiscarded; ++key) {
    if (console_.pollKey().empty()) return;
  }
}

void MainDriver::restoreStartUpConsole() {
  try {
    console_.selectTextMode();
    console_.setTextSize(kStartUpRows);
  } catch (const Failure&) {
    // A display too small even for the start-up size: the front end puts
    // the terminal back as it found it anyway.
  }
}

}  // namespace map2dmf
