#pragma once
// The import of GIS data, through the plugin that holds GDAL: loaded on
// the first import only, so that every other run of the programs starts
// without GDAL and the many libraries it brings. The plugin is looked for
// beside the program (the build tree) and in ../lib/map2dmf from its
// folder (an installation), nowhere else.

#include "common/failure.h"
#include "common/stop_token.h"
#include "gis/gis_import.h"

namespace map2dmf {

// This build or this machine cannot import: no plugin, no GDAL for it, a
// plugin of another build, or a build without GDAL at all.
class GisUnavailable : public Failure {
 public:
  explicit GisUnavailable(const std::string& message, SourcePlace where = SourcePlace::current())
      : Failure(message, where) {}
};

// ImportGisMap, run in the plugin: the same contract, and the same
// exceptions (BadInput, Failure, Interrupted, and whatever instead
// raises). GisUnavailable before anything is read when the plugin cannot
// be loaded.
ImportReport ImportThroughPlugin(const ImportOptions& options, StopToken stop = {}, ShownText shown = nullptr,
                                 const FinishedMap& instead = {});

}  // namespace map2dmf
