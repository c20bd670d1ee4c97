#pragma once
// What the batch front end tells while it converts: a line per tile (a bar
// on a terminal) on standard error, and a summary per map on standard
// output.

#include <cstdint>
#include <iosfwd>
#include <string>

#include "convert/map_conversion.h"
#include "source/selection.h"

namespace map2dmf {

// Totals of one map, and its progress.
class BatchProgress : public MapObserver {
 public:
  BatchProgress(std::ostream& err, std::string mapName, bool terminal)
      : err_(err), mapName_(std::move(mapName)), terminal_(terminal) {}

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
  std::string mapName_;
  bool terminal_;
  int tileCount_ = 0;
  int tilesDone_ = 0;
  std::int64_t points_ = 0;
  std::int64_t labels_ = 0;
  bool barShown_ = false;
};

// The summary line of a converted map.
void PrintMapSummary(std::ostream& out, const std::string& map, const Selection& selection,
                     const std::string& directory, const BatchProgress& progress);

}  // namespace map2dmf
