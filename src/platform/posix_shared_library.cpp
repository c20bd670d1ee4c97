#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/posix_system_error.h"
#include "platform/shared_library.h"

namespace map2dmf {

SharedLibrary::SharedLibrary(const std::string& path) {
  // A library it needs that is missing fails here; its symbols are bound
  // as they are called (binding all of GDAL's at once costs a tenth of a
  // small import), the sonames it was linked with keeping them there.
  handle_ = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    throw Failure(reason ? reason : path + ": cannot be loaded");
  }
}

void* SharedLibrary::symbol(const char* name) const { return dlsym(handle_, name); }

std::string RunningProgramFolder() {
  std::vector<char> name(4096);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", name.data(), name.size());
    if (length < 0) FailInHostWords(errno);
    if (static_cast<std::size_t>(length) < name.size()) {
      const std::string path(name.data(), static_cast<std::size_t>(length));
      return path.substr(0, path.find_last_of('/'));
    }
    name.resize(name.size() * 2);
  }
}

}  // namespace map2dmf
