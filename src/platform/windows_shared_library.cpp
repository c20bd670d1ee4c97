#include <windows.h>

#include <string>

#include "common/failure.h"
#include "platform/shared_library.h"
#include "platform/windows_system_error.h"
#include "platform/windows_text.h"

namespace map2dmf {

SharedLibrary::SharedLibrary(const std::string& path) {
  // The full path, and only the folders Windows itself keeps for what the
  // library needs in turn: never the current directory.
  handle_ =
      LoadLibraryExW(Widen(path).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (handle_ == nullptr) throw Failure(path + ": " + MessageForWindowsError(GetLastError()));
}

void* SharedLibrary::symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::string RunningProgramFolder() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) FailInHostWords(GetLastError());
    if (length < name.size()) {
      name.resize(length);
      const std::string path = Narrow(name);
      return path.substr(0, path.find_last_of("\\/"));
    }
    name.resize(name.size() * 2);
  }
}

}  // namespace map2dmf
