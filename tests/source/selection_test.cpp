/*
 * Checks how a 12-character listing entry, eight for the name, a dot and three for the extension,
 * yields a base name and a file name.
 */
#include "source/selection.h"

#include <gtest/gtest.h>

#include <string>

#include "support/failure_message.h"

namespace map2dmf {
namespace {

TEST(Selection, BaseAndSourceNames) {
  struct Case {
    std::string selection, baseName, sourceName;
  };
  // The base name is what follows the third character, without trailing blanks: "MAP WA" gives "
  // WA", and "ABC" gives nothing.
  for (const Case& c : {Case{"MAPGA1  .MAP", "GA1", "MAPGA1.MAP"}, Case{"ABCD    .MAP", "D", "ABCD.MAP"},
                        Case{"ABC     .MAP", "", "ABC.MAP"}, Case{"ABCLAKES.MAP", "LAKES", "ABCLAKES.MAP"},
                        Case{"MAP WA  .MAP", " WA", "MAP WA.MAP"}, Case{"MAPNONE .   ", "NONE", "MAPNONE"}}) {
    const Selection selection(c.selection);
    EXPECT_EQ(selection.entry(), c.selection);
    EXPECT_EQ(selection.baseName(), c.baseName) << c.selection;
    EXPECT_EQ(selection.fileName(), c.sourceName) << c.selection;
  }
  // Names shorter than three characters are refused.
  for (const std::string entry : {"AB      .MAP", "        .MAP"}) {
    EXPECT_EQ(FailureMessage([&] { Selection{entry}; }), "Illegal function call") << entry;
  }
}

}  // namespace
}  // namespace map2dmf
