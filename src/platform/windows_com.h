#pragma once
// COM on Windows, for the code that reaches the Windows Imaging Component
// (the PNG encoder of the Windows builds, and their tests' decoder): an
// interface pointer released when it goes, and COM for the calling thread
// while it is needed.

#include <windows.h>

namespace map2dmf {

template <typename Interface>
class ComPointer {
 public:
  ComPointer() = default;
  ComPointer(const ComPointer&) = delete;
  ComPointer& operator=(const ComPointer&) = delete;
  ~ComPointer() {
    if (pointer_) pointer_->Release();
  }
  Interface** out() { return &pointer_; }
  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

// COM for this thread while the object lives; a thread that has it
// already, in whatever model, keeps it as it is.
class ComForThisThread {
 public:
  ComForThisThread() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ComForThisThread(const ComForThisThread&) = delete;
  ComForThisThread& operator=(const ComForThisThread&) = delete;
  ~ComForThisThread() {
    if (initialised_) CoUninitialize();
  }

 private:
  bool initialised_;
};

}  // namespace map2dmf
