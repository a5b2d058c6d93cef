/*
 * A process-wide count of running engine threads, kept behind one mutex. Each thread must pair
 * Enter with Leave, and WaitUntilIdle sleeps on the condition variable until the count falls to
 * zero.
 */
#include "scan_engine/engine_thread_registry.h"

namespace scan_engine {

EngineThreadRegistry& EngineThreadRegistry::Instance() {
  // Never destroyed: detached threads may still leave it while the process exits.
  static EngineThreadRegistry* registry = new EngineThreadRegistry();
  return *registry;
}

void EngineThreadRegistry::Enter() {
  std::lock_guard<std::mutex> guard(lock_);
  ++running_;
}

void EngineThreadRegistry::Leave() {
  std::lock_guard<std::mutex> guard(lock_);
  --running_;
  // Only the step down to zero wakes waiters, and they recheck the count under the lock.
  if (running_ == 0) idle_.notify_all();
}

bool EngineThreadRegistry::WaitUntilIdle(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(lock_);
  // Returns false when the limit passes with threads still counted; the predicate also covers
  // spurious wakeups.
  return idle_.wait_for(guard, limit, [this] { return running_ == 0; });
}

int EngineThreadRegistry::Running() const {
  std::lock_guard<std::mutex> guard(lock_);
  return running_;
}

}  // namespace scan_engine
