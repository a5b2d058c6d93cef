#pragma once
// What several benchmarks read of their own process and of a simulator they started.
#include <string>

namespace bench {

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS"); -1 when missing.
long StatusKiB(const char* field);

// The load average over the last minute; -1 when it cannot be read.
double LoadAverage();

// Lets VmHWM start again from the present resident size.
void ResetPeak();

// Whether a scanner at `address` answers its status request within a second.
bool SimulatorAnswers(const std::string& address);

}  // namespace bench
