#pragma once
// What the main driver's tests share: a screen that answers the program's
// key reads from a script and photographs itself, the keys of the usual
// steps, and a small map with a clock fixed in time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_model.h"
#include "mapbuild/map_builder.h"
#include "platform/fixed_clock.h"

namespace map2dmf {

using Keys = std::vector<std::string>;
inline Keys Typed(const std::string& text) {
  Keys keys;
  for (char c : text) keys.push_back(std::string(1, c));
  keys.push_back("\r");
  return keys;
}
const Keys kEnter = {"\r"};
const Keys kAnyKey = {"x"};
const Keys kNothing = {};
inline std::string Arrow(std::uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }

// A screen driven by a script: whenever the program wants a key and none is
// queued, the screen is photographed and the next step's keys are queued.
// Running out of steps fails the test instead of waiting for ever. Every
// text written is kept too, since the end of the run clears the screen.
class ScriptedScreen : public ScreenModel {
 public:
  struct Shot {
    ScreenMode mode;
    std::vector<std::string> rows;  // rows[r - 1] is row r
  };

  void script(std::vector<Keys> steps) {
    steps_ = std::move(steps);
    setKeySource([this] {
      Shot shot{mode(), {}};
      for (int row = 1; row <= rows(); ++row) shot.rows.push_back(rowText(row));
      shots.push_back(std::move(shot));
      if (next_ == steps_.size()) throw NoKeyWaiting();
      for (const std::string& key : steps_[next_++]) pushKey(key);
    });
  }

  void writeText(std::string_view bytes, bool lineEnd) override {
    transcript.append(bytes);
    if (lineEnd) transcript += '\n';
    ScreenModel::writeText(bytes, lineEnd);
  }

  // The first photographed screen whose row starts with text.
  std::optional<Shot> shotWithRow(int row, const std::string& text) const {
    for (const Shot& shot : shots) {
      if (static_cast<int>(shot.rows.size()) >= row && shot.rows[static_cast<std::size_t>(row - 1)].starts_with(text))
        return shot;
    }
    return std::nullopt;
  }

  std::vector<Shot> shots;
  std::string transcript;

 private:
  std::vector<Keys> steps_;
  std::size_t next_ = 0;
};

// Keys for a map whose picker entry is already highlighted: choose it, pass
// the summary, and one key per tile.
inline std::vector<Keys> ConvertHighlighted(int tiles) {
  std::vector<Keys> steps = {kEnter, kAnyKey};
  for (int tile = 0; tile < tiles; ++tile) steps.push_back(kAnyKey);
  return steps;
}

inline void Append(std::vector<Keys>& steps, const std::vector<Keys>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
}

// A map over 43-38 N, 89-85 W: five bands of three columns.
inline MapBuilder MidwestMap() {
  MapBuilder map;
  map.mapType("WMAP").mapVersion("0100").fileName("GA1.MAP").mapName("GA").mapMaker("TEST");
  map.edges(MapUnitsX(89), MapUnitsX(85), MapUnitsY(43), MapUnitsY(38));
  map.polyline(3, {MapPointAt(42.5, 88.5), MapPointAt(42.4, 88.3), MapPointAt(42.2, 88.1)});
  map.polyline(9, {MapPointAt(40.5, 86.5), MapPointAt(40.2, 86.4)});
  map.label(MapUnitsX(88.4), MapUnitsY(42.45), 100, "TOWN");
  map.shortLabel(MapUnitsX(86.45), MapUnitsY(40.3), "LK");
  return map;
}
constexpr int kMidwestTiles = 15;

inline FixedClock TestClock() { return FixedClock({7, 3, 1998}, {14, 3, 27, 49}); }

// The whole text matches the pattern. GoogleTest's own regular
// expressions are POSIX ones on POSIX hosts but a small subset on Windows,
// where these tests run too; std::regex is the same on both.
MATCHER_P(MatchesPattern, pattern, "matches " + ::testing::PrintToString(pattern)) {
  return std::regex_match(arg, std::regex(pattern));
}

}  // namespace map2dmf
