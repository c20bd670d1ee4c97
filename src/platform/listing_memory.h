#pragma once
// What a host file system remembers of the "*.map" listings it made, the
// same on every host. A directory is known by an identity that every
// spelling of its path shares (device and inode, volume and file index).
// The picker's listing of a directory is remembered until the next one of
// it, so that every entry it gave, an alias among them, opens the file
// behind it for the rest of the run; and a directory listed for
// listingEntryFor is listed once and kept, as the picker keeps its list,
// so that a batch run of many maps of one directory lists it once.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_names.h"
#include "platform/file_system.h"

namespace map2dmf {

// One directory's listing, kept.
class KeptListing {
 public:
  explicit KeptListing(std::vector<ListedName> names);

  // The entry the listing gave the name; nothing for a name it did not
  // list.
  std::optional<std::string> listedEntry(const std::string& realName) const;
  // The listed entry, or the one the name would get, not being listed.
  std::string entryFor(const std::string& name) const;

 private:
  std::vector<ListedName> names_;
  std::map<std::string, std::string> entryOf_;
};

class ListingMemory {
 public:
  using DirectoryKey = std::pair<std::uint64_t, std::uint64_t>;

  // Remembers the picker's listing of the directory in place of the one
  // before; the entries it shows.
  std::vector<DirectoryEntry> rememberPicked(const DirectoryKey& directory, const std::vector<ListedName>& files);
  // The real name behind an entry (trimmed, any case) of the picker's last
  // listing of the directory.
  std::optional<std::string> pickedName(const DirectoryKey& directory, const std::string& entry) const;

  // The directory's kept listing, made by list the first time it is asked
  // for.
  const KeptListing& kept(const DirectoryKey& directory, const std::function<std::vector<ListedName>()>& list);

 private:
  // Per directory: trimmed entry ("WASHIN~1.MAP") -> real name.
  std::map<DirectoryKey, std::map<std::string, std::string>> picked_;
  std::map<DirectoryKey, KeptListing> kept_;
};

}  // namespace map2dmf
