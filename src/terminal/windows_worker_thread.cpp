// On Windows the break keys reach the program through the console's
// control handler, on a thread of the system's: no thread of ours has
// signals to block.

#include "terminal/worker_thread.h"

namespace map2dmf {

void WorkerThread::start() {
  thread_ = std::thread([this] { serve(); });
}

}  // namespace map2dmf
