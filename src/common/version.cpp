/*
 * Joins a program's name and the compiled-in release number into one line of text.
 */
#include "common/version.h"

#ifndef MAP2DMF_VERSION
#error "MAP2DMF_VERSION is set by the build (project(VERSION ...) in CMakeLists.txt)"
#endif

namespace map2dmf {

std::string_view ProgramVersion() { return MAP2DMF_VERSION; }

std::string VersionText(std::string_view program) {
  std::string text(program);
  // Skipped for map2dmf itself, whose name would otherwise appear twice.
  if (program != "map2dmf") text += " (map2dmf)";
  text += ' ';
  text += ProgramVersion();
  text += '\n';
  return text;
}

}  // namespace map2dmf
