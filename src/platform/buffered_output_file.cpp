// The output files still open, for the end of an interrupted or aborted
// run, whichever host's they are.

#include "platform/buffered_output_file.h"

#include <mutex>
#include <set>
#include <vector>

#include "platform/host.h"

namespace map2dmf {
namespace {

struct OpenFileRegistry {
  std::mutex lock;
  std::set<OpenOutputFile*> files;
};

// Never destroyed, so that files outliving static destruction (or a
// terminate path during exit) still find it.
OpenFileRegistry& Registry() {
  static OpenFileRegistry* const registry = new OpenFileRegistry;
  return *registry;
}

}  // namespace

void OpenOutputFile::Register(OpenOutputFile& file) {
  const std::lock_guard<std::mutex> guard(Registry().lock);
  Registry().files.insert(&file);
}

void OpenOutputFile::Unregister(OpenOutputFile& file) noexcept {
  const std::lock_guard<std::mutex> guard(Registry().lock);
  Registry().files.erase(&file);
}

void FlushAllOpenFiles() {
  std::vector<OpenOutputFile*> open;
  {
    const std::lock_guard<std::mutex> guard(Registry().lock);
    open.assign(Registry().files.begin(), Registry().files.end());
  }
  for (OpenOutputFile* file : open) file->closeQuietly();
}

}  // namespace map2dmf
