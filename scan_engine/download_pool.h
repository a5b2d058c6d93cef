#pragma once
// A small pool of download threads for one engine: each image is one task, at most `threads`
// run at once, the rest wait in order. Threads start when tasks come and end when none is left,
// so an idle engine holds no thread.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace scan_engine {

class DownloadPool {
 public:
  using Task = std::function<void()>;
  // Runs the given body on a new thread; throws when no thread can be had.
  using ThreadStarter = std::function<void(std::function<void()>)>;

  explicit DownloadPool(std::size_t threads);
  DownloadPool(const DownloadPool&) = delete;
  DownloadPool& operator=(const DownloadPool&) = delete;

  // Queues the task, starting a thread for it while fewer than the bound run. When no thread
  // can be started and none runs, the waiting tasks run here, on the caller, before it returns.
  // Throws only when the task cannot even be queued; then it was not run.
  void Submit(Task task, const ThreadStarter& start);

  std::size_t Bound() const { return bound_; }

 private:
  void Run();     // a pool thread: takes tasks until none is left
  void RunAll();  // the caller, when no thread could be started
  static void Execute(Task& task);

  const std::size_t bound_;
  std::mutex lock_;
  std::deque<Task> waiting_;
  std::size_t running_ = 0;
};

}  // namespace scan_engine
