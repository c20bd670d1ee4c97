/*
 * Passes one piece of work at a time to a thread that the first run() starts: work_ stays set
 * until the work returns, and clearing it under lock_ releases those waiting on done_.
 */
#include "terminal/worker_thread.h"

#include <utility>

namespace map2dmf {

WorkerThread::~WorkerThread() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock held(lock_);
    done_.wait(held, [this] { return !work_; });
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void WorkerThread::run(std::function<void()> work) {
  std::unique_lock held(lock_);
  done_.wait(held, [this] { return !work_; });
  work_ = std::move(work);
  if (!thread_.joinable()) start();
  held.unlock();
  wake_.notify_one();
}

void WorkerThread::wait() {
  std::unique_lock held(lock_);
  done_.wait(held, [this] { return !work_; });
}

void WorkerThread::serve() {
  std::unique_lock held(lock_);
  for (;;) {
    wake_.wait(held, [this] { return work_ || stopping_; });
    if (!work_) return;
    // Unlocked for the work, so that a caller can meanwhile sleep on done_ instead of blocking on
    // lock_.
    held.unlock();
    work_();
    held.lock();
    work_ = nullptr;
    done_.notify_all();
  }
}

}  // namespace map2dmf
