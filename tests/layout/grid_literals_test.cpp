// The grid's two base numbers, MapUnits and plot units per degree, are
// written in common/grid_units.h and nowhere else: every other file of the
// tree names them, in code, comments and expected texts alike, so that no
// copy can drift from the one the conversion uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "layout/source_tree.h"

namespace map2dmf {
namespace {

// The one file that writes the numbers.
constexpr std::string_view kGridUnitsHeader = "src/common/grid_units.h";

// The folders whose C++ files are read.
const std::vector<std::string> kScannedTops{"src", "tools", "bench", "fuzz", "tests"};

// The numbers and the planted texts are written here with a "~" in them,
// taken out when read, so that this file itself holds none.
std::string Planted(std::string_view text) {
  std::string planted(text);
  planted.erase(std::remove(planted.begin(), planted.end(), '~'), planted.end());
  return planted;
}

// MapUnits and plot units per degree.
const std::vector<std::string> kGridNumbers{Planted("36~000"), Planted("1~400")};

using SourceFiles = std::map<std::string, std::string>;  // path -> text

bool IsWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the number starting at `start` (its first digit, not inside a
// longer word or number) is one of the grid's numbers: its digits, digit
// separators left out, give the number, with nothing after them but a
// point with zeros and a type suffix.
bool IsGridNumberAt(std::string_view text, std::size_t start) {
  std::string digits;
  std::size_t at = start;
  while (at < text.size() && (IsDigit(text[at]) || (text[at] == '\'' && !digits.empty()))) {
    if (text[at] != '\'') digits.push_back(text[at]);
    ++at;
  }
  if (std::find(kGridNumbers.begin(), kGridNumbers.end(), digits) == kGridNumbers.end()) return false;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && text[at] == '0') ++at;
    if (at < text.size() && IsDigit(text[at])) return false;
  }
  while (at < text.size() && std::string_view("fFlLuU").find(text[at]) != std::string_view::npos) ++at;
  return at == text.size() || !IsWordCharacter(text[at]);
}

// One line "path:line: text" for each line outside kGridUnitsHeader that
// writes one of the grid's numbers.
std::vector<std::string> GridNumbersOutsideTheHeader(const SourceFiles& files) {
  std::vector<std::string> found;
  for (const auto& [path, text] : files) {
    if (path == kGridUnitsHeader) continue;
    std::size_t lineStart = 0;
    for (int lineNumber = 1; lineStart < text.size(); ++lineNumber) {
      const std::size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
      const std::string_view line = std::string_view(text).substr(lineStart, lineEnd - lineStart);
      for (std::size_t i = 0; i < line.size(); ++i) {
        const bool startsNumber =
            IsDigit(line[i]) &&
            (i == 0 || (!IsWordCharacter(line[i - 1]) && line[i - 1] != '.' && line[i - 1] != '\''));
        if (startsNumber && IsGridNumberAt(line, i)) {
          found.push_back(path + ":" + std::to_string(lineNumber) + ": " + std::string(line));
          break;
        }
      }
      lineStart = lineEnd + 1;
    }
  }
  return found;
}

SourceFiles TreeFiles(const std::filesystem::path& root) { return SourceTreeFiles(root, kScannedTops); }

TEST(GridLiterals, TheCheckFindsEveryFormOfTheNumbers) {
  const std::vector<std::string> found = GridNumbersOutsideTheHeader({
      {"src/source/a.cpp", Planted("float d = x / 36~000.0;\nint ok = 0;\n")},
      {"src/tiling/b.h", Planted("constexpr int kUnits = 36'~000;\n")},
      {"tests/output/c.cpp", Planted("EXPECT_EQ(line, \"  1~400.00,\");\n")},
      {"tools/d.cpp", Planted("// a tile is 1'~400 plot units tall\n")},
      {"bench/e.cpp", Planted("float f = 1~400.0f; long g = 36~000L;\n")},
      {"fuzz/f.cpp", Planted("int h = (1~400);\n")},
      {"src/tiling/grid_units.h", Planted("int i = 1~400;\n")},
      {"src/common/grid_units.h", Planted("inline constexpr std::int32_t kMapUnitsPerDegree = 36~000;\n")},
      // Other numbers that hold the digits.
      {"src/other.cpp", Planted("int a = 0x1~400, b = 14~000, c = 361~400, d = 1'~400'000, k1~400 = 2;\n"
                                "double e = 0.1~400, f = 1~400.5, g = 1~400e2, h = 36~000.25;\n")},
  });
  const std::vector<std::string> expected{
      Planted("bench/e.cpp:1: float f = 1~400.0f; long g = 36~000L;"),
      Planted("fuzz/f.cpp:1: int h = (1~400);"),
      Planted("src/source/a.cpp:1: float d = x / 36~000.0;"),
      Planted("src/tiling/b.h:1: constexpr int kUnits = 36'~000;"),
      Planted("src/tiling/grid_units.h:1: int i = 1~400;"),
      Planted("tests/output/c.cpp:1: EXPECT_EQ(line, \"  1~400.00,\");"),
      Planted("tools/d.cpp:1: // a tile is 1'~400 plot units tall"),
  };
  EXPECT_EQ(found, expected);
}

TEST(GridLiterals, OnlyGridUnitsWritesTheGridsNumbers) {
  const SourceFiles files = TreeFiles(MAP2DMF_SOURCE_DIR);
  ASSERT_TRUE(files.count(std::string(kGridUnitsHeader))) << "the tree was not found under " << MAP2DMF_SOURCE_DIR;
  const std::vector<std::string> found = GridNumbersOutsideTheHeader(files);
  std::string report;
  for (const std::string& line : found) report += line + "\n";
  EXPECT_TRUE(found.empty()) << "name the grid's numbers from " << kGridUnitsHeader << " instead:\n" << report;
}

}  // namespace
}  // namespace map2dmf
