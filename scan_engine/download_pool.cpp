#include "scan_engine/download_pool.h"

#include <algorithm>

namespace scan_engine {

DownloadPool::DownloadPool(std::size_t threads) : bound_(std::max<std::size_t>(1, threads)) {}

void DownloadPool::Submit(Task task, const ThreadStarter& start) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    waiting_.push_back(std::move(task));
    if (running_ >= bound_) return;
    ++running_;
  }
  try {
    start([this] { Run(); });
    return;
  } catch (...) {
  }
  bool nobodyRuns = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    --running_;
    nobodyRuns = running_ == 0;
  }
  // A running thread takes the task in its turn; with none, the caller does the work.
  if (nobodyRuns) RunAll();
}

void DownloadPool::Run() {
  while (true) {
    Task task;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (waiting_.empty()) {
        --running_;  // under the lock: a task queued from now on starts a thread of its own
        return;
      }
      task = std::move(waiting_.front());
      waiting_.pop_front();
    }
    Execute(task);
  }
}

void DownloadPool::RunAll() {
  while (true) {
    Task task;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (waiting_.empty()) return;
      task = std::move(waiting_.front());
      waiting_.pop_front();
    }
    Execute(task);
  }
}

void DownloadPool::Execute(Task& task) {
  try {
    task();
  } catch (...) {
    // A task reports its own failures; one that throws must not take the others with it.
  }
}

}  // namespace scan_engine
