#pragma once
// Counts the engine's running threads across every engine, so that the program can wait
// at exit for a job to finish its ending (session closed, completion sent).
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace scan_engine {

class EngineThreadRegistry {
 public:
  static EngineThreadRegistry& Instance();

  void Enter();
  void Leave();
  bool WaitUntilIdle(std::chrono::milliseconds limit);
  int Running() const;

 private:
  EngineThreadRegistry() = default;

  mutable std::mutex lock_;
  std::condition_variable idle_;
  int running_ = 0;
};

}  // namespace scan_engine
