#pragma once
// The release the programs were built as, and the licence they are under.
// The number is set once, in the project's CMakeLists.txt, and reaches the
// code as a compile definition of this layer alone, so that a new number
// rebuilds one file.

#include <string>
#include <string_view>

namespace map2dmf {

// "1.0"
std::string_view ProgramVersion();

// What --version prints: "map2dmf-batch (map2dmf) 1.0", then the
// copyright and the licence (LICENSE holds its text), each line ended.
std::string VersionText(std::string_view program);

}  // namespace map2dmf
