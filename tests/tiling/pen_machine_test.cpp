#include "tiling/pen_machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace map2dmf {
namespace {

// Two tiles side by side on x alone, sharing the edge at 100.
struct TwoTiles {
  std::uint32_t holding(std::int32_t x, std::int32_t) const {
    return (0 <= x && x <= 100 ? 1u : 0u) | (100 <= x && x <= 200 ? 2u : 0u);
  }
  static std::uint32_t all() { return 3; }
};

// What the machine tells, with the colour each tile told of writes.
struct Heard {
  const PenMachine<TwoTiles>* machine = nullptr;
  std::vector<std::string> events;

  void tell(const char* what, std::uint32_t tiles) {
    std::string event = what;
    for (std::size_t tile = 0; tile < 2; ++tile) {
      if ((tiles >> tile & 1) != 0) event += " " + std::to_string(tile) + ":" + std::to_string(machine->colourOf(tile));
    }
    events.push_back(event);
  }
  void begun(std::uint32_t tiles, const PointRecord&, const PointRecord&) {
    tell(machine->hidden() != 0 ? "hidden start" : "begun", tiles);
  }
  void lateStart(std::uint32_t tiles, const PointRecord&) { tell("late", tiles); }
  void joined(std::uint32_t tiles, const PointRecord&) { tell("joined", tiles); }
};

PointRecord At(std::int32_t x, std::uint8_t code = 0) { return {code, x, 0}; }

TEST(PenMachine, TellsEachTileWhatItsPassWouldDo) {
  const std::vector<PenCarry> pens{{true, 5}, {false, kHiddenColour}};
  PenMachine<TwoTiles> machine(TwoTiles{}, pens);
  Heard heard;
  heard.machine = &machine;
  machine.further(At(50), heard);                     // carried in: tile 0's pen is down
  machine.further(At(150), heard);                    // tile 1's carried colour hides it
  machine.start(At(100, 255), At(900, 0x10), heard);  // on the edge: both, 0 made 14
  machine.further(At(150), heard);
  machine.start(At(300, 255), At(150, 3), heard);  // outside: the second point is lost
  machine.further(At(150), heard);                 // a late start keeps the colour
  machine.further(At(150), heard);
  machine.start(At(50, 255), At(50, 12), heard);  // hidden: the coordinates only
  machine.further(At(50), heard);
  const std::vector<std::string> expected{"joined 0:5", "begun 0:14 1:14", "joined 1:14",
                                          "late 1:3",   "joined 1:3",      "hidden start 0:12"};
  EXPECT_EQ(heard.events, expected);
  EXPECT_EQ(machine.penOf(0).penDown, true);
  EXPECT_EQ(machine.penOf(0).colour, kHiddenColour);
  EXPECT_EQ(machine.penOf(1).penDown, false);
  EXPECT_EQ(machine.penOf(1).colour, kHiddenColour);
  // Placed: every further point in a tile, hidden or not, and each start
  // in a tile with its second point; not the start outside nor its second.
  EXPECT_EQ(machine.pointsInTiles(), 10);
}

// A colour 0 started outside a tile stays 0 there, and becomes 14 only in
// the tile the start lies in.
TEST(PenMachine, MakesColourZeroFourteenOnlyWhereTheStartLies) {
  PenMachine<TwoTiles> machine(TwoTiles{}, std::vector<PenCarry>(2));
  Heard heard;
  heard.machine = &machine;
  machine.start(At(50, 255), At(60, 0), heard);
  machine.further(At(150), heard);
  const std::vector<std::string> expected{"begun 0:14", "late 1:0"};
  EXPECT_EQ(heard.events, expected);
  EXPECT_EQ(machine.penOf(0).colour, kBlackReplacement);
  EXPECT_EQ(machine.penOf(1).colour, 0);
}

}  // namespace
}  // namespace map2dmf
