#pragma once
// The picker's choice of a map, parsed once: the 12-character entry as the
// listing shows it (name part padded to 8, ".", extension padded to 3),
// the file it names, and the base name that begins every file written for
// the map.

#include <string>

namespace map2dmf {

class Selection {
 public:
  // Fails with "Illegal function call" when the name part, without its
  // padding, has fewer than three characters.
  explicit Selection(std::string entry);

  // As the picker gave it, blanks included: "MAPGA1  .MAP".
  const std::string& entry() const { return entry_; }
  // The padding belongs to the listing, not to the name: "MAPGA1.MAP".
  const std::string& fileName() const { return fileName_; }
  // The name part without its first three characters: "GA1"; empty for a
  // name part of exactly three.
  const std::string& baseName() const { return baseName_; }

 private:
  std::string entry_;
  std::string fileName_;
  std::string baseName_;
};

}  // namespace map2dmf
