#include "platform/dos_names.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <utility>

#include "common/failure.h"

namespace map2dmf {
namespace {

// A character that may stand in a listing entry as it is: the entry must be
// twelve single-byte characters, so bytes of multi-byte names do not.
bool IsShortNameCharacter(unsigned char c) { return c < 0x80 && IsDosNameCharacter(c); }

// The usable characters of a long name for its alias: blanks and dots are
// dropped, characters DOS refuses become '_', letters are upper-cased.
std::string AliasCharacters(std::string_view text, std::size_t limit) {
  std::string usable;
  for (const char c : text) {
    if (usable.size() == limit) break;
    if (c == ' ' || c == '.') continue;
    usable += IsShortNameCharacter(static_cast<unsigned char>(c)) ? c : '_';
  }
  return UpperCase(usable);
}

std::string FirstFreeAlias(const std::string& name, const std::set<std::string>& taken) {
  for (int n = 1;; ++n) {
    std::string alias = AliasEntry(name, n);
    if (taken.count(alias) == 0) return alias;
  }
}

// The aliases of a name fall into one space per count of digits: n from 1
// to 9 after the stem cut to six characters, 10 to 99 after five, and so
// on, each with the name's extension. Names whose stems agree in the
// characters kept share a space, and with it its numbers. A space is
// keyed by its first alias (n = 1, 10, 100, ...), which no other space
// gives.
constexpr int kMostDigits = 7;  // "~1000000": the whole name part

int FirstNumberWithDigits(int digits) {
  int first = 1;
  for (int d = 1; d < digits; ++d) first *= 10;
  return first;
}

// The taken numbers of one space, and the lowest number not yet known to
// be taken. Entries are only ever taken, never given back, so the lowest
// free number only moves up and passes over each taken number once.
struct AliasSpace {
  std::set<int> taken;
  int lowestFree = 0;
  int last = 0;
};

class AliasSpaces {
 public:
  // An entry that a name fitting 8-plus-3 took for itself: when it has the
  // alias form (a stem, "~", a number without leading zeros), no name gets
  // it as its alias.
  void takePlain(const std::string& entry) {
    const std::string namePart = entry.substr(0, entry.find_last_not_of(' ', 7) + 1);
    const auto tilde = namePart.find_last_of('~');
    if (tilde == std::string::npos) return;
    const std::string number = namePart.substr(tilde + 1);
    const auto digits = static_cast<int>(number.size());
    if (digits == 0 || digits > kMostDigits || number[0] == '0') return;
    if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) return;
    const std::string firstAlias =
        PaddedEntry(namePart.substr(0, tilde) + "~" + std::to_string(FirstNumberWithDigits(digits)), entry.substr(9));
    spaceOf(firstAlias, digits).taken.insert(std::stoi(number));
  }

  // The lowest free alias of the name, now taken: what trying ~1, ~2, ...
  // in turn against every entry taken so far gives.
  std::string takeLowestFree(const std::string& name) {
    for (int digits = 1; digits <= kMostDigits; ++digits) {
      AliasSpace& space = spaceOf(AliasEntry(name, FirstNumberWithDigits(digits)), digits);
      while (space.lowestFree <= space.last && space.taken.count(space.lowestFree) != 0) ++space.lowestFree;
      if (space.lowestFree > space.last) continue;
      space.taken.insert(space.lowestFree);
      return AliasEntry(name, space.lowestFree);
    }
    // Ten million names on one stem: more than a directory holds.
    throw Failure("Too many files");
  }

 private:
  AliasSpace& spaceOf(const std::string& firstAlias, int digits) {
    auto [place, fresh] = spaces_.try_emplace(firstAlias);
    if (fresh) {
      place->second.lowestFree = FirstNumberWithDigits(digits);
      place->second.last = FirstNumberWithDigits(digits + 1) - 1;
    }
    return place->second;
  }

  std::map<std::string, AliasSpace> spaces_;
};

}  // namespace

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool IsDosNameCharacter(unsigned char c) {
  if (c < 0x20) return false;
  return std::string_view(" \"*+,./:;<=>?[\\]|").find(static_cast<char>(c)) == std::string_view::npos;
}

bool MatchesMapPattern(std::string_view name) {
  // "*.map" needs at least one character before the dot.
  return name.size() > 4 && UpperCase(name.substr(name.size() - 4)) == ".MAP";
}

void RequireDosName(const std::string& name) {
  const bool emptyNamePart = name.empty() || name.front() == '.';
  const bool refusedCharacter = std::any_of(
      name.begin(), name.end(), [](char c) { return c != '.' && !IsDosNameCharacter(static_cast<unsigned char>(c)); });
  if (emptyNamePart || refusedCharacter) throw Failure("Bad file name");
}

bool IsReservedDeviceName(std::string_view namePart) {
  const std::string name = UpperCase(namePart);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CLOCK$"}) {
    if (name == device) return true;
  }
  const bool numbered = name.starts_with("COM") || name.starts_with("LPT");
  return numbered && name.size() == 4 && name[3] >= '0' && name[3] <= '9';
}

std::string PaddedEntry(const std::string& namePart, const std::string& extension) {
  std::string entry = namePart;
  entry.resize(8, ' ');
  entry += '.';
  entry += extension;
  entry.resize(12, ' ');
  return entry;
}

std::string TrimmedEntry(const std::string& entry) {
  auto trim = [](std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  };
  const std::string namePart = trim(entry.substr(0, 8));
  const std::string extension = trim(entry.substr(9, 3));
  return extension.empty() ? namePart : namePart + "." + extension;
}

std::optional<std::string> PlainEntry(const std::string& name) {
  const auto dot = name.find('.');
  const std::string namePart = name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  const auto allShort = [](const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return IsShortNameCharacter(static_cast<unsigned char>(c)); });
  };
  if (namePart.empty() || namePart.size() > 8 || extension.size() > 3 || !allShort(namePart) || !allShort(extension)) {
    return std::nullopt;
  }
  return PaddedEntry(UpperCase(namePart), UpperCase(extension));
}

std::string AliasEntry(const std::string& name, int n) {
  const auto lastDot = name.find_last_of('.');
  const bool hasExtension = lastDot != std::string::npos && lastDot > 0;
  const std::string_view whole(name);
  const std::string_view namePart = hasExtension ? whole.substr(0, lastDot) : whole;
  const std::string_view extension = hasExtension ? whole.substr(lastDot + 1) : "";
  const std::string number = std::to_string(n);
  std::string stem = AliasCharacters(namePart, 6);
  stem.resize(std::min(stem.size(), 7 - number.size()));
  stem += '~';
  stem += number;
  return PaddedEntry(stem, AliasCharacters(extension, 3));
}

void AssignListingEntries(std::vector<ListedName>& names) {
  // Name order: case ignored, then byte order; each name upper-cased once
  // rather than at every comparison.
  std::vector<std::pair<std::string, ListedName>> keyed;
  keyed.reserve(names.size());
  for (ListedName& name : names) keyed.emplace_back(UpperCase(name.realName), std::move(name));
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.realName < b.second.realName;
  });
  names.clear();
  for (auto& item : keyed) names.push_back(std::move(item.second));

  std::set<std::string> taken;
  AliasSpaces aliases;
  // Names that come with an entry (a volume's own short name) keep it.
  for (const ListedName& name : names) {
    if (name.entry.empty()) continue;
    taken.insert(name.entry);
    aliases.takePlain(name.entry);
  }
  for (ListedName& name : names) {
    if (!name.entry.empty()) continue;
    const auto plain = PlainEntry(name.realName);
    if (plain && taken.insert(*plain).second) {
      name.entry = *plain;
      aliases.takePlain(*plain);
    }
  }
  for (ListedName& name : names) {
    if (name.entry.empty()) name.entry = aliases.takeLowestFree(name.realName);
  }
}

std::string EntryForUnlisted(const std::string& name, const std::vector<ListedName>& listed) {
  std::set<std::string> taken;
  const std::string upper = UpperCase(name);
  for (const ListedName& other : listed) {
    if (UpperCase(other.realName) == upper) return other.entry;
    taken.insert(other.entry);
  }
  const auto plain = PlainEntry(name);
  if (plain && taken.count(*plain) == 0) return *plain;
  return FirstFreeAlias(name, taken);
}

std::string FreshHiddenName(std::uint64_t processId) {
  thread_local std::mt19937_64 random(
      std::random_device{}() ^ processId ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = ".map2dmf-";
  for (int i = 0; i < 12; ++i) name += kLetters[random() % kLetters.size()];
  return name;
}

}  // namespace map2dmf
