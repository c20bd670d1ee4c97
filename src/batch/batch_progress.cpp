#include "batch/batch_progress.h"

#include <ostream>
#include <string>

#include "batch/batch_options.h"
#include "common/shown_name.h"
#include "pictures/coverage_text.h"
#include "pictures/overview_picture.h"
#include "platform/dos_names.h"

namespace map2dmf {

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

void BatchProgress::interrupted() {
  if (barShown_) err_ << "\n";
  barShown_ = false;
}

void BatchProgress::drawBar(const Tile& tile) {
  constexpr std::size_t kWidth = 20;
  const std::size_t filled =
      tileCount_ > 0 ? static_cast<std::size_t>(tilesDone_) * kWidth / static_cast<std::size_t>(tileCount_) : kWidth;
  err_ << Joined("\rmap ", place_.number, "/", place_.count, " ", shownName_, " [", std::string(filled, '#'),
                 std::string(kWidth - filled, ' '), "] ", tilesDone_, "/", tileCount_, " ", tile.fileName, "\033[K")
       << std::flush;
  barShown_ = true;
  RequireWritten(err_);
}

void BatchProgress::endBar() {
  if (!barShown_) return;
  err_ << "\r\033[K" << std::flush;
  barShown_ = false;
  RequireWritten(err_);
}

namespace {

// "12 of 14 point records (85.7%)"; no share of nothing.
std::string CountOf(std::int64_t part, std::int64_t whole, const std::string& what) {
  std::string text = std::to_string(part) + " of " + std::to_string(whole) + " " + what;
  if (whole > 0) text += " (" + PercentText(part, whole) + ")";
  return text;
}

}  // namespace

void PrintMapSummary(std::ostream& out, const std::string& map, const Selection& selection,
                     const std::string& directory, const BatchProgress& progress, const MapCoverage& coverage) {
  out << ShownName(map) << " (" << selection.entry() << "): " << progress.tilesDone() << " tiles, points "
      << progress.points() << ", labels " << progress.labels() << ", log " << UpperCase(selection.baseName())
      << ".LOG in " << ShownName(directory) << "\n";
  out << "  in the tiles: " << CountOf(coverage.pointsInTiles, coverage.points, "point records") << ", "
      << CountOf(coverage.labelsInTiles(), coverage.labels(), "labels") << "; the tiles cover "
      << GridExtentText(coverage.grid);
  if (coverage.mapAreaShare) {
    out << ", " << PercentText(static_cast<std::int64_t>(*coverage.mapAreaShare * 1e6), 1'000'000)
        << " of the map's area";
  }
  out << "\n" << std::flush;
  RequireWritten(out);
}

void WarnOfUncoveredRecords(std::ostream& err, const std::string& map, const MapCoverage& coverage) {
  if (!coverage.reachesBeyondTiles()) return;
  err << Joined(kBatchProgram, ": ", ShownName(map),
                ": warning: the map reaches beyond its tiles: ", coverage.points - coverage.pointsInTiles, " of ",
                coverage.points, " point records and ", coverage.labels() - coverage.labelsInTiles(), " of ",
                coverage.labels(), " labels lie in no tile (the tiles cover ", GridExtentText(coverage.grid), ")\n")
      << std::flush;
  RequireWritten(err);
}

void PrintPictures(std::ostream& out, const Selection& selection, int tiles, const std::string& directory) {
  out << "  pictures: " << tiles << " tiles and " << OverviewPicture::FileNameFor(selection.baseName()) << " in "
      << ShownName(directory) << "\n"
      << std::flush;
  RequireWritten(out);
}

}  // namespace map2dmf
