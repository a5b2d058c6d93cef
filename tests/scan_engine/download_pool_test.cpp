/*
 * Tests DownloadPool by handing each Submit a thread starter from Starter, which can be told to
 * throw on chosen start attempts. The first test sends 40 tasks through a pool bounded at 3 for
 * each start-failure pattern. It checks that every task runs exactly once, that no more than 3 run
 * at a time, and whether tasks ran on the submitting thread. The second test checks that a pool
 * thread ends once the queue is empty and that a later Submit starts a new thread. Starter keeps
 * every started thread so each case can join them before reading its counters.
 */
#include "scan_engine/download_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace scan_engine {
namespace {

// Threads the pool starts, joined at the end of each case; which starts fail is up to the case.
class Starter {
 public:
  // `fails` is asked once per start attempt with the attempt's number, counted from 0 over the
  // Starter's life.
  explicit Starter(std::function<bool(int)> fails) : fails_(std::move(fails)) {}
  ~Starter() { JoinAll(); }

  DownloadPool::ThreadStarter Function() {
    // The returned starter captures `this`, so it must not be called after the Starter is gone.
    return [this](std::function<void()> body) {
      // Atomic so that concurrent start requests each get a distinct attempt number.
      const int n = attempts_++;
      if (fails_(n)) {
        // Failures alternate between system_error on even attempts and runtime_error on odd ones,
        // so the pool meets both kinds. With "no thread starts", attempt 0 throws system_error and
        // attempt 1 throws runtime_error.
        if (n % 2 == 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        throw std::runtime_error("no thread today");
      }
      std::lock_guard<std::mutex> guard(lock_);
      threads_.emplace_back(std::move(body));
    };
  }
  void JoinAll() {
    // The threads are moved out under the lock and joined outside it. A body that called this
    // starter while JoinAll held lock_ would otherwise wait on the lock forever.
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> guard(lock_);
      threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
  }
  int Started() {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(threads_.size());
  }

 private:
  std::function<bool(int)> fails_;
  std::atomic<int> attempts_{0};
  std::mutex lock_;
  std::vector<std::thread> threads_;
};

TEST(DownloadPool, EveryTaskRunsOnceWithinTheBoundWhateverThreadStartsDo) {
  // A value of nullopt in someOnCaller skips that check. allOnCaller demands that all 40 tasks ran
  // on the test thread.
  const struct {
    const char* what;
    std::function<bool(int)> fails;
    std::optional<bool> someOnCaller;  // tasks ran on the submitting thread; none: depends on timing
    bool allOnCaller;
  } cases[] = {
      {"every thread starts", [](int) { return false; }, false, false},
      {"no thread starts: the caller does the work", [](int) { return true; }, true, true},
      {"only the first start works", [](int n) { return n > 0; }, std::nullopt, false},
      {"only the first start fails", [](int n) { return n == 0; }, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    constexpr int kTasks = 40;
    constexpr std::size_t kBound = 3;
    DownloadPool pool(kBound);
    Starter starter(c.fails);
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> runs(kTasks, 0);
    // running counts the tasks inside the body right now, and mostRunning keeps its peak for the
    // bound check.
    int running = 0, mostRunning = 0, onCaller = 0, done = 0;
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < kTasks; ++i) {
      pool.Submit(
          [&, i] {
            {
              std::lock_guard<std::mutex> guard(lock);
              mostRunning = std::max(mostRunning, ++running);
              ++runs[i];
              onCaller += std::this_thread::get_id() == caller;
            }
            std::this_thread::yield();  // lets other pool threads overlap
            std::lock_guard<std::mutex> guard(lock);
            --running;
            ++done;
            changed.notify_all();
          },
          starter.Function());
    }
    {
      std::unique_lock<std::mutex> guard(lock);
      // Waits up to 30 s for all 40 completions under the same lock the tasks use. A timeout ends
      // this test at once.
      ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return done == kTasks; }));
    }
    // Joining first guarantees no pool thread still touches runs or the counters while they are
    // read below without the lock.
    starter.JoinAll();
    // runs has exactly kTasks entries, so 40 entries equal to 1 means none was skipped or run
    // twice.
    EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), kTasks);
    EXPECT_LE(mostRunning, static_cast<int>(kBound));
    if (c.someOnCaller) {
      EXPECT_EQ(onCaller > 0, *c.someOnCaller) << onCaller;
    }
    if (c.allOnCaller) {
      EXPECT_EQ(onCaller, kTasks);
    }
  }
}

TEST(DownloadPool, ThreadsEndWhenTheQueueIsEmptyAndNewTasksStartNewOnes) {
  DownloadPool pool(2);
  Starter starter([](int) { return false; });
  std::atomic<int> done{0};
  pool.Submit([&] { ++done; }, starter.Function());
  starter.JoinAll();  // returns only because the thread ended with nothing left to do
  EXPECT_EQ(done, 1);
  // The earlier thread has ended, so this task can only run if Submit asks the starter for a new
  // thread.
  pool.Submit([&] { ++done; }, starter.Function());
  starter.JoinAll();
  EXPECT_EQ(done, 2);
}

}  // namespace
}  // namespace scan_engine
