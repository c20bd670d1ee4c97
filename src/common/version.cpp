/*
 * Joins a program's name, the version number compiled in and a fixed licence notice into one text;
 * a build without the number stops at the #error.
 */
#include "common/version.h"

#ifndef MAP2DMF_VERSION
#error "MAP2DMF_VERSION is set by the build (project(VERSION ...) in CMakeLists.txt)"
#endif

namespace map2dmf {
namespace {

// The same words as LICENSE and packaging/copyright.
constexpr std::string_view kLicenceNotice =
    "Copyright (c) 2027 the map2dmf authors\n"
    "License: MIT <https://opensource.org/licenses/MIT>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace

std::string_view ProgramVersion() { return MAP2DMF_VERSION; }

std::string VersionText(std::string_view program) {
  std::string text(program);
  // The package name is added for the other programs only; "map2dmf" would just repeat itself.
  if (program != "map2dmf") text += " (map2dmf)";
  text += ' ';
  text += ProgramVersion();
  text += '\n';
  text += kLicenceNotice;
  return text;
}

}  // namespace map2dmf
