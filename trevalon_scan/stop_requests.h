#pragma once
// Ctrl+C, SIGTERM and SIGHUP as requests to the scan's own loop. The signal handler only
// counts the signal and writes one byte to a pipe; the loop waits on the pipe and does the work.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <iterator>

namespace trevalon_scan {

// A closed terminal (SIGHUP) stops a scan as Ctrl+C and SIGTERM do: the pages are saved.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

class StopRequests {
 public:
  StopRequests();
  ~StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;

  // Routes the stop signals of the whole process to this object (one at a time); a signal
  // that was ignored when the program started stays ignored.
  void InstallSignalHandlers();
  void RestoreSignalHandlers();

  // Async-signal-safe: counts one request for `signal` (the first one is remembered).
  void Request(int signal);

  // Wakes a Wait without counting a request (the job has ended, say).
  void Wake();

  // Waits until a request or a wake arrives or `limit` passes; true when woken.
  bool Wait(std::chrono::milliseconds limit);

  int Count() const { return count_.load(); }
  int FirstSignal() const { return firstSignal_.load(); }

 private:
  int pipe_[2] = {-1, -1};
  std::atomic<int> count_{0};
  std::atomic<int> firstSignal_{0};
  bool installed_ = false;
  bool handled_[std::size(kStopSignals)] = {};
};

}  // namespace trevalon_scan
