/*
 * Runs queued calls in order on one worker thread that the first Run starts; the mutex guards the
 * queue and the stopping flag, and the condition variable wakes the worker for either.
 */
#include "pages_tab/background_calls.h"

namespace pages_tab {

BackgroundCalls::~BackgroundCalls() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    calls_.clear();
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BackgroundCalls::Run(std::function<void()> call) {
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
  }
  changed_.notify_all();
}

void BackgroundCalls::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !calls_.empty(); });
    if (stopping_) return;
    std::function<void()> call = std::move(calls_.front());
    calls_.pop_front();
    // Unlocked while the call runs, so Run can queue more and the destructor can set stopping in
    // the meantime.
    lock.unlock();
    try {
      call();
    } catch (...) {
      // A request that fails is that request's loss alone.
    }
    lock.lock();
  }
}

}  // namespace pages_tab
