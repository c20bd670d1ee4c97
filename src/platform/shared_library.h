#pragma once
// Code loaded while the program runs: a library opened by its full path,
// never searched for, so that neither the current directory nor the
// environment chooses what runs. posix_shared_library.cpp and
// windows_shared_library.cpp open it.

#include <string>

namespace map2dmf {

class SharedLibrary {
 public:
  // Failure with the loader's own reason where path cannot be loaded.
  explicit SharedLibrary(const std::string& path);
  // A loaded library stays loaded: what it registered with the libraries
  // below it (handlers, drivers) may be called until the program ends.
  ~SharedLibrary() = default;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The address of an exported name; nullptr where the library has none.
  void* symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
};

// The folder of the running program's file, links followed: where the
// code it loads is looked for.
std::string RunningProgramFolder();

}  // namespace map2dmf
