#include "platform/dos_names.h"

#include <algorithm>
#include <set>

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

bool ListedBefore(const ListedName& a, const ListedName& b) {
  const std::string upperA = UpperCase(a.realName);
  const std::string upperB = UpperCase(b.realName);
  return upperA != upperB ? upperA < upperB : a.realName < b.realName;
}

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
  std::sort(names.begin(), names.end(), ListedBefore);
  std::set<std::string> taken;
  for (ListedName& name : names) {
    const auto plain = PlainEntry(name.realName);
    if (plain && taken.insert(*plain).second) name.entry = *plain;
  }
  for (ListedName& name : names) {
    if (!name.entry.empty()) continue;
    name.entry = FirstFreeAlias(name.realName, taken);
    taken.insert(name.entry);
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

}  // namespace map2dmf
