// The folders of the tree are layers, and the link graph of CMake says
// which folder may use which: a folder its own headers and those of the
// folders it links, never one it does not. Checked twice over the tree as
// built: every include directive of the sources, and every header the
// compiler used for each object, whatever way it was reached.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "layout/layer_rules.h"
#include "layout/source_tree.h"
#include "support/test_files.h"

namespace map2dmf {
namespace {

// The folders checked: the product's and the tests'.
const std::vector<std::string> kCheckedTops{"src", "tests", "tools", "bench", "fuzz"};

LayerGraph BuiltGraph() { return ParseLayerGraph(ReadFile(MAP2DMF_LAYER_GRAPH)); }

SourceFiles TreeFiles(const std::filesystem::path& root) { return SourceTreeFiles(root, kCheckedTops); }

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// What a command writes to its standard output, or "" when it fails.
std::string OutputOf(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  return pclose(pipe) == 0 ? output : std::string();
}

// The objects of the build with the headers each used: Ninja keeps them in
// its deps log (read without writing, -n); other generators leave the
// compiler's .d files beside the objects.
std::vector<CompiledObject> BuiltObjects(const LayerGraph& graph) {
  if (graph.generator.find("Ninja") != std::string::npos) {
    return ParseNinjaDeps(OutputOf(Quoted(graph.makeProgram) + " -C " + Quoted(graph.buildDir) + " -n -t deps"),
                          graph.sourceDir, graph.buildDir);
  }
  std::vector<CompiledObject> objects;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(graph.buildDir, error)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".d") continue;
    std::filesystem::path base = entry.path().parent_path();
    while (base.has_parent_path() && base.filename() != "CMakeFiles" && base != base.parent_path()) {
      base = base.parent_path();
    }
    const std::vector<CompiledObject> more =
        ParseMakeDepfile(ReadFile(entry.path()), graph.sourceDir, base.parent_path().string());
    objects.insert(objects.end(), more.begin(), more.end());
  }
  return objects;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(IncludeLayers, EveryIncludeOfTheSourcesIsAllowed) {
  const LayerGraph graph = BuiltGraph();
  ASSERT_FALSE(graph.targets.empty()) << "no link graph in " << MAP2DMF_LAYER_GRAPH;
  const SourceFiles files = TreeFiles(graph.sourceDir);
  ASSERT_GT(files.size(), 50u) << "the tree was not found under " << graph.sourceDir;
  const std::vector<std::string> breaches = SourceBreaches(LayerRules(graph), files);
  EXPECT_TRUE(breaches.empty()) << Lines(breaches);
}

TEST(IncludeLayers, EveryHeaderTheCompilerUsedIsAllowed) {
  const LayerGraph graph = BuiltGraph();
  ASSERT_FALSE(graph.targets.empty()) << "no link graph in " << MAP2DMF_LAYER_GRAPH;
  // Records of objects the build no longer makes (a source moved away, a
  // target renamed) may linger in the build directory: only today's count.
  std::vector<CompiledObject> objects = BuiltObjects(graph);
  std::erase_if(objects, [&](const CompiledObject& object) {
    return graph.targets.count(object.target) == 0 ||
           !std::filesystem::exists(std::filesystem::path(graph.sourceDir) / object.source);
  });
  // A green run in CI must mean the check ran.
  if (objects.empty()) {
    const std::string why = "the build in " + graph.buildDir + " (" + graph.generator +
                            ") keeps no dependency information the check can read";
    if (FromEnvironment("CI") == "true") FAIL() << why;
    GTEST_SKIP() << why;
  }
  std::set<std::string> compiled;
  for (const CompiledObject& object : objects) compiled.insert(object.target);
  std::vector<std::string> unchecked;
  for (const auto& [name, target] : graph.targets) {
    if (!target.folders.empty() && compiled.count(name) == 0) unchecked.push_back(name);
  }
  EXPECT_TRUE(unchecked.empty()) << "targets with no objects in the build, unchecked (build them first):\n"
                                 << Lines(unchecked);
  const std::vector<std::string> breaches = CompiledBreaches(LayerRules(graph), objects);
  EXPECT_TRUE(breaches.empty()) << Lines(breaches);
}

}  // namespace
}  // namespace map2dmf
