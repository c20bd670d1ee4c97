#include "output/write_behind.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <utility>

namespace map2dmf {

WriteBehind::WriteBehind(std::size_t bufferSize, std::size_t buffers, std::size_t batch)
    : bufferSize_(bufferSize),
      mostBuffers_(std::max<std::size_t>(buffers, 2)),
      batch_(std::max<std::size_t>(batch, 1)) {}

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
  if (free_.empty()) {
    // Once woken, it takes a batch of buffers: a switch of threads each
    // time one is free would cost more than the buffer.
    wakeThread(lock);
    waitingForBuffer_ = true;
    done_.wait(lock, [this] { return buffersToGoOn() || failure_; });
    waitingForBuffer_ = false;
  }
  raiseFailure();
  std::unique_ptr<char[]> buffer = std::move(free_.back());
  free_.pop_back();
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
  if (queue_.size() >= batch_) wakeThread(lock);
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

// Each wake costs a switch of threads, dear on some hosts (a virtual
// machine above all): the thread is woken once a batch of writes is
// queued, and then writes all there are.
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
    writing_ = true;
    lock.unlock();
    perform(write);
    lock.lock();
    writing_ = false;
    if (waitingForBuffer_ ? buffersToGoOn() : queue_.empty()) done_.notify_all();
  }
}

// A batch of buffers free, or every one there is.
bool WriteBehind::buffersToGoOn() const {
  return free_.size() >= batch_ || (!free_.empty() && queue_.empty() && !writing_);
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
}

void WriteBehind::raiseFailure() const {
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace map2dmf
