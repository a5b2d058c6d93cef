#pragma once
// Desktop requests that may wait (the file manager answering over D-Bus, up to its time-out)
// run here, one after another on a thread of their own, so the window never waits for them.
// Destroying it waits for the request in hand; requests not yet started are dropped.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace pages_tab {

class BackgroundCalls {
 public:
  BackgroundCalls() = default;
  ~BackgroundCalls();
  BackgroundCalls(const BackgroundCalls&) = delete;
  BackgroundCalls& operator=(const BackgroundCalls&) = delete;

  void Run(std::function<void()> call);

 private:
  void Loop();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> calls_;
  bool stopping_ = false;
  std::thread thread_;  // started with the first call
};

}  // namespace pages_tab
