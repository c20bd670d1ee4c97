/*
 * Turns the text of a link graph into sets of folders that may use one another, and reports the
 * uses that fall outside them. ParseLayerGraph builds the graph and LayerRules follows its links
 * to answer what a folder or an object may use. Two checks share that answer and the wording of
 * Breach: SourceBreaches reads include directives, while CompiledBreaches takes the objects
 * ParseNinjaDeps or ParseMakeDepfile read from dependency lists. TreePath and FolderOf bring paths
 * to one form, relative to the tree, in which an empty string means "not ours" and is passed over.
 */
#include "layout/layer_rules.h"

#include <filesystem>
#include <regex>
#include <sstream>
#include <utility>

namespace map2dmf {
namespace {

// rfind with position 0 can match at the start alone, so the rest of the text is not searched.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

bool IsTestFolder(const std::string& folder) { return StartsWith(folder, "tests/"); }

// The target an object belongs to, from CMake's object paths
// (".../CMakeFiles/<target>.dir/...").
std::string TargetOfObject(const std::string& object) {
  // The leftmost match gives the name: "src/CMakeFiles/lib_output.dir/output/dmf_writer.cpp.o"
  // yields "lib_output". An object path of another shape yields "", which allowedForObject treats
  // as a target it does not know.
  static const std::regex kTargetDir(R"re(CMakeFiles/([^/]+)\.dir/)re");
  std::smatch match;
  return std::regex_search(object, match, kTargetDir) ? std::string(match[1]) : std::string();
}

// An object whose first dependency is its source, as compilers list them.
void AddObject(std::vector<CompiledObject>& objects, const std::string& object, const std::vector<std::string>& deps,
               const std::string& sourceDir, const std::string& base) {
  // A rule with no dependencies, such as the phony ones -MP writes for headers, names no source
  // and so adds no object.
  if (deps.empty()) return;
  CompiledObject compiled{object, TargetOfObject(object), TreePath(deps.front(), base, sourceDir), {}};
  // An object whose source lies outside the tree has no folder to judge it by, so it is dropped
  // with its headers.
  if (compiled.source.empty()) return;
  for (std::size_t i = 1; i < deps.size(); ++i) {
    std::string header = TreePath(deps[i], base, sourceDir);
    if (!header.empty()) compiled.headers.push_back(std::move(header));
  }
  objects.push_back(std::move(compiled));
}

// The words of a make rule: blanks separate them unless escaped.
std::vector<std::string> MakeWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\' && i + 1 < line.size() && (line[i + 1] == ' ' || line[i + 1] == '#')) {
      word += line[++i];
    } else if (c == '$' && i + 1 < line.size() && line[i + 1] == '$') {
      // Make writes a dollar sign as "$$"; one of the two is kept.
      word += line[++i];
    } else if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has no promised content, so it is cleared before the next word starts.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// The file an include directive names, searched as the compiler would: a
// quoted name beside the including file first, then the include roots of
// the tree (a test's own folder before the product's). "" for a header
// outside the tree.
std::string ResolveInclude(const std::string& includer, const std::string& name, bool quoted,
                           const SourceFiles& files) {
  namespace fs = std::filesystem;
  std::vector<fs::path> bases;
  // This base must come first, since the first candidate found wins. An angle-bracket name never
  // gets it.
  if (quoted) bases.push_back(fs::path(includer).parent_path());
  static const std::vector<fs::path> kTestRoots{"tests", "src", ""};
  static const std::vector<fs::path> kProductRoots{"src", "tests", ""};
  const std::vector<fs::path>& roots = StartsWith(includer, "tests/") ? kTestRoots : kProductRoots;
  bases.insert(bases.end(), roots.begin(), roots.end());
  for (const fs::path& base : bases) {
    // Normalising makes a relative include comparable with the keys of files:
    // "../tiling/tile_grid.h" from src/output becomes "src/tiling/tile_grid.h".
    const std::string candidate = (base / name).lexically_normal().generic_string();
    // A candidate that climbs out of the tree is passed over, and the next base is tried.
    if (StartsWith(candidate, "../") || candidate == "..") continue;
    if (files.count(candidate) != 0) return candidate;
  }
  return {};
}

// Why a file of `folder` may not use `header`, or "" when it may.
std::string Breach(const std::string& folder, const std::set<std::string>& allowed, const std::string& header) {
  const std::string used = FolderOf(header);
  // A header outside the checked folders has no folder, and a folder may use itself; neither needs
  // a look at the allowed set.
  if (used.empty() || used == folder) return {};
  // Asked before the allowed set, so that product code linking a fixture target still may not use
  // a tests/ folder that the link brings into its set.
  if (!IsTestFolder(folder) && IsTestFolder(used)) {
    return folder + " is product code and may not use test code (" + used + ")";
  }
  if (allowed.count(used) == 0) return folder + " may not use " + used;
  return {};
}

}  // namespace

// The order of the lines matters: source_dir must come before the sources, whose paths are made
// relative to it, and a source or link line belongs to the last target line above it. Lines
// without a space and unknown keys are ignored.
LayerGraph ParseLayerGraph(const std::string& text) {
  LayerGraph graph;
  std::istringstream lines(text);
  LayerGraph::Target* target = nullptr;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string key = line.substr(0, space);
    // Split at the first space alone, so a value may itself contain spaces.
    const std::string value = line.substr(space + 1);
    if (key == "source_dir") graph.sourceDir = value;
    if (key == "build_dir") graph.buildDir = value;
    if (key == "generator") graph.generator = value;
    if (key == "make_program") graph.makeProgram = value;
    if (key == "compiler") graph.compiler = value;
    if (key == "fixture") graph.fixtures.push_back(value);
    // The entry is made even if no source or link follows, and a repeated name goes on filling the
    // same one. The pointer stays good as more targets are added, since a map does not move its
    // elements.
    if (key == "target") target = &graph.targets[value];
    if (key == "source" && target != nullptr) {
      const std::string folder = FolderOf(TreePath(value, graph.sourceDir, graph.sourceDir));
      // A source outside the checked folders, such as one generated in the build directory, gives
      // its target no folder.
      if (!folder.empty()) target->folders.insert(folder);
    }
    if (key == "link" && target != nullptr) target->links.push_back(value);
  }
  return graph;
}

std::string FolderOf(const std::string& path) {
  const std::size_t first = path.find('/');
  if (first == std::string::npos) return {};
  const std::string top = path.substr(0, first);
  // These tops are one folder each, however deep the file lies, while src and tests are divided by
  // their next level. A file directly in src or tests therefore belongs to no folder.
  if (top == "tools" || top == "bench" || top == "fuzz") return top;
  if (top != "src" && top != "tests") return {};
  const std::size_t second = path.find('/', first + 1);
  return second == std::string::npos ? std::string() : path.substr(0, second);
}

std::string TreePath(const std::string& path, const std::string& base, const std::string& root) {
  namespace fs = std::filesystem;
  // The work is on the text of the paths alone: nothing has to exist on disk and symbolic links
  // are not followed. With base "/tree/build/default" and root "/tree",
  // "../../tests/support/recording_console.h" gives "tests/support/recording_console.h".
  fs::path absolute(path);
  if (absolute.is_relative()) absolute = fs::path(base) / absolute;
  const fs::path relative = absolute.lexically_normal().lexically_relative(fs::path(root).lexically_normal());
  const std::string text = relative.generic_string();
  if (text.empty() || text == "." || StartsWith(text, "../") || text == "..") return {};
  return text;
}

LayerRules::LayerRules(const LayerGraph& graph) : graph_(graph) {
  // A fixture the graph names but has no target for adds no folders.
  for (const std::string& fixture : graph_.fixtures) {
    const auto found = graph_.targets.find(fixture);
    if (found != graph_.targets.end())
      fixtureFolders_.insert(found->second.folders.begin(), found->second.folders.end());
  }
}

// The folders of every target `target` links, directly or not, and its own.
std::set<std::string> LayerRules::reachedFolders(const std::string& target) const {
  std::set<std::string> seen;
  std::vector<std::string> pending{target};
  std::set<std::string> folders;
  while (!pending.empty()) {
    const std::string name = pending.back();
    pending.pop_back();
    const auto found = graph_.targets.find(name);
    // Names that are no target of the graph end the walk there, and so do targets already seen,
    // which keeps a cycle of links from running forever.
    if (found == graph_.targets.end() || !seen.insert(name).second) continue;
    folders.insert(found->second.folders.begin(), found->second.folders.end());
    pending.insert(pending.end(), found->second.links.begin(), found->second.links.end());
  }
  return folders;
}

std::set<std::string> LayerRules::productAllowed(const std::string& folder) const {
  // The folder itself is put in first, so one that no target builds may still use its own headers.
  // Where several targets have sources in it, the result is the union of what they reach.
  std::set<std::string> allowed{folder};
  for (const auto& [name, target] : graph_.targets) {
    if (target.folders.count(folder) == 0) continue;
    const std::set<std::string> reached = reachedFolders(name);
    allowed.insert(reached.begin(), reached.end());
  }
  return allowed;
}

std::set<std::string> LayerRules::allowedForFolder(const std::string& folder) const {
  if (!IsTestFolder(folder)) return productAllowed(folder);
  // For tests/tiling in the test graph this gives src/mapbuild and tests/support from the
  // fixtures, then src/tiling and src/common from below. What the fixtures link is not added, so
  // src/platform stays forbidden although test_support links it.
  std::set<std::string> allowed = fixtureFolders_;
  allowed.insert(folder);
  // The fixtures' own folders (tests/support) use what their targets link;
  // a test of X what src/X does.
  const std::set<std::string> below =
      fixtureFolders_.count(folder) != 0 ? productAllowed(folder) : productAllowed("src/" + folder.substr(6));
  allowed.insert(below.begin(), below.end());
  return allowed;
}

std::set<std::string> LayerRules::allowedForObject(const std::string& target, const std::string& folder) const {
  // An unknown target has no links to follow, and an ordinary test is held to its folder whatever
  // its executable links; both fall back to the rule for the folder.
  if (graph_.targets.count(target) == 0 || (IsTestFolder(folder) && fixtureFolders_.count(folder) == 0)) {
    return allowedForFolder(folder);
  }
  // Narrower than the folder's rule: where two targets share a folder, an object gets what its own
  // target reaches, not the union.
  std::set<std::string> allowed = reachedFolders(target);
  allowed.insert(folder);
  if (IsTestFolder(folder)) allowed.insert(fixtureFolders_.begin(), fixtureFolders_.end());
  return allowed;
}

bool LayerRules::builds(const std::string& folder) const {
  for (const auto& entry : graph_.targets) {
    if (entry.second.folders.count(folder) != 0) return true;
  }
  return false;
}

std::vector<std::string> SourceBreaches(const LayerRules& rules, const SourceFiles& files) {
  // Group 1 is the opening quote or bracket, group 2 the name. Blanks may stand around the '#',
  // but the anchor at the line start keeps a directive behind "//" from matching.
  static const std::regex kInclude(R"re(^\s*#\s*include\s*([<"])([^>"]+)[>"])re");
  std::vector<std::string> breaches;
  std::map<std::string, std::set<std::string>> allowedByFolder;
  for (const auto& [path, text] : files) {
    const std::string folder = FolderOf(path);
    if (folder.empty()) continue;
    const bool built = rules.builds(folder);
    if (!built && StartsWith(folder, "src/")) {
      // Reported once per file, and its includes are not read, as the graph has no links to judge
      // them by.
      breaches.push_back(path + ": " + folder +
                         " is the folder of no target: its library belongs in src/CMakeLists.txt");
      continue;
    }
    // Following the links again for each file would repeat the same walk, so the set is kept per
    // folder.
    auto allowed = allowedByFolder.find(folder);
    if (allowed == allowedByFolder.end()) {
      allowed = allowedByFolder.emplace(folder, rules.allowedForFolder(folder)).first;
    }
    std::istringstream lines(text);
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
      // The plain search spares most lines the slower regex. The match points into the line, so it
      // must be used before the next one is read.
      if (line.find("include") == std::string::npos || !std::regex_search(line, match, kInclude)) continue;
      const std::string header = ResolveInclude(path, match[2], match[1] == "\"", files);
      // A folder this configuration does not build (the benchmarks, say)
      // has no graph here; only its use of test code is known to be wrong.
      if (!built && !IsTestFolder(folder) && !IsTestFolder(FolderOf(header))) continue;
      // An include that was not resolved in the tree arrives as "", has no folder and so is no
      // breach.
      const std::string breach = Breach(folder, allowed->second, header);
      if (!breach.empty()) breaches.push_back(path + " includes " + header + ": " + breach);
    }
  }
  return breaches;
}

std::vector<CompiledObject> ParseNinjaDeps(const std::string& text, const std::string& sourceDir,
                                           const std::string& buildDir) {
  std::vector<CompiledObject> objects;
  std::istringstream lines(text);
  std::string object;
  std::vector<std::string> deps;
  bool stale = false;
  // Closes the record gathered so far. It runs when the next heading appears and clears both parts
  // even for a stale record, so that its headers cannot pass to the following object.
  const auto finish = [&] {
    if (!object.empty() && !stale) AddObject(objects, object, deps, sourceDir, buildDir);
    object.clear();
    deps.clear();
  };
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    if (line.front() == ' ' || line.front() == '\t') {
      deps.push_back(line.substr(line.find_first_not_of(" \t")));
      continue;
    }
    finish();
    const std::size_t colon = line.rfind(": #deps ");
    // The object stays empty after such a line, so indented lines below it are gathered but thrown
    // away by the next finish.
    if (colon == std::string::npos) continue;
    object = line.substr(0, colon);
    stale = line.find("(STALE)") != std::string::npos;
  }
  // The last record has no heading after it to close it.
  finish();
  return objects;
}

std::vector<CompiledObject> ParseMakeDepfile(const std::string& text, const std::string& sourceDir,
                                             const std::string& base) {
  // Continued lines first: a backslash before the line end joins them.
  std::string joined;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both kinds of line end are accepted. A backslash as the very last character compares with an
    // empty string and is kept as text.
    if (text[i] == '\\' && (text.compare(i + 1, 1, "\n") == 0 || text.compare(i + 1, 2, "\r\n") == 0)) {
      joined += ' ';
      // Skips the line end itself; the loop's own step then passes the backslash.
      i += text[i + 1] == '\r' ? 2u : 1u;
    } else {
      joined += text[i];
    }
  }
  std::vector<CompiledObject> objects;
  std::istringstream lines(joined);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> words = MakeWords(line);
    std::string object;
    std::vector<std::string> deps;
    bool afterColon = false;
    for (std::string& word : words) {
      if (afterColon) {
        deps.push_back(std::move(word));
      } else if (word.size() > 1 && word.back() == ':') {
        object += word.substr(0, word.size() - 1);
        afterColon = true;
      } else if (word == ":") {
        afterColon = true;
      } else {
        object += word;
      }
    }
    // A line without a colon is no rule and is dropped.
    if (afterColon) AddObject(objects, object, deps, sourceDir, base);
  }
  return objects;
}

std::vector<std::string> CompiledBreaches(const LayerRules& rules, const std::vector<CompiledObject>& objects) {
  std::vector<std::string> breaches;
  for (const CompiledObject& object : objects) {
    const std::string folder = FolderOf(object.source);
    if (folder.empty()) continue;
    const std::set<std::string> allowed = rules.allowedForObject(object.target, folder);
    // One line per folder it may not use: its first header, and how many more.
    struct Use {
      std::string header;
      std::string breach;
      int more = 0;
    };
    std::map<std::string, Use> forbidden;
    // The map sorts by folder, so this list keeps the order in which the compiler first met them,
    // and the report follows it.
    std::vector<std::string> order;
    for (const std::string& header : object.headers) {
      std::string breach = Breach(folder, allowed, header);
      if (breach.empty()) continue;
      const std::string used = FolderOf(header);
      // emplace leaves an existing entry alone, so the first header of a folder stays the one
      // named. Two headers of src/convert leave more at 1, printed as "(and 1 more header of
      // src/convert)".
      auto [entry, added] = forbidden.emplace(used, Use{header, std::move(breach)});
      if (added) {
        order.push_back(used);
      } else {
        ++entry->second.more;
      }
    }
    const std::string target = object.target.empty() ? std::string() : " (" + object.target + ")";
    for (const std::string& used : order) {
      const Use& use = forbidden.at(used);
      const std::string others = use.more == 0 ? std::string()
                                               : " (and " + std::to_string(use.more) + " more header" +
                                                     (use.more == 1 ? "" : "s") + " of " + used + ")";
      breaches.push_back(object.source + target + " was compiled with " + use.header + others + ": " + use.breach);
    }
  }
  return breaches;
}

}  // namespace map2dmf
