#pragma once
// What several benchmarks read of their own process and of a simulator they started.
#include <string>

#include <sys/types.h>

namespace bench {

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS"); -1 when missing.
long StatusKiB(const char* field);

// The load average over the last minute; -1 when it cannot be read.
double LoadAverage();

// Lets VmHWM start again from the present resident size.
void ResetPeak();

// Whether a scanner at `address` answers its status request within a second.
bool SimulatorAnswers(const std::string& address);

// A scanner-sim process (`program`) on a free 127.0.0.1 port, playing `scenarioFile`; its own
// output goes nowhere, so it cannot break up a table. Ready when built (up to 15 s), ended by
// its id when destroyed.
class SimulatorProcess {
 public:
  SimulatorProcess(const std::string& program, const std::string& scenarioFile);
  ~SimulatorProcess();
  SimulatorProcess(const SimulatorProcess&) = delete;
  SimulatorProcess& operator=(const SimulatorProcess&) = delete;

  const std::string& Address() const { return address_; }
  bool Running() const { return pid_ != 0; }

 private:
  std::string address_;
  pid_t pid_ = 0;
};

}  // namespace bench
