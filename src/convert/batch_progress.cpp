/*
 * Adds up a map's tiles, points and labels as each tile finishes and shows them as a redrawn bar
 * or plain lines. mapOpened must come first, as it sets the total that both forms print.
 */
#include "convert/batch_progress.h"

#include <ostream>
#include <string>

#include "platform/dos_names.h"

namespace map2dmf {

void BatchProgress::mapOpened(const SourceHeader&, const MapSummary&, int tileCount) { tileCount_ = tileCount; }

void BatchProgress::tileFinished(const Tile& tile, std::int32_t pointsWritten, std::int32_t labelsWritten) {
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

void BatchProgress::mapFinished() { endBar(); }

void BatchProgress::interrupted() {
  if (barShown_) err_ << "\n";
  // With the flag cleared, a later endBar leaves the line below the bar alone.
  barShown_ = false;
}

void BatchProgress::drawBar(const Tile& tile) {
  constexpr std::size_t kWidth = 20;
  // Division rounds down: 7 of 15 tiles fill 140 / 15 = 9 cells. A count of 0 gives a full bar
  // instead of dividing by zero.
  const std::size_t filled =
      tileCount_ > 0 ? static_cast<std::size_t>(tilesDone_) * kWidth / static_cast<std::size_t>(tileCount_) : kWidth;
  // Erasing to the line's end removes what a longer previous file name left behind.
  err_ << "\r" << mapName_ << " [" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] "
       << tilesDone_ << "/" << tileCount_ << " " << tile.fileName << "\033[K" << std::flush;
  barShown_ = true;
}

void BatchProgress::endBar() {
  if (barShown_) err_ << "\r\033[K" << std::flush;
  barShown_ = false;
}

void PrintMapSummary(std::ostream& out, const std::string& map, const Selection& selection,
                     const std::string& directory, const BatchProgress& progress) {
  out << map << " (" << selection.entry() << "): " << progress.tilesDone() << " tiles, points " << progress.points()
      << ", labels " << progress.labels() << ", log " << UpperCase(selection.baseName()) << ".LOG in " << directory
      << "\n"
      << std::flush;
}

}  // namespace map2dmf
