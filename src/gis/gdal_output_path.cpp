/*
 * Registers a GDAL virtual file system whose names stand for OutputFile objects. A GdalOutputPath
 * puts itself in a process-wide registry under a fresh number and builds a name that holds the
 * number; when GDAL opens that name, the handler reads the number back, finds the object and
 * passes the writes on to its file. A failed write is kept in the object for
 * rethrowWriteFailure(), since GDAL hears only of a short count. The object must outlive every
 * opening of its name.
 */
#include "gis/gdal_output_path.h"

#ifdef MAP2DMF_HAVE_GDAL

#include <cpl_vsi.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string_view>

namespace map2dmf {
namespace {

// GDAL keeps the prefix by its address: it must live as long as the process.
constexpr char kPrefixText[] = "/vsimap2dmf/";
constexpr std::string_view kPrefix = kPrefixText;

// The names handed out and not yet given back, by their number.
struct Registry {
  std::mutex lock;
  std::map<std::uint64_t, GdalOutputPath*> paths;
  std::uint64_t next = 1;
};

Registry& Paths() {
  static Registry registry;
  return registry;
}

// GDAL hands the handler the name without its prefix: "1/tile.geojson".
GdalOutputPath* Find(const char* name) {
  std::string_view text(name ? name : "");
  if (text.starts_with(kPrefix)) text.remove_prefix(kPrefix.size());
  // Digits are read up to the first other character, so "12/tile.geojson" gives 12. A name without
  // leading digits gives 0, which finds nothing because the numbers handed out start at 1.
  std::uint64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  Registry& registry = Paths();
  const std::scoped_lock held(registry.lock);
  const auto found = registry.paths.find(number);
  return found == registry.paths.end() ? nullptr : found->second;
}

// One opening of a name: where GDAL stands in the file, always its end.
struct OpenedPath {
  GdalOutputPath* path = nullptr;
  vsi_l_offset written = 0;
};

OpenedPath* Opened(void* handle) { return static_cast<OpenedPath*>(handle); }

void* Open(void*, const char* name, const char* access) {
  GdalOutputPath* path = Find(name);
  if (!path || !access || access[0] != 'w') return nullptr;
  return new OpenedPath{path, 0};
}

// Nothing is there to be found before GDAL writes it.
int Stat(void*, const char*, VSIStatBufL*, int) { return -1; }

vsi_l_offset Tell(void* handle) { return Opened(handle)->written; }

// Nothing moves: a seek succeeds only where it leaves the position at the end. With 100 bytes
// written, SEEK_SET to 100 and SEEK_END by 0 succeed, while SEEK_SET to 0 fails.
int Seek(void* handle, vsi_l_offset offset, int whence) {
  const vsi_l_offset at = Opened(handle)->written;
  const bool staying = (whence == SEEK_SET && offset == at) || (whence != SEEK_SET && offset == 0);
  return staying ? 0 : -1;
}

std::size_t Read(void*, void*, std::size_t, std::size_t) { return 0; }

std::size_t Write(void* handle, const void* bytes, std::size_t size, std::size_t count) {
  OpenedPath& opened = *Opened(handle);
  try {
    opened.path->file().write(std::string_view(static_cast<const char*>(bytes), size * count));
  } catch (...) {
    // The exception is kept here rather than let through GDAL's own code; the 0 returned tells
    // GDAL that nothing was written.
    opened.path->noteWriteFailure(std::current_exception());
    return 0;
  }
  opened.written += size * count;
  return count;
}

int Eof(void*) { return 1; }
int Flush(void*) { return 0; }

int Close(void* handle) {
  // Only the record of this opening goes; the OutputFile is not closed here and stays with its
  // owner.
  delete Opened(handle);
  return 0;
}

void InstallHandler() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    VSIFilesystemPluginCallbacksStruct* callbacks = VSIAllocFilesystemPluginCallbacksStruct();
    callbacks->open = Open;
    callbacks->stat = Stat;
    callbacks->tell = Tell;
    callbacks->seek = Seek;
    callbacks->read = Read;
    callbacks->write = Write;
    callbacks->eof = Eof;
    callbacks->flush = Flush;
    callbacks->close = Close;
    VSIInstallPluginHandler(kPrefixText, callbacks);
    VSIFreeFilesystemPluginCallbacksStruct(callbacks);
  });
}

}  // namespace

GdalOutputPath::GdalOutputPath(OutputFile& file, const std::string& extension) : file_(file) {
  InstallHandler();
  Registry& registry = Paths();
  const std::scoped_lock held(registry.lock);
  const std::uint64_t number = registry.next++;
  registry.paths.emplace(number, this);
  path_ = std::string(kPrefix) + std::to_string(number) + "/tile" + extension;
}

GdalOutputPath::~GdalOutputPath() {
  Registry& registry = Paths();
  const std::scoped_lock held(registry.lock);
  std::erase_if(registry.paths, [this](const auto& entry) { return entry.second == this; });
}

void GdalOutputPath::rethrowWriteFailure() const {
  if (writeFailure_) std::rethrow_exception(writeFailure_);
}

}  // namespace map2dmf

#endif
