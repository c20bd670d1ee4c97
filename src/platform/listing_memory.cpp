/*
 * Keeps directory listings in two forms: the latest one picked from, which leads a shown entry
 * back to its real name, and one taken once per directory to answer which entry a name has.
 */
#include "platform/listing_memory.h"

namespace map2dmf {

KeptListing::KeptListing(std::vector<ListedName> names) : names_(std::move(names)) {
  // Reads names_ because the parameter has already been moved from.
  for (const ListedName& file : names_) entryOf_.emplace(file.realName, file.entry);
}

std::optional<std::string> KeptListing::listedEntry(const std::string& realName) const {
  const auto entry = entryOf_.find(realName);
  if (entry == entryOf_.end()) return std::nullopt;
  return entry->second;
}

std::string KeptListing::entryFor(const std::string& name) const {
  if (auto entry = listedEntry(name)) return *entry;
  // The lookup above is case-sensitive; this also finds a listed name differing only in case,
  // before working out a free entry.
  return EntryForUnlisted(name, names_);
}

std::vector<DirectoryEntry> ListingMemory::rememberPicked(const DirectoryKey& directory,
                                                          const std::vector<ListedName>& files) {
  auto& remembered = picked_[directory];
  // Entries of an earlier listing must no longer resolve.
  remembered.clear();
  std::vector<DirectoryEntry> entries;
  entries.reserve(files.size());
  for (const ListedName& file : files) {
    // Keyed without padding: "ABC     .MAP" is found as "ABC.MAP".
    remembered[TrimmedEntry(file.entry)] = file.realName;
    entries.push_back({file.entry, file.isDirectory});
  }
  return entries;
}

std::optional<std::string> ListingMemory::pickedName(const DirectoryKey& directory, const std::string& entry) const {
  const auto listed = picked_.find(directory);
  if (listed == picked_.end()) return std::nullopt;
  const auto name = listed->second.find(UpperCase(entry));
  if (name == listed->second.end()) return std::nullopt;
  return name->second;
}

const KeptListing& ListingMemory::kept(const DirectoryKey& directory,
                                       const std::function<std::vector<ListedName>()>& list) {
  auto found = kept_.find(directory);
  // If list() throws, nothing is stored and the next call lists again.
  if (found == kept_.end()) found = kept_.emplace(directory, KeptListing(list())).first;
  return found->second;
}

}  // namespace map2dmf
