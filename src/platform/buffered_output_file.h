#pragma once
// The part of an output file that is the same on every host: what is
// written gathers in a buffer of 64 KiB; after a write fails nothing more
// reaches the file, so that it ends where the failure came, and the close
// does not report that failure again; and the files still open are known,
// so that an abrupt end can write them out (FlushAllOpenFiles). Below the
// buffer each host has only a descriptor of its own that writes and
// closes (posix_file_system.cpp, windows_file_system.cpp).

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "common/failure.h"
#include "platform/file_system.h"

namespace map2dmf {

// An output file that an abrupt end can write out and close.
class OpenOutputFile : public OutputFile {
 public:
  // Writes out what is pending and closes, keeping every failure to itself.
  virtual void closeQuietly() noexcept = 0;

 protected:
  // Between the two, FlushAllOpenFiles finds the file.
  static void Register(OpenOutputFile& file);
  static void Unregister(OpenOutputFile& file) noexcept;
};

// Descriptor is the host's open file, with
//   using Error = ...;                   the host's error code, 0 for none
//   static constexpr Error kNotOpen;     the error of a use after the close
//   bool isOpen() const;
//   Error writeAll(std::string_view) noexcept;  all of it, or the error
//   Error close() noexcept;
//   [[noreturn]] static void Fail(Error, SourcePlace);  the program's Failure
template <typename Descriptor>
class BufferedOutputFile final : public OpenOutputFile {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  explicit BufferedOutputFile(Descriptor descriptor) : descriptor_(std::move(descriptor)) {
    pending_.reserve(kBufferSize);
    Register(*this);
  }
  ~BufferedOutputFile() override { closeQuietly(); }
  BufferedOutputFile(const BufferedOutputFile&) = delete;
  BufferedOutputFile& operator=(const BufferedOutputFile&) = delete;

  void write(std::string_view bytes) override {
    requireWritable();
    if (pending_.size() + bytes.size() > kBufferSize) writePending();
    if (bytes.size() >= kBufferSize) {
      writeOut(bytes);
    } else {
      pending_.append(bytes);
    }
  }

  void flush() override {
    requireWritable();
    writePending();
  }

  void close() override {
    if (!descriptor_.isOpen()) return;
    const Error flushError = failedWith_ == kNone ? descriptor_.writeAll(pending_) : kNone;
    // A closed file that waits to be named keeps no buffer.
    std::string().swap(pending_);
    const Error closeError = release();
    // A failure already reported by write() is not reported twice.
    if (flushError != kNone) Descriptor::Fail(flushError, SourcePlace::current());
    if (closeError != kNone) Descriptor::Fail(closeError, SourcePlace::current());
  }

  void closeQuietly() noexcept override {
    if (!descriptor_.isOpen()) return;
    if (failedWith_ == kNone) descriptor_.writeAll(pending_);
    pending_.clear();
    release();
  }

 private:
  using Error = typename Descriptor::Error;
  static constexpr Error kNone{};

  void requireWritable() {
    if (!descriptor_.isOpen()) Descriptor::Fail(Descriptor::kNotOpen, SourcePlace::current());
    if (failedWith_ != kNone) Descriptor::Fail(failedWith_, SourcePlace::current());
  }

  void writePending() {
    writeOut(pending_);
    pending_.clear();
  }

  void writeOut(std::string_view bytes) {
    const Error error = descriptor_.writeAll(bytes);
    if (error == kNone) return;
    failedWith_ = error;
    pending_.clear();
    Descriptor::Fail(error, SourcePlace::current());
  }

  // Closes the descriptor and leaves the files FlushAllOpenFiles finds;
  // the close's error.
  Error release() noexcept {
    const Error error = descriptor_.close();
    Unregister(*this);
    return error;
  }

  Descriptor descriptor_;
  Error failedWith_ = kNone;
  std::string pending_;
};

}  // namespace map2dmf
