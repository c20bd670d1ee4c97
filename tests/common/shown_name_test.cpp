// How the batch front end shows file names: text as it is, anything a
// terminal could take as a command escaped.

#include "common/shown_name.h"

#include <gtest/gtest.h>

#include <string>

namespace map2dmf {
namespace {

TEST(ShownName, EscapesControlsAndBytesThatAreNotUtf8) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"maps/mapwash.map", "maps/mapwash.map"},
      {"Zürich Ελλάδα 東京 🗺.map", "Zürich Ελλάδα 東京 🗺.map"},
      {"C:\\maps\\it's.map", "C:\\maps\\it's.map"},  // nothing to escape: shown as it is
      {"a\033]0;x\a.map", "'a\\033]0;x\\a.map'"},
      {"tab\tline\nreturn\r.map", "'tab\\tline\\nreturn\\r.map'"},
      {std::string("nul\0.map", 8), "'nul\\000.map'"},
      {"del\x7f.map", "'del\\177.map'"},
      {"csi\xc2\x9b"
       "2J.map",
       "'csi\\302\\2332J.map'"},  // U+009B, a C1 control
      {"bad\xff\xfe.map", "'bad\\377\\376.map'"},
      {"cut\xc3", "'cut\\303'"},                              // a sequence cut short
      {"over\xc0\xaf.map", "'over\\300\\257.map'"},           // an overlong slash
      {"half\xed\xa0\x80.map", "'half\\355\\240\\200.map'"},  // a surrogate
      {"it's\a\\.map", "'it\\'s\\a\\\\.map'"},                // quote and backslash inside the quotes
  };
  for (const Case& c : cases) EXPECT_EQ(ShownName(c.name), c.shown) << c.shown;
}

}  // namespace
}  // namespace map2dmf
