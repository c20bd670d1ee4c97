#pragma once
// Which folder of the tree may use which, taken from the link graph CMake
// writes at configure time, so that the order of the layers is stated once:
// a folder may use its own headers and those of the folders its targets
// link, directly or through what those link. The tests of a folder may use
// what that folder may, their own headers and the fixtures (the targets the
// graph names as such); no product code (src, tools, bench, fuzz) uses
// tests/. Two routes feed the rules: the include directives of the sources
// in every form, and the headers the compiler used for each object.

#include <map>
#include <set>
#include <string>
#include <vector>

namespace map2dmf {

// The graph as CMake wrote it; paths are the tree's, relative to its root.
struct LayerGraph {
  struct Target {
    std::set<std::string> folders;  // of its sources
    std::vector<std::string> links;
  };
  std::string sourceDir;
  std::string buildDir;
  std::string generator;
  std::string makeProgram;
  std::string compiler;
  std::vector<std::string> fixtures;
  std::map<std::string, Target> targets;
};

LayerGraph ParseLayerGraph(const std::string& text);

// The checked folder a tree path lies in: "src/tiling/tile_grid.h" gives
// "src/tiling", "tests/support/test_files.h" "tests/support", and
// "tools/mapgen.cpp" "tools"; empty outside the checked folders.
std::string FolderOf(const std::string& path);

// A path made relative to the tree's root, "" when it lies outside it.
std::string TreePath(const std::string& path, const std::string& base, const std::string& root);

class LayerRules {
 public:
  explicit LayerRules(const LayerGraph& graph);

  // The folders any file of `folder` may use.
  std::set<std::string> allowedForFolder(const std::string& folder) const;
  // The folders an object of `target`, compiled from a source in `folder`,
  // may have used. The tests of a folder are held to that folder's graph,
  // not to what their executable links.
  std::set<std::string> allowedForObject(const std::string& target, const std::string& folder) const;
  // Whether some target of the graph is built from `folder`.
  bool builds(const std::string& folder) const;

 private:
  std::set<std::string> reachedFolders(const std::string& target) const;
  std::set<std::string> productAllowed(const std::string& folder) const;

  LayerGraph graph_;
  std::set<std::string> fixtureFolders_;
};

// path -> text, for every source and header of the checked folders.
using SourceFiles = std::map<std::string, std::string>;

// One line per include directive of `files` that breaks the rules.
std::vector<std::string> SourceBreaches(const LayerRules& rules, const SourceFiles& files);

// One compiled object: its target, its source and the tree's headers it used.
struct CompiledObject {
  std::string object;
  std::string target;
  std::string source;
  std::vector<std::string> headers;
};

// The objects `ninja -t deps` lists; stale records (of objects no longer
// built as recorded) are left out.
std::vector<CompiledObject> ParseNinjaDeps(const std::string& text, const std::string& sourceDir,
                                           const std::string& buildDir);
// The objects of a make-style dependency file, as the compiler writes with
// -MD or -MM; `base` is the directory its relative paths start from.
std::vector<CompiledObject> ParseMakeDepfile(const std::string& text, const std::string& sourceDir,
                                             const std::string& base);

// One line per object and folder it used but may not.
std::vector<std::string> CompiledBreaches(const LayerRules& rules, const std::vector<CompiledObject>& objects);

}  // namespace map2dmf
