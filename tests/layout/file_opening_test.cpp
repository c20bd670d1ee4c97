// Only src/platform opens files: everything else reaches them through the
// FileSystem interface, so that tests can hand in the memory file system
// and Windows gets its own rules. This scans the product code (src/ and
// the shipped tools) for the C, C++, POSIX and Win32 ways of opening a
// file; comments and string literals are not code and are left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "layout/source_tree.h"

namespace map2dmf {
namespace {

using SourceFiles = std::map<std::string, std::string>;  // path -> text

// Files that still open one directly, each with the reason it may.
// The folders scanned, and the one that may open files.
const std::vector<std::string> kScanned{"src", "tools"};
const std::string kPlatform = "src/platform/";

// The ways of opening a file, each with the name a breach report gives.
struct Opening {
  std::regex pattern;
  std::string name;
};

const std::vector<Opening>& Openings() {
  static const std::vector<Opening> openings{
      {std::regex(R"re(\b(fopen|fopen_s|_wfopen|_wfopen_s|freopen|_wfreopen|fdopen|_fdopen|tmpfile)\s*\()re"),
       "the C library's stream opening"},
      {std::regex(R"re(\b(basic_)?(w?[io]?fstream|w?filebuf)\b)re"), "a C++ file stream"},
      {std::regex(R"re((^|[^\w:])::(open|openat|creat)\s*\(|\b(openat|creat|_wopen|_open|_sopen|_wsopen)\s*\()re"),
       "a POSIX or C runtime descriptor"},
      {std::regex(R"re(\b(CreateFile[AW2]?|OpenFile|ReOpenFile)\s*\()re"), "a Win32 file handle"},
  };
  return openings;
}

// The text with comments and the insides of string and character literals
// (raw strings too) blanked, lines kept where they were.
std::string CodeOnly(const std::string& text) {
  std::string code = text;
  auto blank = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < code.size(); ++i) {
      if (code[i] != '\n') code[i] = ' ';
    }
  };
  std::size_t at = 0;
  while (at < code.size()) {
    const char c = code[at];
    const char next = at + 1 < code.size() ? code[at + 1] : '\0';
    if (c == '/' && next == '/') {
      const std::size_t end = std::min(code.find('\n', at), code.size());
      blank(at, end);
      at = end;
    } else if (c == '/' && next == '*') {
      const std::size_t close = code.find("*/", at + 2);
      const std::size_t end = close == std::string::npos ? code.size() : close + 2;
      blank(at, end);
      at = end;
    } else if (c == 'R' && next == '"' && (at == 0 || !std::isalnum(static_cast<unsigned char>(code[at - 1])))) {
      const std::size_t open = code.find('(', at + 2);
      if (open == std::string::npos) return code;
      const std::string closing = ")" + code.substr(at + 2, open - at - 2) + "\"";
      const std::size_t close = code.find(closing, open);
      const std::size_t end = close == std::string::npos ? code.size() : close + closing.size();
      blank(at + 1, end);
      at = end;
    } else if (c == '\'' && at > 0 && std::isalnum(static_cast<unsigned char>(code[at - 1]))) {
      ++at;  // a digit separator: 1'000'000
    } else if (c == '"' || c == '\'') {
      std::size_t end = at + 1;
      while (end < code.size() && code[end] != c && code[end] != '\n')
        end += code[end] == '\\' ? std::size_t{2} : std::size_t{1};
      blank(at + 1, std::min(end, code.size()));
      at = end + 1;
    } else {
      ++at;
    }
  }
  return code;
}

// One line per direct opening: "path:line: opens a file through ...".
std::vector<std::string> DirectOpenings(const std::string& path, const std::string& text) {
  std::vector<std::string> found;
  std::istringstream lines(CodeOnly(text));
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    for (const Opening& opening : Openings()) {
      if (std::regex_search(line, opening.pattern)) {
        found.push_back(path + ":" + std::to_string(number) + ": opens a file through " + opening.name);
      }
    }
  }
  return found;
}

// The breaches among files.
std::vector<std::string> FileOpeningViolations(const SourceFiles& files) {
  std::vector<std::string> violations;
  for (const auto& [path, text] : files) {
    if (path.starts_with(kPlatform)) continue;
    const std::vector<std::string> found = DirectOpenings(path, text);
    violations.insert(violations.end(), found.begin(), found.end());
  }
  return violations;
}

SourceFiles TreeFiles(const std::filesystem::path& root) { return SourceTreeFiles(root, kScanned); }

TEST(FileOpening, TheCheckFindsEveryKindOfBreach) {
  const SourceFiles files{
      {"src/output/a.cpp", "  std::FILE* f = std::fopen(name.c_str(), \"rb\");\n"},
      {"src/output/b.cpp", "#include <fstream>\nvoid F() {\n  std::ofstream out(path, std::ios::binary);\n}\n"},
      {"src/convert/c.cpp", "int fd = ::open(path, O_RDONLY);\nfd = openat(dir, name, 0);\n"},
      {"tools/d.cpp", "HANDLE h = CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);\n"},
      {"tools/e.cpp", "freopen(log, \"w\", stdout); _wfopen(name, L\"rb\");\n"},
      // Not openings: platform itself, a method named open, a comment, a
      // string, a raw string, and FileSystem's own operations.
      {"src/platform/posix_file_system.cpp", "const int fd = ::open(path.c_str(), O_RDONLY);\n"},
      {"src/convert/map_sweep.cpp", "void MapSweep::open() { reader_.open(); file->openFile(x); }\n"},
      {"src/source/f.cpp",
       "// std::fopen would do\n/* std::ifstream in; */ x = \"fopen(\";\nconst char* h = R\"(\n"
       "std::ofstream out;\n)\";\nfiles.openFile(name);\n"},
  };
  const std::vector<std::string> expected{
      "src/convert/c.cpp:1: opens a file through a POSIX or C runtime descriptor",
      "src/convert/c.cpp:2: opens a file through a POSIX or C runtime descriptor",
      "src/output/a.cpp:1: opens a file through the C library's stream opening",
      "src/output/b.cpp:1: opens a file through a C++ file stream",
      "src/output/b.cpp:3: opens a file through a C++ file stream",
      "tools/d.cpp:1: opens a file through a Win32 file handle",
      "tools/e.cpp:1: opens a file through the C library's stream opening",
  };
  EXPECT_EQ(FileOpeningViolations(files), expected);
}

TEST(FileOpening, OnlyThePlatformOpensFiles) {
  const std::filesystem::path root = MAP2DMF_SOURCE_DIR;
  const SourceFiles files = TreeFiles(root);
  ASSERT_GT(files.size(), 50u) << "the tree was not found under " << root.string();
  const std::vector<std::string> violations = FileOpeningViolations(files);
  std::string report;
  for (const std::string& violation : violations) report += violation + "\n";
  EXPECT_TRUE(violations.empty()) << report;
}

}  // namespace
}  // namespace map2dmf
