// map2dmf: the interactive converter on a terminal. It asks for the map
// directory, makes it the current one, lets the operator pick maps and
// converts each into its tile files and log there, until "STOP" is chosen.

#include <cstdio>
#include <string>
#include <string_view>

#include "common/exit_status.h"
#include "common/shown_name.h"
#include "common/version.h"
#include "interactive/interactive_program.h"
#include "platform/standard_streams.h"

namespace map2dmf {
namespace {

constexpr std::string_view kUsage =
    "Usage: map2dmf\n"
    "       map2dmf --help | --version\n"
    "\n"
    "Converts winAPRS maps (*.map) into one-degree DOS map files (.dmf) and a\n"
    "processing log (.log) per map. It asks for the directory that holds the\n"
    "maps (Enter keeps the current one) and writes every tile file and log\n"
    "into that directory. It shows the maps found there to pick with the\n"
    "arrow keys and Enter, and ends when STOP is chosen. Every tile is drawn\n"
    "as it is converted; press a key to go on to the next. Ctrl-C (or\n"
    "Ctrl-\\) ends at once, keeping the files written so far.\n"
    "\n"
    "Needs a terminal of at least 80 columns and 43 rows: a smaller window is\n"
    "told so at the start, and map2dmf waits for it to grow (or for Enter).\n"
    "map2dmf-batch converts maps without the screen.\n"
    "\n"
    "Exit status: 0 when STOP is chosen; 1 after a failure, whose report\n"
    "stays on the screen; 2 for arguments it does not take; 130 when\n"
    "interrupted.\n";

// The program takes no arguments but --help or --version, alone (argv
// holds more than the name); the
// first one it cannot take is named.
void SayWhichArgumentIsRefused(char** argv) {
  const std::string_view first = argv[1];
  const bool known = first == "--help" || first == "-h" || first == "--version";
  const std::string refused = ShownName(known ? argv[2] : argv[1]);
  if (known) {
    std::fprintf(stderr, "map2dmf: %s takes nothing after it: %s\n", argv[1], refused.c_str());
  } else {
    std::fprintf(stderr, "map2dmf: unknown argument %s (the directory of the maps is asked for once it runs)\n",
                 refused.c_str());
  }
  std::fputs("Try 'map2dmf --help' for more information.\n", stderr);
}

int Main(int argc, char** argv) {
  ReserveStandardStreams();
  if (argc > 1) {
    const std::string_view argument = argv[1];
    if (argc == 2 && argument == "--version") {
      std::fputs(VersionText("map2dmf").c_str(), stdout);
      return kExitSuccess;
    }
    const bool help = argc == 2 && (argument == "--help" || argument == "-h");
    if (help) {
      std::fputs(kUsage.data(), stdout);
      return kExitSuccess;
    }
    SayWhichArgumentIsRefused(argv);
    return kExitUsage;
  }

  return RunInteractiveProgram();
}

}  // namespace
}  // namespace map2dmf

int main(int argc, char** argv) { return map2dmf::Main(argc, argv); }
