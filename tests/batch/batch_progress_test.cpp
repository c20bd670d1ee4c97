/*
 * Compares the progress text of a batch run with exact expected strings, first its wording on a
 * terminal and elsewhere, then how it is split into writes. A string stream shows only the joined
 * text, so the second part puts a recording buffer under the stream to keep the boundaries. The
 * map is opened with its tile count before a tile finishes, because that count is the total in
 * "1/4".
 */
#include "batch/batch_progress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "tiling/map_coverage.h"

namespace map2dmf {
namespace {

Tile TileNamed(const std::string& name) {
  Tile tile;
  tile.fileName = name;
  return tile;
}

TEST(BatchProgress, ATerminalSeesTheMapsPlaceInTheRunBesideTheTiles) {
  std::ostringstream err;
  BatchProgress progress(err, "maps/b.map", true, {2, 3});
  progress.mapOpened({}, {}, 4);
  progress.tileFinished(TileNamed("Baa.dmf"), 5, 1);
  // The bar has 20 cells, so 1 of 4 tiles fills 5. The carriage return redraws over the same line,
  // and the closing escape erases what a longer earlier text left.
  EXPECT_EQ(err.str(), "\rmap 2/3 maps/b.map [#####               ] 1/4 Baa.dmf\033[K");
  progress.mapFinished();
  EXPECT_TRUE(err.str().ends_with("\r\033[K")) << "the bar is cleared for the summary";

  // Elsewhere a plain line per tile, as before.
  std::ostringstream log;
  BatchProgress lines(log, "maps/b.map", false, {2, 3});
  lines.mapOpened({}, {}, 4);
  lines.tileFinished(TileNamed("Baa.dmf"), 5, 1);
  EXPECT_EQ(log.str(), "maps/b.map: tile 1/4 Baa.dmf: points 5, labels 1\n");
}

// Keeps each piece a stream hands on: what an unbuffered stream, as
// standard error is, writes to its file in one write.
class Pieces : public std::streambuf {
 public:
  std::vector<std::string> pieces;

 protected:
  // No buffer area is set, so a character put singly lands here and counts as its own piece, which
  // would break the comparison.
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) pieces.emplace_back(1, traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  // Reporting fewer characters than given would put the stream in a failed state and lose later
  // messages.
  std::streamsize xsputn(const char* text, std::streamsize size) override {
    pieces.emplace_back(text, static_cast<std::size_t>(size));
    return size;
  }
};

TEST(BatchProgress, EveryMessageReachesStandardErrorInOneWrite) {
  // Another program writing to the same terminal or file cannot come in
  // between the parts of a line.
  for (const bool terminal : {false, true}) {
    Pieces written;
    std::ostream err(&written);
    BatchProgress progress(err, "maps/b.map", terminal, {2, 3});
    progress.mapOpened({}, {}, 2);
    progress.tileFinished(TileNamed("Baa.dmf"), 5, 1);
    progress.tileFinished(TileNamed("Bab.dmf"), 12345, 0);
    // Three calls, two pieces: opening the map must write nothing.
    const std::vector<std::string> expected =
        terminal ? std::vector<std::string>{"\rmap 2/3 maps/b.map [##########          ] 1/2 Baa.dmf\033[K",
                                            "\rmap 2/3 maps/b.map [####################] 2/2 Bab.dmf\033[K"}
                 : std::vector<std::string>{"maps/b.map: tile 1/2 Baa.dmf: points 5, labels 1\n",
                                            "maps/b.map: tile 2/2 Bab.dmf: points 12345, labels 0\n"};
    EXPECT_EQ(written.pieces, expected) << (terminal ? "on a terminal" : "elsewhere");
  }
  Pieces written;
  std::ostream err(&written);
  MapCoverage coverage;
  coverage.points = 10;
  coverage.pointsInTiles = 7;
  WarnOfUncoveredRecords(err, "c.map", coverage);
  // Stops here on a wrong count, since pieces[0] does not exist when nothing was written.
  ASSERT_EQ(written.pieces.size(), 1u);
  EXPECT_TRUE(written.pieces[0].starts_with("map2dmf-batch: c.map: warning: ")) << written.pieces[0];
  EXPECT_TRUE(written.pieces[0].ends_with(")\n")) << written.pieces[0];
}

}  // namespace
}  // namespace map2dmf
