#pragma once
// What passes between the program and its GDAL plugin (map2dmf-gdal), the
// one place that links GDAL: the plugin's single exported entry gives this
// table, and the program refuses a table of another interface version or
// another release.
//
// The types are C++ and pass by address: the plugin is built in the same
// build as the program, by the same compiler, against the same shared
// C++ runtime, and the release and the sizes below are checked before
// anything else is touched. Only the program's own exception types cannot
// be matched across the boundary (each side holds its own copy of them),
// so the plugin catches everything and tells how the import ended in an
// ImportEnding, and a call back into the program does the same the other
// way.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/stop_token.h"
#include "gis/gis_import.h"

namespace map2dmf {

// Raised by one more with every change to the table or to the types it
// passes.
inline constexpr std::uint32_t kGisPluginInterfaceVersion = 1;
inline constexpr char kGisPluginEntryName[] = "map2dmf_gis_plugin";

struct ImportEnding {
  enum class Kind : std::uint32_t { kDone, kBadInput, kFailure, kInterrupted, kCallBackFailed };
  Kind kind = Kind::kDone;
  std::string message;
  // The failure's place where it was raised, in the plugin's code.
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

// The finished map handed back to the program (FinishedMap): false where
// the program's own code failed, which keeps its exception.
using FinishedMapCall = bool (*)(void* context, const std::string& temporaryPath) noexcept;

struct GisPluginInterface {
  std::uint32_t version;     // first, so that a table of any version can be told
  std::string_view release;  // ProgramVersion() of the build the plugin is from
  std::uint32_t optionsSize;
  std::uint32_t reportSize;
  // ImportGisMap. finished is null where the map takes its own name.
  void (*importMap)(const ImportOptions& options, const StopToken& stop, ShownText shown, FinishedMapCall finished,
                    void* context, ImportReport& report, ImportEnding& ending) noexcept;
};

}  // namespace map2dmf

extern "C" {
using GisPluginEntry = const map2dmf::GisPluginInterface* (*)();
}
