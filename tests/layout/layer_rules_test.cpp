// The layer check itself: each kind of breach planted in a small tree,
// through the include directives and through the compiler's dependency
// lists, and seen to fail.
#include "layout/layer_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace map2dmf {
namespace {

// tiling links common only: output, though lower in any listing of the
// layers, is not its to use. The tiling tests' executable links convert,
// which the tests of tiling still may not use.
const char* const kGraph =
    "source_dir /tree\n"
    "build_dir /tree/build/default\n"
    "generator Ninja\n"
    "fixture map_builder\n"
    "fixture test_support\n"
    "target lib_common\nsource /tree/src/common/failure.cpp\n"
    "target lib_platform\nsource /tree/src/platform/file_system.cpp\nlink lib_common\n"
    "target lib_output\nsource /tree/src/output/dmf_writer.cpp\nlink lib_platform\n"
    "target lib_tiling\nsource /tree/src/tiling/tile_grid.cpp\nlink lib_common\n"
    "target lib_convert\nsource /tree/src/convert/map_conversion.cpp\nlink lib_tiling\nlink lib_output\n"
    "target map_builder\nsource /tree/src/mapbuild/map_builder.cpp\nlink lib_common\n"
    "target test_support\nsource /tree/tests/support/recording_console.cpp\nlink lib_platform\n"
    "target test_tiling\nsource /tree/tests/tiling/vector_pass_test.cpp\n"
    "link lib_tiling\nlink lib_convert\nlink test_support\n"
    "target mapgen\nsource /tree/tools/mapgen.cpp\nlink map_builder\n";

TEST(LayerRules, TheGraphGivesEachFolderWhatItLinks) {
  const LayerRules rules(ParseLayerGraph(kGraph));
  using Folders = std::set<std::string>;
  EXPECT_EQ(rules.allowedForFolder("src/output"), (Folders{"src/output", "src/platform", "src/common"}));
  EXPECT_EQ(rules.allowedForFolder("src/convert"),
            (Folders{"src/convert", "src/tiling", "src/output", "src/platform", "src/common"}));
  EXPECT_EQ(rules.allowedForFolder("tests/tiling"),
            (Folders{"tests/tiling", "src/tiling", "src/common", "src/mapbuild", "tests/support"}));
  EXPECT_EQ(rules.allowedForFolder("tests/support"),
            (Folders{"tests/support", "src/platform", "src/common", "src/mapbuild"}));
  EXPECT_EQ(rules.allowedForFolder("tools"), (Folders{"tools", "src/mapbuild", "src/common"}));
}

TEST(LayerRules, EveryFormOfIncludeIsChecked) {
  const SourceFiles files{
      // Allowed: the graph's own edges, direct or further down, in each form.
      {"src/common/failure.h", "#include <string>\n"},
      {"src/platform/file_system.h", "#include \"common/failure.h\"\n"},
      {"src/output/dmf_writer.h", "#include \"platform/file_system.h\"\n#include <common/failure.h>\n"},
      {"src/tiling/tile_grid.h", "#include \"../common/failure.h\"\n"},
      {"src/convert/map_conversion.h",
       "#include \"tiling/tile_grid.h\"\n#include <output/dmf_writer.h>\n"
       "// #include \"../../tests/support/recording_console.h\"\n"},
      {"src/mapbuild/map_builder.h", "#include \"common/failure.h\"\n"},
      {"tests/support/recording_console.h", "#include \"platform/file_system.h\"\n"},
      {"tests/tiling/open_map.h", "#include \"mapbuild/map_builder.h\"\n#include \"tiling/tile_grid.h\"\n"},
      {"tools/mapgen_import.h", "#include \"common/failure.h\"\n"},
      // Breaches, one of each kind.
      {"src/output/dmf_lines.cpp", "#include \"../tiling/tile_grid.h\"\n"},   // relative, up
      {"src/output/number_format.h", "  #  include <tiling/tile_grid.h>\n"},  // angle, up
      {"src/tiling/label_pass.h", "#include \"output/dmf_writer.h\"\n"},      // lower, not linked
      {"src/platform/memory_file_system.h", "#include <support/recording_console.h>\n"},
      {"src/gadgets/thing.h", "#include \"common/failure.h\"\n"},  // no library
      {"tests/tiling/vector_pass_test.cpp",
       "#include \"tiling/open_map.h\"\n#include \"support/recording_console.h\"\n"
       "#include \"convert/map_conversion.h\"\n"},  // a test, up
      {"tests/convert/map_conversion_test.cpp", "#include \"tiling/open_map.h\"\n"},
      {"tools/mapgen.cpp", "#include \"mapgen_import.h\"\n#include \"../tests/support/recording_console.h\"\n"},
      {"bench/bench.cpp", "#include \"convert/map_conversion.h\"\n#include \"support/recording_console.h\"\n"},
  };
  const std::vector<std::string> expected{
      "bench/bench.cpp includes tests/support/recording_console.h: bench is product code and may not use test code "
      "(tests/support)",
      "src/gadgets/thing.h: src/gadgets is the folder of no target: its library belongs in src/CMakeLists.txt",
      "src/output/dmf_lines.cpp includes src/tiling/tile_grid.h: src/output may not use src/tiling",
      "src/output/number_format.h includes src/tiling/tile_grid.h: src/output may not use src/tiling",
      "src/platform/memory_file_system.h includes tests/support/recording_console.h: src/platform is product code "
      "and may not use test code (tests/support)",
      "src/tiling/label_pass.h includes src/output/dmf_writer.h: src/tiling may not use src/output",
      "tests/convert/map_conversion_test.cpp includes tests/tiling/open_map.h: tests/convert may not use tests/tiling",
      "tests/tiling/vector_pass_test.cpp includes src/convert/map_conversion.h: tests/tiling may not use src/convert",
      "tools/mapgen.cpp includes tests/support/recording_console.h: tools is product code and may not use test code "
      "(tests/support)",
  };
  EXPECT_EQ(SourceBreaches(LayerRules(ParseLayerGraph(kGraph)), files), expected);
}

TEST(LayerRules, EveryHeaderOfTheDependencyListsIsChecked) {
  // As `ninja -t deps` lists them: paths absolute or from the build
  // directory; headers outside the tree and in the build are not the
  // layers'; a stale record is of an object no longer built so.
  const std::string deps =
      "src/CMakeFiles/lib_output.dir/output/dmf_writer.cpp.o: #deps 3, deps mtime 1 (VALID)\n"
      "    /tree/src/output/dmf_writer.cpp\n"
      "    /usr/include/c++/12/string\n"
      "    /tree/src/platform/file_system.h\n"
      "    /tree/src/common/failure.h\n"
      "\n"
      "tests/CMakeFiles/test_tiling.dir/tiling/vector_pass_test.cpp.o: #deps 7, deps mtime 1 (VALID)\n"
      "    ../../tests/tiling/vector_pass_test.cpp\n"
      "    /tree/tests/support/recording_console.h\n"
      "    /tree/src/platform/file_system.h\n"
      "    /tree/src/tiling/tile_grid.h\n"
      "    /tree/src/convert/map_conversion.h\n"
      "    /tree/src/convert/../convert/dmf_tile_output.h\n"
      "    /tree/build/default/generated.h\n"
      "\n"
      "tests/CMakeFiles/test_support.dir/support/recording_console.cpp.o: #deps 2, deps mtime 1 (VALID)\n"
      "    /tree/tests/support/recording_console.cpp\n"
      "    /tree/src/platform/file_system.h\n"
      "\n"
      "tools/CMakeFiles/mapgen.dir/mapgen.cpp.o: #deps 3, deps mtime 1 (VALID)\n"
      "    /tree/tools/mapgen.cpp\n"
      "    /tree/src/mapbuild/map_builder.h\n"
      "    /tree/tests/support/recording_console.h\n"
      "    /tree/src/platform/file_system.h\n"
      "\n"
      "src/CMakeFiles/lib_tiling.dir/tiling/gone.cpp.o: #deps 2, deps mtime 1 (STALE)\n"
      "    /tree/src/tiling/gone.cpp\n"
      "    /tree/src/output/dmf_writer.h\n";
  const std::vector<std::string> expected{
      // Through a support header, a test of tiling reached platform.
      "tests/tiling/vector_pass_test.cpp (test_tiling) was compiled with src/platform/file_system.h: tests/tiling "
      "may not use src/platform",
      "tests/tiling/vector_pass_test.cpp (test_tiling) was compiled with src/convert/map_conversion.h (and 1 more "
      "header of src/convert): tests/tiling may not use src/convert",
      "tools/mapgen.cpp (mapgen) was compiled with tests/support/recording_console.h: tools is product code and may "
      "not use test code (tests/support)",
      "tools/mapgen.cpp (mapgen) was compiled with src/platform/file_system.h: tools may not use src/platform",
  };
  const LayerRules rules(ParseLayerGraph(kGraph));
  EXPECT_EQ(CompiledBreaches(rules, ParseNinjaDeps(deps, "/tree", "/tree/build/default")), expected);

  // The same list as a make rule, continued over lines, with the phony
  // rules -MP adds for each header.
  const std::string depfile =
      "tools/CMakeFiles/mapgen.dir/mapgen.cpp.o: /tree/tools/mapgen.cpp \\\n"
      " /tree/src/mapbuild/map_builder.h ../../tests/support/recording_console.h \\\n"
      "  /tree/src/platform/file_system.h\n"
      "/tree/src/mapbuild/map_builder.h:\n";
  const std::vector<std::string> fromMake{expected[2], expected[3]};
  EXPECT_EQ(CompiledBreaches(rules, ParseMakeDepfile(depfile, "/tree", "/tree/build/default")), fromMake);
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The compiler resolves the includes itself: an angle-bracket include
// through -I and a relative one, both pointing up from output, show in the
// dependency file it writes, and the check finds them there.
TEST(LayerRules, TheCompilersDependencyFileShowsWhatTheIncludesReached) {
  const LayerGraph built = ParseLayerGraph(ReadFile(MAP2DMF_LAYER_GRAPH));
  ASSERT_FALSE(built.compiler.empty()) << "no compiler named in " << MAP2DMF_LAYER_GRAPH;
  const TemporaryDirectory tree("map2dmf-layers");
  ASSERT_FALSE(tree.path().empty());
  const std::filesystem::path root = tree.path();
  // Each header's text its own: GCC takes two files of one text and time
  // for one file under #pragma once.
  WriteText(root / "src/common/failure.h", "#pragma once\n// failure\n");
  WriteText(root / "src/platform/file_system.h", "#pragma once\n#include \"common/failure.h\"\n// files\n");
  WriteText(root / "src/tiling/tile_grid.h", "#pragma once\n#include \"common/failure.h\"\n// tiles\n");
  WriteText(root / "src/convert/map_conversion.h", "#pragma once\n#include <tiling/tile_grid.h>\n// maps\n");
  WriteText(root / "src/output/planted.cpp",
            "#include \"platform/file_system.h\"\n#include <tiling/tile_grid.h>\n"
            "#include \"../convert/map_conversion.h\"\n");
  const std::filesystem::path depfile = root / "planted.d";
  const std::string command = "'" + built.compiler + "' -MM -MT src/CMakeFiles/lib_output.dir/output/planted.cpp.o" +
                              " -MF '" + depfile.string() + "' -I '" + (root / "src").string() + "' '" +
                              (root / "src/output/planted.cpp").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  const std::vector<CompiledObject> objects = ParseMakeDepfile(ReadFile(depfile), root.string(), root.string());
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].target, "lib_output");
  const std::vector<std::string> expected{
      "src/output/planted.cpp (lib_output) was compiled with src/tiling/tile_grid.h: src/output may not use "
      "src/tiling",
      "src/output/planted.cpp (lib_output) was compiled with src/convert/map_conversion.h: src/output may not use "
      "src/convert",
  };
  EXPECT_EQ(CompiledBreaches(LayerRules(ParseLayerGraph(kGraph)), objects), expected);
}

}  // namespace
}  // namespace map2dmf
