#pragma once
// What the batch front end tells while it converts: a line per tile (a bar
// on a terminal, with the map's place in the run) on standard error, a
// summary per map on standard output with how much of the map its tiles
// take, and a warning on standard error when the map reaches beyond them.
// File names are shown by ShownName. A stream that can no longer be
// written ends the run as the break key does.

#include <cstdint>
#include <iosfwd>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "convert/map_conversion.h"
#include "source/selection.h"
#include "tiling/map_coverage.h"

namespace map2dmf {

// Standard output or error could not be written: a reader that went away
// (a closed pipe), a closed descriptor. Nobody is left to tell, so the run
// ends as on the break key, with every file written so far kept.
class OutputClosed : public Interrupted {
 public:
  const char* what() const noexcept override { return "output closed"; }
};

// Throws OutputClosed when a write to the stream has failed.
void RequireWritten(const std::ostream& stream);

// The parts streamed into one text. Standard error keeps no buffer, so a
// message streamed there part by part goes out in as many writes, and
// whatever else writes to the same terminal or file may come in between;
// a message made whole first goes out in one.
template <typename... Parts>
std::string Joined(const Parts&... parts) {
  std::ostringstream text;
  (text << ... << parts);
  return std::move(text).str();
}

// Where a map stands in the run: the first of three is 1 of 3.
struct RunPlace {
  int number = 1;
  int count = 1;
};

// Totals of one map, and its progress.
class BatchProgress : public MapObserver {
 public:
  BatchProgress(std::ostream& err, const std::string& mapName, bool terminal, RunPlace place = {});

  void mapOpened(const SourceHeader& header, const MapSummary& summary, int tileCount) override;
  void tileFinished(const Tile& tile, std::int32_t pointsWritten, std::int32_t labelsWritten) override;
  void mapFinished() override;
  // A failure leaves the bar standing on its own line, at the tile reached.
  void interrupted();

  int tilesDone() const { return tilesDone_; }
  std::int64_t points() const { return points_; }
  std::int64_t labels() const { return labels_; }

 private:
  void drawBar(const Tile& tile);
  void endBar();

  std::ostream& err_;
  std::string shownName_;
  bool terminal_;
  RunPlace place_;
  int tileCount_ = 0;
  int tilesDone_ = 0;
  std::int64_t points_ = 0;
  std::int64_t labels_ = 0;
  bool barShown_ = false;
};

// The summary of a converted map: a line of what was written, and a line
// of how much of the map lies in its tiles and what the tiles cover.
void PrintMapSummary(std::ostream& out, const std::string& map, const Selection& selection,
                     const std::string& directory, const BatchProgress& progress, const MapCoverage& coverage);

// What a dry run tells of a map: the files its conversion would write (the
// log and every tile, with --png and --geojson theirs too) and the
// summary's line of how much of the map lies in its tiles.
struct DryRunTargets {
  std::string directory;
  const std::string* pictureDirectory = nullptr;
  const std::string* geojsonDirectory = nullptr;
};
void PrintDryRun(std::ostream& out, const std::string& map, const Selection& selection, const std::vector<Tile>& tiles,
                 const MapCoverage& coverage, const DryRunTargets& targets);

// The warning of a map that reaches beyond its tiles; nothing otherwise.
void WarnOfUncoveredRecords(std::ostream& err, const std::string& map, const MapCoverage& coverage);

// The line that says where a map's pictures went.
void PrintPictures(std::ostream& out, const Selection& selection, int tiles, const std::string& directory);

}  // namespace map2dmf
