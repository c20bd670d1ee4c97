/*
 * Opens a source only under the name last given to useSource; others throw Failure.
 */
#include "batch/batch_file_system.h"

#include "common/failure.h"

namespace map2dmf {

std::unique_ptr<RandomAccessFile> BatchFileSystem::openSource(const std::string& name) {
  if (name != sourceName_) throw Failure("File not found");
  return host_.openSource(sourcePath_);
}

}  // namespace map2dmf
