#pragma once
// Collects the engine's events from any thread; tests wait on a condition with a deadline.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "scanner_api/ui_events.h"

namespace test_support {

struct RecordedEvent {
  std::string name;
  std::vector<std::string> data;
};

class EventRecorder {
 public:
  scanner_api::EventFunction Function() {
    return [this](const std::string& name, const std::vector<std::string>& data) {
      std::lock_guard<std::mutex> guard(lock_);
      events_.push_back({name, data});
      changed_.notify_all();
    };
  }

  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    events_.clear();
  }

  std::vector<RecordedEvent> Events() const {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
  }

  std::vector<RecordedEvent> Named(const std::string& name) const {
    std::vector<RecordedEvent> out;
    for (auto& e : Events()) {
      if (e.name == name) out.push_back(e);
    }
    return out;
  }

  // Waits until some event satisfies `predicate`; false when the deadline passes.
  template <typename Predicate>
  bool WaitFor(Predicate predicate, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, limit, [&] {
      for (auto& e : events_) {
        if (predicate(e)) return true;
      }
      return false;
    });
  }

  // Waits until `count` events of that name have arrived; false when the deadline passes.
  bool WaitForCount(const std::string& name, size_t count,
                    std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, limit, [&] {
      size_t n = 0;
      for (auto& e : events_) n += e.name == name ? 1 : 0;
      return n >= count;
    });
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
};

}  // namespace test_support
