/*
 * Puts a map's header on the console and words the note for a map that its tiles do not wholly
 * cover. The summary, the note and the wait for a key are separate steps, and the caller must run
 * them in that order, because the summary clears the screen. Wording and wrapping the note touch
 * no console, so both work without a screen object.
 */
#include "screens/map_summary_screen.h"

#include <string>
#include <string_view>
#include <vector>

#include "common/share_text.h"
#include "common/shown_name.h"
#include "output/number_format.h"

namespace map2dmf {
namespace {

constexpr int kSummaryRows = 25;

// The explicit length carries zero bytes along, where a C string would end at the first.
template <std::size_t N>
std::string TextOf(const std::array<std::uint8_t, N>& field) {
  return {reinterpret_cast<const char*>(field.data()), N};
}

// The letters are fixed: a southern latitude or an eastern longitude keeps its N or W and comes as
// a negative value.
std::string CornerText(float latitude, float longitude) {
  return FormatFree(latitude) + "N " + FormatFree(longitude) + "W";
}

}  // namespace

void MapSummaryScreen::show(const MapSummary& summary) {
  console_.clearScreen();
  console_.setColour(7, 0);
  console_.setTextSize(kSummaryRows);
  const auto line = [this](std::string_view text) { console_.writeText(text, true); };
  line("");
  line("Map type " + TextOf(summary.mapType));
  line("Map version " + TextOf(summary.mapVersion));
  line("File name " + TextOf(summary.fileName));
  line("Map name " + TextOf(summary.mapName));
  line("Map maker " + TextOf(summary.mapMaker));
  line("Total numer of points in map " + FormatFree(summary.pointCount));
  line("Number of labels with map " + FormatFree(summary.labelCount));
  line("NW corner " + CornerText(summary.northWestLat, summary.northWestLon));
  line("SE corner " + CornerText(summary.southEastLat, summary.southEastLon));
  line("Map center " + CornerText(summary.centreLat, summary.centreLon) + " ");
  line("Hit any key to continue");
}

std::optional<std::string> MapSummaryScreen::CoverageNote(const MapCoverage& coverage, int tileCount,
                                                          const std::string& fileName) {
  if (!coverage.reachesBeyondTiles()) return std::nullopt;
  // The points tell most of a map; the labels only when every point is in.
  const bool points = coverage.pointsInTiles < coverage.points;
  // With 100 of 100 points but 3 of 5 labels inside, the note speaks of labels, 3 of 5.
  const std::int64_t part = points ? coverage.pointsInTiles : coverage.labelsInTiles();
  const std::int64_t whole = points ? coverage.points : coverage.labels();
  const std::string what = points ? "points" : "labels";
  const std::string share = part <= 0 ? "None of the " + what : "Only " + PercentText(part, whole) + " of the " + what;
  return share + " lie in the " + CountText(tileCount, "tile") + "; \"mapgen split " + ShownName(fileName) +
         "\" makes maps for the rest.";
}

std::vector<std::string> MapSummaryScreen::WrappedNote(std::string_view note) {
  // A row short of the screen's width, so that no line wraps by itself.
  constexpr std::size_t kWidth = 79;
  std::vector<std::string> lines;
  while (note.size() > kWidth) {
    // The search includes index 79, so a row of exactly 79 characters followed by a blank stays
    // whole. Without a usable blank the cut falls at 79, inside the word, which keeps the loop
    // moving.
    std::size_t cut = note.rfind(' ', kWidth);
    if (cut == std::string_view::npos || cut == 0) cut = kWidth;
    lines.emplace_back(note.substr(0, cut));
    note.remove_prefix(cut);
    // Drops just the blank at the break; further blanks open the next row.
    if (!note.empty() && note.front() == ' ') note.remove_prefix(1);
  }
  // An empty note still gives one empty row.
  lines.emplace_back(note);
  return lines;
}

void MapSummaryScreen::showNote(std::string_view note) {
  for (const std::string& line : WrappedNote(note)) console_.writeText(line, true);
}

void MapSummaryScreen::waitForKey() { WaitForKey(console_); }

}  // namespace map2dmf
