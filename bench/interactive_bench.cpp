// map2dmf_interactive_bench: the time a tile takes on a terminal, side by
// side with the same tile in the batch front end, in one run.
//
// It writes the map of one million point records that map2dmf_bench uses
// and converts it, in turns, (a) as the batch front end does, into a
// console that keeps nothing, and (b) as the interactive program does, on
// a real TerminalConsole in a pseudo-terminal whose other end reads every
// frame and, like an operator who never hesitates, presses a key the
// moment the program starts to wait for one. Each run is
// timed from the end of the first tile to the end of the last, so that a
// tile's time includes drawing it, showing it and the wait for its key,
// and divided by the tiles in between. Each run (--repeat, 5 by default)
// converts the map both ways, one right after the other, so that the two
// meet about the same load on the machine; the verdict is on the median
// of the runs' ratios, which a moment of load on one side moves less than
// it moves the ratio of the two best times (also shown). It also times,
// apart, the frames the picture protocols send for a finished tile.
//
// Usage: map2dmf_interactive_bench [--repeat N] [--keep]

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/child_measurement.h"
#include "bench/median.h"
#include "bench/synthetic_map.h"
#include "bench/timing_main.h"
#include "bench/work_directory.h"
#include "common/failure.h"
#include "console/null_console.h"
#include "console/screen_model.h"
#include "convert/map_conversion.h"
#include "platform/fixed_clock.h"
#include "platform/posix_file_system.h"
#include "terminal/picture_cells.h"
#include "terminal/picture_pixels.h"
#include "terminal/terminal_console.h"

namespace map2dmf {
namespace {

using SteadyClock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr const char* kSelection = "MAPSMALL.MAP";
constexpr double kAim = 2.0;  // interactive at most twice the batch time per tile

// The times at which tiles finish.
class TileClock : public MapObserver {
 public:
  void tileFinished(const Tile&, std::int32_t, std::int32_t) override { finished_.push_back(SteadyClock::now()); }
  // From the end of the first tile to the end of the last, per tile.
  WorkReport report() const {
    WorkReport report;
    report.tiles = static_cast<std::int64_t>(finished_.size());
    if (finished_.size() >= 2) {
      report.seconds =
          Seconds(finished_.back() - finished_.front()).count() / static_cast<double>(finished_.size() - 1);
    }
    return report;
  }

 private:
  std::vector<SteadyClock::time_point> finished_;
};

WorkReport Convert(const std::string& directory, ConsoleServices& console) {
  PosixFileSystem fileSystem;
  fileSystem.changeDirectory(directory);
  FixedClock clock({1, 1, 2000}, {12, 0, 0, 0});
  PenCarry pen;
  TileClock tiles;
  ConvertMap(kSelection, console, fileSystem, clock, pen, &tiles);
  return tiles.report();
}

WorkReport Batch(const std::string& directory) {
  const ChildMeasurement measured = MeasureInChild([&] {
    NullConsole console;
    return Convert(directory, console);
  });
  if (!measured.succeeded) throw Failure("batch: " + measured.failure);
  return measured.report;
}

// The terminal console, telling the other end of a pipe each time it
// starts to wait for a key, so that an operator who never hesitates can
// press one: the console then shows the screen and finds the key there.
class PromptingConsole : public ConsoleServices {
 public:
  PromptingConsole(ConsoleServices& console, int prompts) : console_(console), prompts_(prompts) {}
  void clearScreen() override { console_.clearScreen(); }
  void setTextSize(int rows) override { console_.setTextSize(rows); }
  void selectTextMode() override { console_.selectTextMode(); }
  void selectGraphicsMode() override { console_.selectGraphicsMode(); }
  void setColour(int foreground, int background) override { console_.setColour(foreground, background); }
  void setCursor(int row, int column) override { console_.setCursor(row, column); }
  void writeText(std::string_view bytes, bool lineEnd) override { console_.writeText(bytes, lineEnd); }
  std::string readLine() override { return console_.readLine(); }
  void plotPoint(std::int16_t x, std::int16_t y, int colour) override { console_.plotPoint(x, y, colour); }
  void lineTo(std::int16_t x, std::int16_t y, int colour) override { console_.lineTo(x, y, colour); }
  std::string pollKey() override {
    if (!waiting_ && ::write(prompts_, "w", 1) == 1) waiting_ = true;
    std::string key = console_.pollKey();
    if (!key.empty()) waiting_ = false;
    return key;
  }

 private:
  ConsoleServices& console_;
  int prompts_;
  bool waiting_ = false;
};

// The interactive program's console on a pseudo-terminal of 100x50.
WorkReport Interactive(const std::string& directory) {
  int report[2];
  int prompts[2];
  if (::pipe(report) != 0 || ::pipe(prompts) != 0) throw Failure("pipe failed");
  winsize size{};
  size.ws_row = 50;
  size.ws_col = 100;
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) throw Failure("forkpty failed");
  if (child == 0) {
    ::signal(SIGINT, SIG_DFL);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("MAP2DMF_PICTURE", "cells", 1);
    WorkReport result;
    try {
      TerminalConsole terminal;
      PromptingConsole console(terminal, prompts[1]);
      result = Convert(directory, console);
      terminal.restore();
    } catch (...) {
      ::_exit(1);
    }
    const bool sent = ::write(report[1], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
    ::_exit(sent ? 0 : 1);
  }
  ::close(report[1]);
  ::close(prompts[1]);
  // Every frame is read, as a terminal would; every prompt gets a key.
  char buffer[1 << 16];
  for (;;) {
    pollfd ready[2] = {{master, POLLIN, 0}, {prompts[0], POLLIN, 0}};
    if (::poll(ready, 2, 1000) < 0 && errno != EINTR) break;
    if ((ready[1].revents & POLLIN) != 0) {
      const ssize_t got = ::read(prompts[0], buffer, sizeof buffer);
      for (ssize_t i = 0; i < got; ++i) {
        if (::write(master, "x", 1) != 1) break;
      }
    }
    if ((ready[0].revents & (POLLIN | POLLHUP)) != 0) {
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got <= 0) break;
    }
  }
  ::close(prompts[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  WorkReport result;
  const bool received = ::read(report[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
  ::close(report[0]);
  ::close(master);
  if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) throw Failure("the interactive run failed");
  return result;
}

// The last tile's picture, and what showing it costs in each protocol.
void TimeFrames(const std::string& directory) {
  ScreenModel screen;
  screen.setKeySource([&] { screen.pushKey("x"); });
  Convert(directory, screen);
  const auto time = [](auto frame) {
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
      const auto start = SteadyClock::now();
      frame();
      best = std::min(best, Seconds(SteadyClock::now() - start).count());
    }
    return best * 1000;
  };
  PictureCells cells;
  const double cellsMs = time([&] { cells.convert(screen); });
  std::string out;
  PicturePixels sixel(PictureProtocol::kSixel);
  PicturePixels kitty(PictureProtocol::kKitty);
  const double sixelMs = time([&] {
    out.clear();
    sixel.encode(screen.pixels(), 1, 10, 20, out);
  });
  const std::size_t sixelBytes = out.size();
  const double kittyMs = time([&] {
    out.clear();
    kitty.encode(screen.pixels(), 1, 10, 20, out);
  });
  std::printf(
      "a full frame of the last tile: cells %.1f ms (every cell converted), sixel %.1f ms (%zu bytes), "
      "kitty %.1f ms (%zu bytes)\n",
      cellsMs, sixelMs, sixelBytes, kittyMs, out.size());
}

int Run(int argc, char** argv) {
  int repeat = 5;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--keep") {
      keep = true;
    } else {
      throw Failure("usage: map2dmf_interactive_bench [--repeat N] [--keep]");
    }
  }
  const WorkDirectory work("map2dmf-interactive-bench", keep);
  const std::string directory = work.path().string();
  std::printf("work directory %s\n", directory.c_str());
  const auto bytes = WriteSyntheticMap(directory + "/" + kSelection, {1'000'000, 20'000, 5'000, 1});
  std::printf("map of 1,000,000 point records, %.1f MB\n", static_cast<double>(bytes) / 1e6);
  double batch = 1e9;
  double interactive = 1e9;
  std::vector<double> ratios;
  std::int64_t tiles = 0;
  for (int run = 0; run < repeat; ++run) {
    const WorkReport quiet = Batch(directory);
    const WorkReport shown = Interactive(directory);
    batch = std::min(batch, quiet.seconds);
    interactive = std::min(interactive, shown.seconds);
    ratios.push_back(shown.seconds / quiet.seconds);
    tiles = shown.tiles;
    std::printf("run %d: batch %.1f ms a tile, interactive %.1f ms a tile, ratio %.2f\n", run + 1, quiet.seconds * 1000,
                shown.seconds * 1000, ratios.back());
  }
  const double ratio = Median(ratios);
  std::printf(
      "\n%lld tiles; best of %d: batch %.1f ms a tile, interactive (cells, 100x50 pseudo-terminal) %.1f ms "
      "a tile (ratio of the two %.2f)\nmedian of the runs' ratios %.2f (aim at most %.0f: %s)\n",
      static_cast<long long>(tiles), repeat, batch * 1000, interactive * 1000, interactive / batch, ratio, kAim,
      ratio <= kAim ? "met" : "MISSED");
  TimeFrames(directory);
  return 0;
}

}  // namespace
}  // namespace map2dmf

int main(int argc, char** argv) {
  return map2dmf::TimingMain("map2dmf_interactive_bench", [&] { return map2dmf::Run(argc, argv); });
}
