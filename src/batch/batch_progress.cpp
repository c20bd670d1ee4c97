/*
 * Writes what a batch run tells: progress on the error stream, then summaries, dry-run reports and
 * warnings. BatchProgress takes the tile count when a map opens and adds up tiles, points and
 * labels as tiles finish; PrintMapSummary reads those totals afterwards. On a terminal one bar
 * line is redrawn in place and must be ended before other text follows; elsewhere each tile gets
 * its own line. The Print and Warn functions offered to callers flush before they check the
 * stream, so a lost output ends in OutputClosed.
 */
#include "batch/batch_progress.h"

#include <cmath>
#include <ostream>
#include <string>

#include "batch/batch_options.h"
#include "common/share_text.h"
#include "common/shown_name.h"
#include "pictures/coverage_text.h"
#include "pictures/overview_picture.h"
#include "platform/dos_names.h"

namespace map2dmf {

// A stream keeps its failed state once set, so one check after several writes catches a failure in
// any of them. Buffered text has to be flushed first for its failure to show here.
void RequireWritten(const std::ostream& stream) {
  if (!stream) throw OutputClosed();
}

BatchProgress::BatchProgress(std::ostream& err, const std::string& mapName, bool terminal, RunPlace place)
    : err_(err), shownName_(ShownName(mapName)), terminal_(terminal), place_(place) {}

void BatchProgress::mapOpened(const SourceHeader&, const MapSummary&, int tileCount) { tileCount_ = tileCount; }

void BatchProgress::tileFinished(const Tile& tile, std::int32_t pointsWritten, std::int32_t labelsWritten) {
  ++tilesDone_;
  points_ += pointsWritten;
  labels_ += labelsWritten;
  if (terminal_) {
    drawBar(tile);
  } else {
    err_ << Joined(shownName_, ": tile ", tilesDone_, "/", tileCount_, " ", tile.fileName, ": points ", pointsWritten,
                   ", labels ", labelsWritten, "\n");
    RequireWritten(err_);
  }
}

void BatchProgress::mapFinished() { endBar(); }

// Leaves the bar as it stood and moves below it, so that what is told next does not overwrite it;
// endBar erases the bar instead.
void BatchProgress::interrupted() {
  if (barShown_) err_ << "\n";
  barShown_ = false;
}

void BatchProgress::drawBar(const Tile& tile) {
  constexpr std::size_t kWidth = 20;
  // Rounds down, so the bar fills only with the last tile: 7 of 16 tiles give 7 * 20 / 16 = 8
  // marks. A tile count of zero draws a full bar rather than dividing by zero.
  const std::size_t filled =
      tileCount_ > 0 ? static_cast<std::size_t>(tilesDone_) * kWidth / static_cast<std::size_t>(tileCount_) : kWidth;
  // The carriage return goes back over the previous bar, and the closing escape sequence clears
  // what a longer line left behind. No newline ends the line, hence the explicit flush.
  err_ << Joined("\rmap ", place_.number, "/", place_.count, " ", shownName_, " [", std::string(filled, '#'),
                 std::string(kWidth - filled, ' '), "] ", tilesDone_, "/", tileCount_, " ", tile.fileName, "\033[K")
       << std::flush;
  barShown_ = true;
  RequireWritten(err_);
}

// Does nothing where no bar is showing, so output that is not a terminal gets no escape sequences.
void BatchProgress::endBar() {
  if (!barShown_) return;
  err_ << "\r\033[K" << std::flush;
  barShown_ = false;
  RequireWritten(err_);
}

namespace {

// Millionths of the area, so that the share is rounded by the one rule;
// short of all of it never counts as all.
std::string AreaShareText(double share) {
  constexpr std::int64_t kWhole = 1'000'000;
  std::int64_t part = std::llround(share * static_cast<double>(kWhole));
  // A share of 0.9999999 rounds to 1000000 millionths and is lowered to 999999 here.
  if (share < 1 && part >= kWhole) part = kWhole - 1;
  return PercentText(part, kWhole);
}

// The summary's second line: how much of the map lies in its tiles.
void PrintCoverage(std::ostream& out, const MapCoverage& coverage) {
  out << "  in the tiles: " << PartText(coverage.pointsInTiles, coverage.points, "point record") << ", "
      << PartText(coverage.labelsInTiles(), coverage.labels(), "label") << "; the tiles cover "
      << GridExtentText(coverage.grid);
  // The share is optional; without it the line ends after the grid's extent.
  if (coverage.mapAreaShare) {
    out << ", " << AreaShareText(*coverage.mapAreaShare) << " of the map's area";
  }
  out << "\n";
}

// The names as the files are created: in upper case.
std::string FileNames(const std::vector<Tile>& tiles, const std::string& extension) {
  std::string names;
  for (const Tile& tile : tiles) {
    const std::string& name = tile.fileName;
    // Each name brings its own leading space, so callers end their label without one: mapba.dmf
    // with .GEOJSON gives " MAPBA.GEOJSON". A name without a dot is kept whole, since rfind then
    // gives npos.
    names += " " + UpperCase(name.substr(0, name.rfind('.'))) + extension;
  }
  return names;
}

}  // namespace

// The totals come from progress, so this belongs after the map's last tile has been counted.
void PrintMapSummary(std::ostream& out, const std::string& map, const Selection& selection,
                     const std::string& directory, const BatchProgress& progress, const MapCoverage& coverage) {
  out << ShownName(map) << " (" << selection.entry() << "): " << CountText(progress.tilesDone(), "tile") << ", points "
      << progress.points() << ", labels " << progress.labels() << ", log " << UpperCase(selection.baseName())
      << ".LOG in " << ShownName(directory) << "\n";
  PrintCoverage(out, coverage);
  out << std::flush;
  RequireWritten(out);
}

void PrintDryRun(std::ostream& out, const std::string& map, const Selection& selection, const std::vector<Tile>& tiles,
                 const MapCoverage& coverage, const DryRunTargets& targets) {
  const auto count = static_cast<std::int64_t>(tiles.size());
  out << ShownName(map) << " (" << selection.entry() << "): would write " << CountText(count, "tile") << " and "
      << UpperCase(selection.baseName()) << ".LOG in " << ShownName(targets.directory) << "\n";
  out << "  tiles:" << FileNames(tiles, ".DMF") << "\n";
  PrintCoverage(out, coverage);
  if (targets.pictureDirectory) {
    out << "  pictures: would write " << CountText(count, "tile") << " and "
        << OverviewPicture::FileNameFor(selection.baseName()) << " in " << ShownName(*targets.pictureDirectory) << "\n";
  }
  if (targets.geojsonDirectory) {
    out << "  GeoJSON: would write" << FileNames(tiles, ".GEOJSON") << " in " << ShownName(*targets.geojsonDirectory)
        << "\n";
  }
  out << std::flush;
  RequireWritten(out);
}

void WarnOfUncoveredRecords(std::ostream& err, const std::string& map, const MapCoverage& coverage) {
  if (!coverage.reachesBeyondTiles()) return;
  // Counts what lies outside by subtraction: of 100 point records with 97 in tiles, PartText is
  // given 3 and 100.
  err << Joined(kBatchProgram, ": ", ShownName(map), ": warning: the map reaches beyond its tiles: ",
                PartText(coverage.points - coverage.pointsInTiles, coverage.points, "point record"), " and ",
                PartText(coverage.labels() - coverage.labelsInTiles(), coverage.labels(), "label"),
                " lie in no tile (the tiles cover ", GridExtentText(coverage.grid), ")\n")
      << std::flush;
  RequireWritten(err);
}

void PrintPictures(std::ostream& out, const Selection& selection, int tiles, const std::string& directory) {
  out << "  pictures: " << CountText(tiles, "tile") << " and " << OverviewPicture::FileNameFor(selection.baseName())
      << " in " << ShownName(directory) << "\n"
      << std::flush;
  RequireWritten(out);
}

}  // namespace map2dmf
