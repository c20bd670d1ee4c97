/*
 * Runs an import in a shared library loaded on demand and turns the way it ended back into the
 * program's own exceptions. ImportThroughPlugin takes its table from LoadedPlugin, which finds the
 * library, loads it and has the table vetted before importMap can be called. No exception crosses
 * the boundary: the plugin fills in an ImportEnding, and a callback's exception waits in a
 * CallBack. Built without MAP2DMF_GIS_PLUGIN_FILE, the import only throws GisUnavailable.
 */
#include "gis/gis_plugin.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "common/version.h"
#include "gis/gis_plugin_interface.h"
#include "platform/shared_library.h"

namespace map2dmf {
namespace {

#ifdef MAP2DMF_GIS_PLUGIN_FILE

std::string Shown(ShownText shown, const std::string& text) { return shown ? shown(text) : text; }

// The error_code overload turns a missing or unreadable path into false instead of an exception,
// so PluginPath can go on to its next candidate.
bool IsFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// Beside the program in the build tree, in ../lib/map2dmf when installed.
std::string PluginPath(ShownText shown) {
  const std::string folder = RunningProgramFolder();
  std::string beside = folder + "/" + MAP2DMF_GIS_PLUGIN_FILE;
  if (IsFile(beside)) return beside;
  // Normalising works on the text alone: from /usr/bin it gives /usr/lib/map2dmf/ and the file's
  // name, which also reads better in the message below.
  std::string installed =
      std::filesystem::path(folder + "/../lib/map2dmf/" + MAP2DMF_GIS_PLUGIN_FILE).lexically_normal().string();
  if (IsFile(installed)) return installed;
  throw GisUnavailable(
      "importing GIS data needs map2dmf's GDAL plugin " MAP2DMF_GIS_PLUGIN_FILE ", which is neither in " +
      Shown(shown, folder) + " nor in " + Shown(shown, std::filesystem::path(installed).parent_path().string()) +
      ": install map2dmf again");
}

// The table's function pointer leads into the library's code, so the returned reference is good
// only while library stays loaded.
const GisPluginInterface& CheckedInterface(const SharedLibrary& library, const std::string& path, ShownText shown) {
  const auto entry = reinterpret_cast<GisPluginEntry>(library.symbol(kGisPluginEntryName));
  const GisPluginInterface* plugin = entry ? entry() : nullptr;
  // The version first: the rest of a table of another version may be laid
  // out otherwise.
  if (!plugin || plugin->version != kGisPluginInterfaceVersion || plugin->release != ProgramVersion() ||
      plugin->optionsSize != sizeof(ImportOptions) || plugin->reportSize != sizeof(ImportReport)) {
    throw GisUnavailable(Shown(shown, path) + " is not the GDAL plugin of this map2dmf " +
                         std::string(ProgramVersion()) + " (interface " + std::to_string(kGisPluginInterfaceVersion) +
                         ") but one of another build: install map2dmf again");
  }
  return *plugin;
}

// Loaded once, on the first import; a load that failed is tried again.
const GisPluginInterface& LoadedPlugin(ShownText shown) {
  static std::mutex lock;
  static std::unique_ptr<SharedLibrary> library;
  static const GisPluginInterface* plugin = nullptr;
  // Held through the search and the load, so that of two first imports at once the second waits
  // and then finds plugin set.
  const std::lock_guard<std::mutex> held(lock);
  if (plugin) return *plugin;
  const std::string path = PluginPath(shown);
  std::unique_ptr<SharedLibrary> loaded;
  try {
    loaded = std::make_unique<SharedLibrary>(path);
  } catch (const Failure& failure) {
    throw GisUnavailable(
        "importing GIS data needs GDAL, which is not installed: install the Debian package " MAP2DMF_GDAL_PACKAGE
        " (apt install " MAP2DMF_GDAL_PACKAGE "); loading the plugin says: " +
        Shown(shown, failure.message()));
  }
  // The order matters: if the check throws, plugin is still null and loaded lets go of the
  // library, so the next call starts afresh. Once it passes, the static library keeps the code
  // loaded for later calls.
  plugin = &CheckedInterface(*loaded, path, shown);
  library = std::move(loaded);
  return *plugin;
}

// The program's own code, called from the plugin: its exception is kept
// here and raised again once the plugin has returned.
struct CallBack {
  const FinishedMap& instead;
  std::exception_ptr failure;
};

// An exception leaving a noexcept function ends the process, so everything is caught here,
// whatever its type.
bool CallInstead(void* context, const std::string& temporaryPath) noexcept {
  CallBack& call = *static_cast<CallBack*>(context);
  try {
    call.instead(temporaryPath);
    return true;
  } catch (...) {
    call.failure = std::current_exception();
    return false;
  }
}

#endif

}  // namespace

ImportReport ImportThroughPlugin(const ImportOptions& options, StopToken stop, ShownText shown,
                                 const FinishedMap& instead) {
#ifdef MAP2DMF_GIS_PLUGIN_FILE
  const GisPluginInterface& plugin = LoadedPlugin(shown);
  CallBack call{instead, nullptr};
  ImportReport report;
  ImportEnding ending;
  // An empty instead is passed as null, so CallInstead never meets an empty function. call lives
  // on this stack frame, which outlasts the import.
  plugin.importMap(options, stop, shown, instead ? CallInstead : nullptr, &call, report, ending);
  switch (ending.kind) {
    case ImportEnding::Kind::kDone: return report;
    case ImportEnding::Kind::kBadInput: throw BadInput(ending.message, ending.segment, ending.offset);
    case ImportEnding::Kind::kInterrupted: throw Interrupted();
    // Rethrowing needs a stored exception; CallInstead sets it before it returns false.
    case ImportEnding::Kind::kCallBackFailed: std::rethrow_exception(call.failure);
    case ImportEnding::Kind::kFailure: break;
  }
  // Reached by kFailure, and by a kind the switch does not list.
  throw Failure(ending.message, ending.segment, ending.offset);
#else
  (void)options, (void)stop, (void)shown, (void)instead;
  throw GisUnavailable("importing GIS data is not available: " MAP2DMF_GIS_UNAVAILABLE);
#endif
}

}  // namespace map2dmf
