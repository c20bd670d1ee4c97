// The plugin's one exported entry: the import, with every exception it
// raises caught and told back as an ImportEnding.
#include <exception>
#include <string>

#include "common/version.h"
#include "gis/gis_import.h"
#include "gis/gis_plugin_interface.h"

namespace map2dmf {
namespace {

// The program's call back failed; the program holds its exception.
struct CallBackFailed {};

void Tell(ImportEnding& ending, ImportEnding::Kind kind, const Failure& failure) {
  ending.kind = kind;
  ending.message = failure.message();
  ending.segment = failure.segment();
  ending.offset = failure.offset();
}

// Being noexcept, it must catch everything here, or the process would terminate. The specific
// kinds are caught first, as a handler for a base class placed above them would take them too.
void ImportMap(const ImportOptions& options, const StopToken& stop, ShownText shown, FinishedMapCall finished,
               void* context, ImportReport& report, ImportEnding& ending) noexcept {
  // Clears what an earlier import left in the caller's ending; a successful import changes nothing
  // after this.
  ending = {};
  try {
    FinishedMap instead;
    if (finished) {
      instead = [finished, context](const std::string& temporaryPath) {
        // A false return is thrown to unwind the import, and becomes kCallBackFailed below without
        // a message.
        if (!finished(context, temporaryPath)) throw CallBackFailed();
      };
    }
    report = ImportGisMap(options, stop, shown, instead);
  } catch (const CallBackFailed&) {
    ending.kind = ImportEnding::Kind::kCallBackFailed;
  } catch (const BadInput& failure) {
    Tell(ending, ImportEnding::Kind::kBadInput, failure);
  } catch (const Failure& failure) {
    Tell(ending, ImportEnding::Kind::kFailure, failure);
  } catch (const Interrupted&) {
    ending.kind = ImportEnding::Kind::kInterrupted;
  } catch (const std::exception& failure) {
    // Only the text is known here, so segment and offset are what a Failure made from a message
    // alone has.
    Tell(ending, ImportEnding::Kind::kFailure, Failure(failure.what()));
  } catch (...) {
    Tell(ending, ImportEnding::Kind::kFailure, Failure("the import failed for a reason it does not give"));
  }
}

}  // namespace
}  // namespace map2dmf

extern "C" __attribute__((visibility("default"))) const map2dmf::GisPluginInterface* map2dmf_gis_plugin() {
  // Static, so the pointer stays good after the return. The two sizes let the program compare its
  // layout of the structs with the plugin's.
  static const map2dmf::GisPluginInterface table{map2dmf::kGisPluginInterfaceVersion, map2dmf::ProgramVersion(),
                                                 sizeof(map2dmf::ImportOptions), sizeof(map2dmf::ImportReport),
                                                 map2dmf::ImportMap};
  return &table;
}
