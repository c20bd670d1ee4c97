#pragma once
// Writes of filled buffers done on a thread of their own, so that laying
// out the next lines goes on while the kernel copies the last ones into
// its cache: the time of a sweep comes near the larger of the two rather
// than their sum.
//
// The buffers go round: a writer takes an empty one, fills it, hands it on
// with the file it belongs to, and the thread gives it back once written.
// No more buffers are made than the count given, so memory stays bounded
// whatever the map's size; a writer that finds none free waits for one.
//
// The writes are done in the order handed, each file's bytes in order. The
// first that fails is raised again, the same Failure with its message and
// place, at the next buffer taken or handed on, or at finish: so the run
// ends there, as it would where the write was its own, and no file is
// closed as if whole.
//
// The thread starts with the first buffer handed on: a map whose files
// never fill a buffer makes none. Where no thread can be started, each
// buffer is written at once, as without one.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/file_system.h"

namespace map2dmf {

class WriteBehind {
 public:
  // bufferSize: the bytes of each buffer; buffers: how many may exist at
  // once, those the writers hold included; batch: how many writes wait
  // before the thread is woken to do them (sooner where a writer waits or
  // finishes), and how many buffers a writer that waits for one waits for
  // (fewer where no more come back).
  WriteBehind(std::size_t bufferSize, std::size_t buffers, std::size_t batch);
  // Waits for every write handed on, keeping their failures to itself.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  std::size_t bufferSize() const { return bufferSize_; }

  // An empty buffer of bufferSize() bytes.
  std::unique_ptr<char[]> emptyBuffer();
  // The first size bytes of buffer to be written to file. The file must
  // stay open until finish() or finishQuietly() has returned.
  void handOn(OutputFile& file, std::unique_ptr<char[]> buffer, std::size_t size);
  // Once every write handed on is done: raises the first failure.
  void finish();
  // Once every write handed on is done, whatever became of them.
  void finishQuietly() noexcept;

 private:
  struct Write {
    OutputFile* file = nullptr;
    std::unique_ptr<char[]> buffer;
    std::size_t size = 0;
  };

  void startThread();
  void writeHandedOn();
  // Writes, keeping the first failure; the buffer goes back to the free.
  void perform(Write& write);
  void raiseFailure() const;
  void awaitWrites(std::unique_lock<std::mutex>& lock);
  bool buffersToGoOn() const;
  void wakeThread(std::unique_lock<std::mutex>& lock);

  const std::size_t bufferSize_;
  const std::size_t mostBuffers_;
  const std::size_t batch_;
  std::size_t made_ = 0;
  bool started_ = false;
  bool writing_ = false;
  bool asleep_ = false;            // the thread waits to be woken
  bool waitingForBuffer_ = false;  // a writer waits for buffers

  std::mutex mutex_;
  std::condition_variable handed_;  // to the thread: a write, or the end
  std::condition_variable done_;    // to the writers: a buffer free, or all done
  std::deque<Write> queue_;
  std::vector<std::unique_ptr<char[]>> free_;
  bool ending_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace map2dmf
