// map2dmf-batch --whole against what it stands for: mapgen split, then
// map2dmf-batch over the maps it wrote, in the order it wrote them. Every
// file of the two runs is compared, the logs but for their date and time.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch_workspace.h"
#include "mapbuild/map_builder.h"
#include "support/random_maps.h"
#include "support/test_files.h"

namespace map2dmf {
namespace {

namespace fs = std::filesystem;

// A map of lines wandering over a continent, far beyond one grid, with
// labels of both kinds among them.
std::vector<std::uint8_t> MapAcrossAContinent() {
  std::mt19937 random(7);
  MapBuilder map;
  map.mapName("CONTINENT");
  AddWanderingLines(map, random, 300, 40, [](int line) { return static_cast<std::uint8_t>(line % 16); });
  std::uniform_real_distribution<double> latitude(20, 70);
  std::uniform_real_distribution<double> longitude(60, 160);
  for (int i = 0; i < 60; ++i) {
    const MapPoint at = MapPointAt(latitude(random), longitude(random));
    if (i % 2 == 0) {
      map.label(at.x, at.y, static_cast<std::uint16_t>(i), "TOWN " + std::to_string(i));
    } else {
      map.shortLabel(at.x, at.y, "PEAK" + std::to_string(i));
    }
  }
  return map.bytes();
}

// Every file under directory by its path there; a log's first line, which
// holds the date and time, left out.
std::map<std::string, std::string> FilesUnder(const fs::path& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    if (!entry.is_regular_file()) continue;
    std::string bytes = ReadFile(entry.path());
    if (entry.path().extension() == ".LOG") bytes.erase(0, bytes.find('\n'));
    files[fs::relative(entry.path(), directory).string()] = bytes;
  }
  return files;
}

// The names of the files that differ, or stand in only one of the two.
std::vector<std::string> Differences(const std::map<std::string, std::string>& got,
                                     const std::map<std::string, std::string>& expected) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : got) {
    if (!expected.count(name) || expected.at(name) != bytes) names.push_back(name);
  }
  for (const auto& [name, bytes] : expected) {
    if (!got.count(name)) names.push_back(name);
  }
  return names;
}

class BatchWhole : public BatchWorkspace {
 protected:
  void SetUp() override {
    BatchWorkspace::SetUp();
    mapgen_ = executable_.parent_path().parent_path().parent_path() / "tools/mapgen";
    ASSERT_TRUE(fs::exists(mapgen_)) << mapgen_;
    const char* source = std::getenv("MAP2DMF_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "run through ctest, which says where the sources are";
    for (const auto& entry : fs::directory_iterator(fs::path(source) / "samples")) {
      if (entry.path().extension() != ".map") continue;
      fs::copy_file(entry.path(), root_ / "maps" / entry.path().filename());
      maps_ += " maps/" + entry.path().filename().string();
    }
    WriteFile(root_ / "maps/MAPWIDE.MAP", MapAcrossAContinent());
    maps_ += " maps/MAPWIDE.MAP";
  }

  // mapgen split over the maps (with splitOptions), then map2dmf-batch
  // over what it wrote.
  void splitThenConvert(const std::string& splitOptions, const std::string& options) {
    fs::create_directories(root_ / "cut");
    const std::string command =
        "cd '" + root_.string() + "' && '" + mapgen_.string() + "' split -o cut " + splitOptions + maps_ + " >cut.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // "mapgen: wrote cut/MAPBA000.MAP: 20 tiles, ..."
    const std::string wrote = "mapgen: wrote ";
    std::string cut;
    int count = 0;
    std::istringstream printed(ReadFile(root_ / "cut.txt"));
    for (std::string line; std::getline(printed, line);) {
      // Overviews are told as "mapgen: wrote PNG: the overview of MAP".
      if (!line.starts_with(wrote) || line.find(": the overview of ") != std::string::npos) continue;
      cut += " " + line.substr(wrote.size(), line.find(':', wrote.size()) - wrote.size());
      ++count;
    }
    ASSERT_GT(count, 20);
    const Outcome outcome = run("-o split " + options + cut);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
  }

  fs::path mapgen_;
  std::string maps_;
};

TEST_F(BatchWhole, WritesWhatSplittingAndConvertingWrites) {
  fs::create_directories(root_ / "split/png");
  fs::create_directories(root_ / "whole1/png");
  fs::create_directories(root_ / "whole4/png");
  fs::create_directories(root_ / "plain");
  fs::create_directories(root_ / "plain4");
  // The overview of each source with its cut maps' grids comes from the
  // cutting, those of the cut maps and their tiles' pictures from the
  // batch.
  splitThenConvert("--png split/png", "--png split/png -j 1");
  const std::map<std::string, std::string> expected = FilesUnder(root_ / "split");
  ASSERT_GT(expected.size(), 200u);
  ASSERT_TRUE(expected.count("png/MAPWI-MAP.PNG"));
  ASSERT_TRUE(expected.count("png/WI000-MAP.PNG"));
  for (const char* run : {"-j 1 -o whole1 --png whole1/png", "-j 4 -o whole4 --png whole4/png"}) {
    SCOPED_TRACE(run);
    const Outcome outcome = this->run(std::string("--whole ") + run + maps_);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
  }
  // In one sweep (without pictures) as well as tile by tile.
  for (const char* run : {"-j 1 -o plain", "-j 4 -o plain4"}) {
    const Outcome outcome = this->run(std::string("--whole ") + run + maps_);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
  }
  EXPECT_EQ(Differences(FilesUnder(root_ / "whole1"), expected), std::vector<std::string>{});
  EXPECT_EQ(Differences(FilesUnder(root_ / "whole4"), expected), std::vector<std::string>{});
  std::map<std::string, std::string> withoutPictures = expected;
  std::erase_if(withoutPictures, [](const auto& file) { return file.first.starts_with("png"); });
  EXPECT_EQ(Differences(FilesUnder(root_ / "plain"), withoutPictures), std::vector<std::string>{});
  EXPECT_EQ(Differences(FilesUnder(root_ / "plain4"), withoutPictures), std::vector<std::string>{});
}

// What the cutting tells: records no map can hold, a map with none, and a
// map whose maps cut would be named STOP..., which the run refuses before
// anything is written, as it refuses those maps named.
TEST_F(BatchWhole, TellsWhatTheCuttingLeavesAndRefuses) {
  MapBuilder pole;
  pole.polyline(3, {MapPointAt(-60, 100), MapPointAt(-61, 101)});
  pole.shortLabel(MapPointAt(-89.999, 100).x, MapPointAt(-89.999, 100).y, "POLE");
  WriteFile(root_ / "maps/MAPPOLE.MAP", pole.bytes());
  WriteFile(root_ / "maps/MAPNONE.MAP", MapBuilder().bytes());
  WriteFile(root_ / "maps/STOPHERE.MAP", pole.bytes());

  const Outcome told = run("--whole -o out maps/MAPNONE.MAP maps/MAPPOLE.MAP");
  EXPECT_EQ(told.status, 0) << told.err;
  EXPECT_NE(told.err.find("map2dmf-batch: warning: maps/MAPPOLE.MAP: 1 record lies outside every tile a map can have"),
            std::string::npos)
      << told.err;
  EXPECT_EQ(FileNamesIn(root_ / "out").front(), "PO000.LOG");

  fs::remove_all(root_ / "out");
  fs::create_directory(root_ / "out");
  const Outcome refused = run("--whole -o out maps/MAPPOLE.MAP maps/STOPHERE.MAP");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("begins with STOP (STOPH000.MAP)"), std::string::npos) << refused.err;
  EXPECT_TRUE(FileNamesIn(root_ / "out").empty());
}

}  // namespace
}  // namespace map2dmf
