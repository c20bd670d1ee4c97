// The folders of src/ are layers, and every include points down them: a
// folder may include its own headers and those of the folders below it,
// never one above it, so no two folders can include each other. Code that
// only tests use (tests/support) is reached by no product code, and the
// shipped tools, the benchmark and the fuzzers take product code only.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace map2dmf {
namespace {

// The layers from the top down. A new folder under src/ takes its place
// here, and in src/CMakeLists.txt its library links only those below it.
const std::vector<std::string> kLayers{
    "app",       // the executables' mains
    "convert",   // one map's conversion, the batch run, the interactive flow
    "pictures",  // libpng: tile pictures and map overviews as PNG files
    "gis",       // GIS vector data in and out, through GDAL
    "terminal",  // ncurses and libchafa: rendering the console model, keys
    "screens",   // the picker, the map summary, the tile preview
    "tiling",    // the tile grid and the passes
    "output",    // number formatting, the DOS map file, the log
    "source",    // the map file's records and its reader, the selection
    "console",   // the console interface and the pure screen model
    "mapbuild",  // the map builder of the tools and tests
    "platform",  // files, clock, signals; the DOS naming rules
    "common",    // the failure type, the number rules, exit statuses
};

// Folders outside src/ that take product code only, never tests/support.
const std::vector<std::string> kProductUsers{"tools", "bench", "fuzz"};

using SourceFiles = std::map<std::string, std::string>;  // path -> text

int LayerIndex(const std::string& folder) {
  const auto found = std::find(kLayers.begin(), kLayers.end(), folder);
  return found == kLayers.end() ? -1 : static_cast<int>(found - kLayers.begin());
}

// The first folder of each quoted include: "tiling/tile_grid.h" gives tiling.
std::vector<std::string> IncludedFolders(const std::string& text) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"/]+)/)re");
  std::vector<std::string> folders;
  std::istringstream lines(text);
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, match, kInclude)) folders.push_back(match[1]);
  }
  return folders;
}

// One line per include that breaks the layering, for files under src/
// ("src/<layer>/...") and the product users ("tools/...").
std::vector<std::string> LayerViolations(const SourceFiles& files) {
  std::vector<std::string> violations;
  for (const auto& [path, text] : files) {
    const std::string top = path.substr(0, path.find('/'));
    const std::size_t second = path.find('/', top.size() + 1);
    const std::string folder =
        top == "src" && second != std::string::npos ? path.substr(top.size() + 1, second - top.size() - 1) : top;
    if (top == "src" && LayerIndex(folder) < 0) {
      violations.push_back(path + ": folder " + folder + " has no place among the layers");
      continue;
    }
    for (const std::string& included : IncludedFolders(text)) {
      if (included == "support") {
        violations.push_back(path + " includes test code (support/)");
      } else if (top == "src" && LayerIndex(included) >= 0 && LayerIndex(included) < LayerIndex(folder)) {
        violations.push_back(path + ": " + folder + " includes " + included + ", a layer above it");
      }
    }
  }
  return violations;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

SourceFiles TreeFiles(const std::filesystem::path& root, const std::vector<std::string>& tops) {
  SourceFiles files;
  for (const std::string& top : tops) {
    if (!std::filesystem::exists(root / top)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / top)) {
      const std::string extension = entry.path().extension().string();
      if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp")) {
        files[std::filesystem::relative(entry.path(), root).generic_string()] = ReadText(entry.path());
      }
    }
  }
  return files;
}

TEST(IncludeLayers, TheCheckFindsEveryKindOfBreach) {
  const SourceFiles files{
      {"src/tiling/vector_pass.h", "#include \"console/console_services.h\"\n#include \"tiling/tile_output.h\"\n"},
      {"src/output/dmf_writer.h", "#include <string>\n#include \"tiling/tile_grid.h\"\n"},
      {"src/tiling/tile_grid.h", "  #  include \"output/dmf_writer.h\"\n"},
      {"src/gadgets/thing.h", "#include \"common/failure.h\"\n"},
      {"tools/mapgen.cpp", "#include \"mapbuild/map_builder.h\"\n#include \"support/test_files.h\"\n"},
  };
  const std::vector<std::string> expected{
      "src/gadgets/thing.h: folder gadgets has no place among the layers",
      "src/output/dmf_writer.h: output includes tiling, a layer above it",
      "tools/mapgen.cpp includes test code (support/)",
  };
  EXPECT_EQ(LayerViolations(files), expected);
}

TEST(IncludeLayers, EveryIncludeOfTheTreePointsDown) {
  const std::filesystem::path root = MAP2DMF_SOURCE_DIR;
  std::vector<std::string> tops{"src"};
  tops.insert(tops.end(), kProductUsers.begin(), kProductUsers.end());
  const SourceFiles files = TreeFiles(root, tops);
  ASSERT_GT(files.size(), 50u) << "the tree was not found under " << root.string();
  const std::vector<std::string> violations = LayerViolations(files);
  std::string report;
  for (const std::string& violation : violations) report += violation + "\n";
  EXPECT_TRUE(violations.empty()) << report;
}

}  // namespace
}  // namespace map2dmf
