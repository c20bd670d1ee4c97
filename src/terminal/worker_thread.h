#pragma once
// One thread beside the caller's, for the screen's heavy work: painting a
// tile's drawing while the conversion goes on, and half of a frame's
// cells while the caller does the other half. One piece of work at a
// time; the caller hands it over and later waits for it. The thread starts
// with the first piece, with every signal blocked, so that signals reach
// the converting thread, whose endings handle them.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace map2dmf {

class WorkerThread {
 public:
  WorkerThread() = default;
  // Waits for the work in hand, then ends the thread.
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Waits for the work in hand, then starts this. The work must not throw.
  void run(std::function<void()> work);
  // Returns once the work handed over is done.
  void wait();

 private:
  void start();
  void serve();

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::function<void()> work_;  // set while busy
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace map2dmf
