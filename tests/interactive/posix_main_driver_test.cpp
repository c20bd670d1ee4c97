// The main driver on the real POSIX file system, under a file-size limit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "interactive/main_driver.h"
#include "interactive/scripted_screen.h"
#include "platform/posix_file_system.h"
#include "support/file_size_limit.h"

namespace map2dmf {
namespace {

// The real file system under a file-size limit, which the log is the
// first to reach: the write of a tile's line fails part way.
class FullDiskTest : public ::testing::Test {
 protected:
  FullDiskTest() : saved_(std::filesystem::current_path()) {
    root_ = std::filesystem::temp_directory_path() / ("map2dmf-driver-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "full");
    std::filesystem::create_directories(root_ / "reference");
  }
  ~FullDiskTest() override {
    std::filesystem::current_path(saved_);
    std::filesystem::remove_all(root_);
  }

  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // With a file-size limit, when one is given, on the run (not on the
  // writing of the map).
  int convertIn(const std::filesystem::path& directory, std::string* report,
                std::optional<std::uint64_t> fileSizeLimit = std::nullopt) {
    std::ofstream(directory / "MAPGA1.MAP", std::ios::binary) << MidwestMap().text();
    std::vector<Keys> steps = {Typed(directory.string())};
    Append(steps, ConvertHighlighted(kMidwestTiles));
    steps.push_back(kEnter);
    ScriptedScreen console;
    console.script(steps);
    PosixFileSystem fileSystem;
    FixedClock clock = TestClock();
    MainDriver driver(console, fileSystem, clock, true);
    std::optional<FileSizeLimit> limit;
    if (fileSizeLimit) limit.emplace(*fileSizeLimit);
    const int status = driver.run();
    limit.reset();
    *report = driver.failureReport();
    std::filesystem::current_path(saved_);
    return status;
  }

  std::filesystem::path saved_;
  std::filesystem::path root_;
};

TEST_F(FullDiskTest, AFileSizeLimitEndsWithDiskFullAndKeepsTheEarlierTiles) {
  const auto full = root_ / "full";
  const auto reference = root_ / "reference";
  std::string report;
  ASSERT_EQ(convertIn(reference, &report), kExitSuccess) << report;
  // The log's heading and three tile lines fit, and ten bytes of the next.
  const std::string referenceLog = Read(reference / "GA1.LOG");
  const std::size_t limit = referenceLog.find("GA1ba.dmf") + 10;
  for (const char* tile : {"GA1AA.DMF", "GA1AB.DMF", "GA1AC.DMF", "GA1BA.DMF"}) {
    ASSERT_LT(std::filesystem::file_size(reference / tile), limit) << tile;
  }

  EXPECT_EQ(convertIn(full, &report, limit), kExitFailure);
  EXPECT_THAT(report, MatchesPattern("Disk full in module MAP2DMF  at address [0-9A-F]{4}:[0-9A-F]{4}"));
  for (const char* tile : {"GA1AA.DMF", "GA1AB.DMF", "GA1AC.DMF", "GA1BA.DMF"}) {
    EXPECT_EQ(Read(full / tile), Read(reference / tile)) << tile;
  }
  EXPECT_EQ(Read(full / "GA1.LOG"), referenceLog.substr(0, limit));
  EXPECT_FALSE(std::filesystem::exists(full / "GA1BB.DMF"));
}

}  // namespace
}  // namespace map2dmf
