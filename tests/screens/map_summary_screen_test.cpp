/*
 * Checks when the map summary screen shows a coverage note, what the note says, and how it is
 * split into rows. Both tests call static functions of the screen with plain values, so no screen
 * object is needed. The rows are compared as a list of strings.
 */
#include "screens/map_summary_screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace map2dmf {
namespace {

// Takes each inside count before its total, so Coverage(16, 1000, 0, 3) means 16 of 1000 points
// and none of 3 labels.
MapCoverage Coverage(std::int64_t pointsIn, std::int64_t points, std::int64_t labelsIn, std::int64_t labels) {
  MapCoverage coverage;
  coverage.points = points;
  coverage.pointsInTiles = pointsIn;
  coverage.countedLabels = labels;
  coverage.countedLabelsInTiles = labelsIn;
  return coverage;
}

TEST(MapSummaryScreenTest, CoverageNoteOnlyForAMapBeyondItsTiles) {
  const struct {
    const char* name;
    MapCoverage coverage;
    int tiles;
    std::optional<std::string> note;
  } cases[] = {
      {"inside its grid", Coverage(7, 7, 2, 2), 15, std::nullopt},
      {"an empty map", Coverage(0, 0, 0, 0), 5, std::nullopt},
      {"points outside", Coverage(16, 1000, 0, 3), 10,
       "Only 1.6 % of the points lie in the 10 tiles; \"mapgen split MAPAK3.MAP\" makes maps for the rest."},
      {"the share rounded", Coverage(1, 11, 1, 1), 20,
       "Only 9.1 % of the points lie in the 20 tiles; \"mapgen split MAPAK3.MAP\" makes maps for the rest."},
      {"only labels outside", Coverage(5, 5, 2, 3), 15,
       "Only 66.7 % of the labels lie in the 15 tiles; \"mapgen split MAPAK3.MAP\" makes maps for the rest."},
      {"nothing inside", Coverage(0, 4, 0, 1), 5,
       "None of the points lie in the 5 tiles; \"mapgen split MAPAK3.MAP\" makes maps for the rest."},
  };
  for (const auto& c : cases) {
    // Points take precedence in the note: 1 of 11 gives 9.1 %, and labels are named only where all
    // points lie inside, as with 2 of 3 giving 66.7 %.
    EXPECT_EQ(MapSummaryScreen::CoverageNote(c.coverage, c.tiles, "MAPAK3.MAP"), c.note) << c.name;
  }
}

TEST(MapSummaryScreenTest, ANoteBreaksBetweenWordsToFitTheRows) {
  const std::string note =
      "Only 94.7 % of the points lie in the 11 tiles; \"mapgen split MAPFJORD.MAP\" makes maps for the rest.";
  // The first row has 74 characters; " makes" would bring it to 80, past the limit of 79.
  EXPECT_EQ(MapSummaryScreen::WrappedNote(note),
            (std::vector<std::string>{"Only 94.7 % of the points lie in the 11 tiles; \"mapgen split MAPFJORD.MAP\"",
                                      "makes maps for the rest."}));
  EXPECT_EQ(MapSummaryScreen::WrappedNote("short"), std::vector<std::string>{"short"});
  // A word longer than a row has no blank to break at, so it is cut after 79 characters.
  EXPECT_EQ(MapSummaryScreen::WrappedNote(std::string(100, 'x')),
            (std::vector<std::string>{std::string(79, 'x'), std::string(21, 'x')}));
}

}  // namespace
}  // namespace map2dmf
