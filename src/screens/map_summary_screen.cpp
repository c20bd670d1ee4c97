/*
 * Prints a map's summary as a fixed run of text lines, and waits for a key as a separate step.
 * Drawing returns as soon as the prompt is written, so a caller that wants the screen to stay up
 * must call waitForKey afterwards. Text fields are copied byte for byte, while counts and
 * coordinates go through FormatFree.
 */
#include "screens/map_summary_screen.h"

#include <string>
#include <string_view>

#include "output/number_format.h"

namespace map2dmf {
namespace {

constexpr int kSummaryRows = 25;

// The length comes from the array type, not from a terminator, so padding and zero bytes in the
// field stay in the text.
template <std::size_t N>
std::string TextOf(const std::array<std::uint8_t, N>& field) {
  return {reinterpret_cast<const char*>(field.data()), N};
}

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

// Any key will do, so the key returned is dropped.
void MapSummaryScreen::waitForKey() { WaitForKey(console_); }

}  // namespace map2dmf
