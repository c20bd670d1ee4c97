#include "output/write_behind.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <system_error>
#include <utility>

namespace map2dmf {
namespace {

// A wait for the other thread that is likely short: a thread put to sleep
// and woken costs far more on some hosts (virtual machines above all)
// than the few microseconds each buffer takes.
constexpr std::chrono::microseconds kSpinFor{200};

template <typename Done>
void SpinUntil(Done done) {
  const auto until = std::chrono::steady_clock::now() + kSpinFor;
  while (!done()) {
    for (int i = 0; i < 64; ++i) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    if (std::chrono::steady_clock::now() >= until) return;
  }
}

}  // namespace

WriteBehind::WriteBehind(std::size_t bufferSize, std::size_t buffers, std::size_t wakeAt)
    : bufferSize_(bufferSize),
      mostBuffers_(std::max<std::size_t>(buffers, 2)),
      wakeAt_(std::max<std::size_t>(wakeAt, 1)) {}

WriteBehind::~WriteBehind() {
  finishQuietly();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    ending_ = true;
  }
  handed_.notify_one();
  if (thread_.joinable()) thread_.join();
}

std::unique_ptr<char[]> WriteBehind::emptyBuffer() {
  std::unique_lock<std::mutex> lock(mutex_);
  raiseFailure();
  if (free_.empty() && made_ < mostBuffers_) {
    ++made_;
    lock.unlock();
    return std::make_unique_for_overwrite<char[]>(bufferSize_);
  }
  if (free_.empty()) wakeThread(lock);
  if (free_.empty()) {
    lock.unlock();
    SpinUntil([this] { return freeCount_.load(std::memory_order_acquire) != 0; });
    lock.lock();
  }
  done_.wait(lock, [this] { return !free_.empty() || failure_; });
  raiseFailure();
  std::unique_ptr<char[]> buffer = std::move(free_.back());
  free_.pop_back();
  freeCount_.store(free_.size(), std::memory_order_release);
  return buffer;
}

void WriteBehind::handOn(OutputFile& file, std::unique_ptr<char[]> buffer, std::size_t size) {
  Write write{&file, std::move(buffer), size};
  std::unique_lock<std::mutex> lock(mutex_);
  raiseFailure();
  if (!started_) {
    started_ = true;
    lock.unlock();
    startThread();
    lock.lock();
  }
  if (!thread_.joinable()) {
    lock.unlock();
    perform(write);
    lock.lock();
    raiseFailure();
    return;
  }
  queue_.push_back(std::move(write));
  queuedCount_.store(queue_.size(), std::memory_order_release);
  if (queue_.size() >= wakeAt_) wakeThread(lock);
}

void WriteBehind::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  awaitWrites(lock);
  raiseFailure();
}

void WriteBehind::finishQuietly() noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  awaitWrites(lock);
}

void WriteBehind::awaitWrites(std::unique_lock<std::mutex>& lock) {
  if (!queue_.empty()) wakeThread(lock);
  done_.wait(lock, [this] { return queue_.empty() && !writing_; });
}

// Each wake costs a switch of threads, dear on some hosts: the thread is
// woken once a few writes are queued, and then writes all there are.
void WriteBehind::wakeThread(std::unique_lock<std::mutex>& lock) {
  if (!asleep_) return;
  asleep_ = false;
  lock.unlock();
  handed_.notify_one();
  lock.lock();
}

// Without a thread every buffer is written as it is handed on.
void WriteBehind::startThread() {
  try {
    thread_ = std::thread([this] { writeHandedOn(); });
  } catch (const std::system_error&) {
  }
}

void WriteBehind::writeHandedOn() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (queue_.empty() && !ending_) {
      lock.unlock();
      SpinUntil([this] { return queuedCount_.load(std::memory_order_acquire) != 0 || ending_.load(); });
      lock.lock();
    }
    if (queue_.empty()) {
      if (ending_) return;
      asleep_ = true;
      done_.notify_all();
      handed_.wait(lock, [this] { return !asleep_ || ending_; });
      asleep_ = false;
      continue;
    }
    Write write = std::move(queue_.front());
    queue_.pop_front();
    queuedCount_.store(queue_.size(), std::memory_order_release);
    writing_ = true;
    lock.unlock();
    perform(write);
    lock.lock();
    writing_ = false;
    done_.notify_all();
  }
}

// Every buffer handed on is written, after a failure too: the other files
// keep their lines, and a file that failed refuses more by itself.
void WriteBehind::perform(Write& write) {
  std::exception_ptr failure;
  try {
    write.file->write(std::string_view(write.buffer.get(), write.size));
  } catch (...) {
    failure = std::current_exception();
  }
  const std::lock_guard<std::mutex> guard(mutex_);
  if (failure && !failure_) failure_ = failure;
  free_.push_back(std::move(write.buffer));
  freeCount_.store(free_.size(), std::memory_order_release);
}

void WriteBehind::raiseFailure() const {
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace map2dmf
