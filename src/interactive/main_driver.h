#pragma once
// The run of the interactive program from start to end: the greeting and
// the one question for the map directory, then map after map from the
// picker until "STOP", and the failure report that ends the run when any
// step fails.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/exit_status.h"
#include "console/console_services.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace map2dmf {

// The directory typed at the start-up prompt: leading blanks, tabs and line
// feeds skipped; a path in double quotes is taken up to the closing quote
// (or the end of the line), any other up to the first comma with its
// trailing blanks removed. Empty when the current directory stays; nothing
// when the line is refused (anything but blanks or tabs after the path).
std::optional<std::string> PathFromTypedLine(std::string_view line);

// Where the run was when it failed, for the plain words after the report.
struct FailureScene {
  enum class Step { kStarting, kChangingDirectory, kListing, kConverting };
  Step step = Step::kStarting;
  std::string typedPath;                          // the folder typed at the prompt; empty for the current one
  std::string selection;                          // the picker's entry being converted
  std::string folderExample = "/home/NAME/maps";  // a full path as the host writes one
};

// What a DOS message means to someone who never met DOS, naming what was
// typed or chosen (shown as ShownName shows outside text) and saying what
// to do; empty when there is nothing to add.
std::string PlainWordsAfter(const std::string& message, const FailureScene& scene);

class MainDriver {
 public:
  // The module the failure report names: eight characters.
  static constexpr std::string_view kModuleName = "MAP2DMF ";

  // redirected: the keyboard or the screen is not a terminal, so nobody can
  // be asked for a key after a failure. shortPause runs between the failure
  // report's key prompt and discarding the keys typed before it, so that a
  // key still held down does not answer the prompt.
  MainDriver(ConsoleServices& console, FileSystem& fileSystem, Clock& clock, bool redirected,
             std::function<void()> shortPause = {});

  // Runs to the end: kExitSuccess after "STOP", kExitFailure after a
  // failure report, kExitInterrupted at once on the break key.
  int run();

  // "<message> in module <module> at address SSSS:OOOO".
  static std::string ReportLineFor(const std::string& message, const std::string& place);

  // The report line of the failure that ended the run; empty otherwise.
  const std::string& failureReport() const { return failureReport_; }
  // The plain words for that failure (PlainWordsAfter); empty otherwise.
  const std::string& plainWords() const { return plainWords_; }

 private:
  void greet();
  void askForMapDirectory();
  void convertUntilStop();
  void reportFailure(const std::string& message, const std::string& place);
  void awaitKeyToReturn();
  void discardTypedKeys();
  void restoreStartUpConsole();

  ConsoleServices& console_;
  FileSystem& fileSystem_;
  Clock& clock_;
  bool redirected_;
  std::function<void()> shortPause_;
  std::string failureReport_;
  FailureScene scene_;
  std::string plainWords_;
};

}  // namespace map2dmf
