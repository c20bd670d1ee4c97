// The worker blocks every signal, so that the ending signals reach the
// thread that waits for keys and sees the stop.

#include <pthread.h>
#include <signal.h>

#include "terminal/worker_thread.h"

namespace map2dmf {

void WorkerThread::start() {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  thread_ = std::thread([this] { serve(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace map2dmf
