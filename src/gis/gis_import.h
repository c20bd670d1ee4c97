#pragma once
// GIS vector data into a winAPRS map, through GDAL: every format the
// installed GDAL reads. Line strings and polygon rings become polylines,
// multi-geometries their parts, named points labels; positions are taken
// to WGS 84 longitude and latitude from whatever reference system each
// layer declares, optionally simplified and clipped to a box, and rounded
// once to map units. The map is streamed to disk, so memory stays bounded
// by the largest single feature, and takes its name only when complete.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/stop_token.h"
#include "gis/import_options.h"
#include "gis/tile_coverage.h"

namespace map2dmf {

struct ImportReport {
  std::int64_t polylines = 0;
  std::int64_t pointRecords = 0;
  std::int64_t labels = 0;  // counted
  std::int64_t shortLabels = 0;
  std::uint64_t bytes = 0;
  GeoBox corners;  // the header's edges, as written

  // What was left out, and why.
  std::map<std::string, std::int64_t> skippedGeometries;  // geometry type -> features with no map form
  std::int64_t unnamedPoints = 0;                         // points without a label text
  std::int64_t textsCut = 0;                              // label texts longer than their field
  std::int64_t valuesClamped = 0;                         // values outside 0 to 65535
  std::int64_t valuesNotNumbers = 0;                      // value texts that hold no number, taken as 0
  std::int64_t degenerateLines = 0;                       // lines of less than two distinct map positions
  TileCoverage coverage;
  bool coverageKnown = false;         // false where the grid itself cannot be laid (a band on a pole)
  std::vector<std::string> warnings;  // GDAL's, and the import's own
};

// How a text from the inputs or the command line (a file, layer or field
// name, a value, GDAL's own message) is put into a message: outside text
// may hold control characters that would act on a terminal.
using ShownText = std::string (*)(std::string_view);

// Reads every input and writes the map. BadInput for input the import
// cannot take, the output among the inputs included (a file of a dataset,
// or the archive it is in): nothing written then, and nothing read but
// what GDAL reads to open a dataset. Failure when writing fails, and when
// another run is writing the output; Interrupted at the next feature once
// stop is asked for. Outside texts in messages go through shown (as they
// are without it).
//
// With instead, the finished map is not given the output's name: instead
// gets it at its temporary path beside the output, and it is removed
// afterwards however instead ends. The tile coverage is then not checked.
using FinishedMap = std::function<void(const std::string& temporaryPath)>;
ImportReport ImportGisMap(const ImportOptions& options, StopToken stop = {}, ShownText shown = nullptr,
                          const FinishedMap& instead = {});

}  // namespace map2dmf
