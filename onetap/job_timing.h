#pragma once
// The job's waits; tests shorten them, the program uses one second each.
#include <chrono>

#include "request_rules/end_session_rule.h"

namespace onetap {

struct JobTiming {
  std::chrono::milliseconds afterStart{1000};  // after the start request, before the first poll
  std::chrono::milliseconds pollPeriod{1000};  // after each "Scanning" status once its images are handled
  std::chrono::milliseconds afterStop{1000};   // after the stop request, before the last status
  std::chrono::milliseconds endSessionRetry = request_rules::END_SESSION_REPEAT_WAIT;
};

}  // namespace onetap
