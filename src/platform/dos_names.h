#pragma once
// The naming rules of a DOS drive, the same for every file system the
// program runs on: names are matched without regard to case and created
// in upper case; the "*.map" listing shows each name as a 12-character
// entry (name part padded to 8, ".", extension padded to 3); names that do
// not fit the 8-plus-3 form get short aliases such as WASHIN~1.MAP.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace map2dmf {

// Only the ASCII letters change.
std::string UpperCase(std::string_view text);

// A character that DOS takes in a name part or an extension.
bool IsDosNameCharacter(unsigned char c);

// Whether a name matches "*.map", case ignored.
bool MatchesMapPattern(std::string_view name);

// Refuses with "Bad file name", as DOS does, a name without a name part or
// with a character DOS does not take. Long names and several dots are
// fine on the hosts the program runs on.
void RequireDosName(const std::string& name);

// Whether a name part is one of the devices DOS and Windows open in place
// of any file of that name, whatever its extension (NUL.LOG is the null
// device): CON, PRN, AUX, NUL, CLOCK$, COM0 to COM9, LPT0 to LPT9; case
// ignored.
bool IsReservedDeviceName(std::string_view namePart);

// "ABC" and "MAP" -> "ABC     .MAP".
std::string PaddedEntry(const std::string& namePart, const std::string& extension);
// "ABC     .MAP" -> "ABC.MAP"; an entry without extension has no dot.
std::string TrimmedEntry(const std::string& entry);

// The entry of a name that fits 8-plus-3 as it stands, else nothing.
std::optional<std::string> PlainEntry(const std::string& name);
// The n-th alias of a name: its first six usable characters, "~" and n
// (fewer characters once n takes more digits), and the first three usable
// characters after its last dot.
std::string AliasEntry(const std::string& name, int n);

// A name for a file on its way to its real name: hidden, and matching no
// "*.map" listing. Drawn at random, seeded once a thread from the system's
// randomness, the clock and the process's id, so that neither two runs nor
// two threads of one draw the same names.
std::string FreshHiddenName(std::uint64_t processId);

// One name of a directory listing and the entry it is shown as.
struct ListedName {
  std::string realName;
  std::string entry;
  bool isDirectory = false;
};

// Puts the names in name order (case ignored, then byte order) and gives
// each its entry: names that come with one (the short name a Windows
// volume keeps) hold it; names that fit 8-plus-3 take their own entries
// next; the others, and a name whose entry an earlier one took (names
// differing only in case), then get the lowest free alias.
void AssignListingEntries(std::vector<ListedName>& names);

// The entry that a name not among the listed ones would get, or that of
// the listed name it would open when only the case differs.
std::string EntryForUnlisted(const std::string& name, const std::vector<ListedName>& listed);

}  // namespace map2dmf
