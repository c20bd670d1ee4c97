/*
 * Derives the file name and base name from the padded entry once, in the constructor, cutting at
 * the first dot and trimming the blanks on each side.
 */
#include "source/selection.h"

#include <utility>

#include "common/failure.h"

namespace map2dmf {
namespace {

std::string WithoutTrailingBlanks(std::string text) {
  // For a text of blanks only the search gives npos, and npos + 1 wraps to 0, so everything is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The text before the first ".", without its trailing blanks.
std::string NamePart(const std::string& entry) { return WithoutTrailingBlanks(entry.substr(0, entry.find('.'))); }

std::string FileNameOf(const std::string& entry) {
  const std::size_t dot = entry.find('.');
  const std::string extension = dot == std::string::npos ? "" : WithoutTrailingBlanks(entry.substr(dot + 1));
  return extension.empty() ? NamePart(entry) : NamePart(entry) + "." + extension;
}

}  // namespace

Selection::Selection(std::string entry) : entry_(std::move(entry)) {
  const std::string name = NamePart(entry_);
  if (name.size() < 3) throw Failure("Illegal function call");
  baseName_ = name.substr(3);
  fileName_ = FileNameOf(entry_);
}

}  // namespace map2dmf
