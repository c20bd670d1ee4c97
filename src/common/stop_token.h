#pragma once
// Stopping a run is a value handed down, not a global: the front end owns
// a StopSource, hands its StopToken to whatever reads files, draws or waits
// for keys, and those end through Interrupted once a stop is asked for.
//
// A source may hang below another (a batch's give-up below the run's break
// key): its tokens then see a stop asked of either. Asking is one lock-free
// store, so a signal handler may do it and nothing else.

#include <atomic>

#include "common/failure.h"

namespace map2dmf {

class StopSource;

class StopToken {
 public:
  // A token that never stops: for work that nothing outside can end.
  StopToken() = default;

  bool stopRequested() const noexcept;
  // Interrupted once a stop is asked for.
  void throwIfStopped() const {
    if (stopRequested()) throw Interrupted();
  }

 private:
  friend class StopSource;
  explicit StopToken(const StopSource* source) : source_(source) {}
  const StopSource* source_ = nullptr;
};

class StopSource {
 public:
  StopSource() = default;
  // A source that also stops when the one above it does. The one above
  // must outlive it.
  explicit StopSource(const StopToken& above) : above_(above) {}
  StopSource(const StopSource&) = delete;
  StopSource& operator=(const StopSource&) = delete;

  // Async-signal-safe.
  void requestStop() noexcept { stopped_.store(true, std::memory_order_relaxed); }
  bool stopRequested() const noexcept { return stopped_.load(std::memory_order_relaxed) || above_.stopRequested(); }
  // Tokens must not outlive the source.
  StopToken token() const noexcept { return StopToken(this); }

 private:
  static_assert(std::atomic<bool>::is_always_lock_free);
  std::atomic<bool> stopped_{false};
  StopToken above_;
};

inline bool StopToken::stopRequested() const noexcept { return source_ != nullptr && source_->stopRequested(); }

}  // namespace map2dmf
