// The listing's entries: every name gets the entry that the plain rule
// gives, whatever the size of the directory and however many names share
// a stem.

#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace map2dmf {
namespace {

// The rule itself, taken literally: names in order, plain entries first,
// then for each other name ~1, ~2, ... tried in turn against every entry
// taken so far. Quadratic, and right by construction.
std::vector<ListedName> EntriesByTheRule(std::vector<ListedName> names) {
  std::sort(names.begin(), names.end(), [](const ListedName& a, const ListedName& b) {
    const std::string upperA = UpperCase(a.realName);
    const std::string upperB = UpperCase(b.realName);
    return upperA != upperB ? upperA < upperB : a.realName < b.realName;
  });
  std::set<std::string> taken;
  for (ListedName& name : names) {
    const auto plain = PlainEntry(name.realName);
    if (plain && taken.insert(*plain).second) name.entry = *plain;
  }
  for (ListedName& name : names) {
    if (!name.entry.empty()) continue;
    for (int n = 1; name.entry.empty(); ++n) {
      if (taken.insert(AliasEntry(name.realName, n)).second) name.entry = AliasEntry(name.realName, n);
    }
  }
  return names;
}

std::vector<ListedName> Listed(const std::vector<std::string>& realNames) {
  std::vector<ListedName> names;
  for (const std::string& name : realNames) names.push_back({name, "", false});
  return names;
}

void ExpectSameEntries(std::vector<ListedName> names) {
  const std::vector<ListedName> expected = EntriesByTheRule(names);
  AssignListingEntries(names);
  ASSERT_EQ(names.size(), expected.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(names[i].realName, expected[i].realName) << i;
    ASSERT_EQ(names[i].entry, expected[i].entry) << names[i].realName;
  }
}

TEST(ListingEntries, ManyNamesOnOneStemRunThroughEveryCountOfDigits) {
  // 1,200 long names on one stem take ~1 to ~9 with six characters kept,
  // ~10 to ~99 with five, ~100 to ~999 with four, and then ~1000 on.
  std::vector<std::string> realNames;
  for (int i = 0; i < 1200; ++i) realNames.push_back("Washington county " + std::to_string(i) + ".map");
  std::vector<ListedName> names = Listed(realNames);
  ExpectSameEntries(names);
  AssignListingEntries(names);
  std::set<std::string> entries;
  for (const ListedName& name : names) entries.insert(name.entry);
  EXPECT_EQ(entries.size(), names.size());
  EXPECT_EQ(entries.count("WASHIN~9.MAP"), 1u);
  EXPECT_EQ(entries.count("WASHI~99.MAP"), 1u);
  EXPECT_EQ(entries.count("WASH~999.MAP"), 1u);
  EXPECT_EQ(entries.count("WAS~1200.MAP"), 1u);
}

// Stems that share their first characters share the aliases with more
// digits; names that fit 8-plus-3 and look like aliases take those
// numbers first; names differing only in case, stems of fewer than six
// characters, a tilde in the stem, other extensions and no extension:
// random directories of all of these must give exactly the entries the
// rule gives.
TEST(ListingEntries, RandomDirectoriesGiveTheEntriesOfTheRule) {
  const std::vector<std::string> stems = {"Washington",  "Washingtonia", "WashingXX", "Washi", "wash",   "Wa",
                                          "W~a~s~h~i~n", "ab~1xy long",  "my map",    "v1.2",  "Zürich", "~"};
  const std::vector<std::string> plainNames = {"WASHIN~1", "WASHIN~2", "WASHI~10", "WASHI~12", "WASH~100", "WASHI~1",
                                               "WA~1",     "WA~01",    "WASHIN~0", "W~A~S~1",  "AB~1XY~1", "~1"};
  const std::vector<std::string> extensions = {".map", ".MAP", ".Map", ".mapx", ""};
  std::mt19937 random(20260522);
  for (int round = 0; round < 60; ++round) {
    std::set<std::string> realNames;
    const int count = 1 + static_cast<int>(random() % 400);
    while (static_cast<int>(realNames.size()) < count) {
      const std::string extension = extensions[random() % extensions.size()];
      if (random() % 5 == 0) {
        std::string plain = plainNames[random() % plainNames.size()];
        if (random() % 2 == 0) std::transform(plain.begin(), plain.end(), plain.begin(), ::tolower);
        realNames.insert(plain + extension);
      } else {
        realNames.insert(stems[random() % stems.size()] + std::to_string(random() % 300) + extension);
      }
    }
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectSameEntries(Listed(std::vector<std::string>(realNames.begin(), realNames.end())));
  }
}

// Names that come with an entry of their own (the short names a Windows
// volume keeps) hold it, and the aliases of the others go around it.
TEST(ListingEntries, NamesKeepTheEntriesTheyComeWith) {
  const auto entries = [](std::vector<ListedName> names) {
    AssignListingEntries(names);
    std::vector<std::string> result;
    for (const ListedName& name : names) result.push_back(name.realName + "=" + name.entry);
    return result;
  };
  // The volume named one of two long names only (the other was made while
  // short names were switched off), and that name is the first alias of
  // the other: the other takes the next one.
  EXPECT_EQ(entries({{"Washington.map", ""}, {"Washingtonia.map", "WASHIN~1.MAP"}, {"ab.map", ""}}),
            (std::vector<std::string>{"ab.map=AB      .MAP", "Washington.map=WASHIN~2.MAP",
                                      "Washingtonia.map=WASHIN~1.MAP"}));
  // A volume's hashed short name is kept as it is.
  EXPECT_EQ(entries({{"Washington.map", "WASH~K3B.MAP"}, {"Washingtonia.map", ""}}),
            (std::vector<std::string>{"Washington.map=WASH~K3B.MAP", "Washingtonia.map=WASHIN~1.MAP"}));
}

}  // namespace
}  // namespace map2dmf
