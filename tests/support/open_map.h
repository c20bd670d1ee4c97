#pragma once
// Where the tests of the passes and the sweeps begin: a map's bytes as
// M.MAP in a memory file system, opened by a reader, its header read.

#include "mapbuild/map_builder.h"
#include "platform/memory_file_system.h"
#include "source/source_map_reader.h"

namespace map2dmf {

struct OpenMap {
  explicit OpenMap(const MapBuilder& map) : reader(files) {
    files.addFile("M.MAP", map.bytes());
    reader.Open("M.MAP");
    header = reader.ReadHeader();
  }
  MemoryFileSystem files;
  SourceMapReader reader;
  SourceHeader header;
};

}  // namespace map2dmf
