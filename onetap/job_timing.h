#pragma once
// The job's waits; tests shorten them, the program uses one second each.
#include <chrono>

#include "request_rules/end_session_rule.h"
#include "request_rules/retry_rule.h"
#include "request_rules/stop_drain_rule.h"

namespace onetap {

struct JobTiming {
  std::chrono::milliseconds afterStart{1000};  // after the start request, before the first poll
  std::chrono::milliseconds pollPeriod{1000};  // after each "Scanning" status once its images are handled
  std::chrono::milliseconds afterStop{1000};   // after the stop request, before the last status
  std::chrono::milliseconds endSessionRetry = request_rules::END_SESSION_REPEAT_WAIT;
  std::chrono::milliseconds retryWait = request_rules::RETRY_WAIT;  // before the second try of a request
  // After the stop request the job polls until the scanner has stopped, for at most this long.
  std::chrono::milliseconds stopDrainLimit = request_rules::STOP_DRAIN_LIMIT;
  // A drain poll that still says "Scanning" this long after the last stop request sends it again:
  // the scanner may not have heard it. A feeder finishing its sheet is done well before.
  std::chrono::milliseconds stopResend{3000};
  // The big button pressed again while the job stops, or the window closed: the drain waits at
  // most this long after the stop request (the closing window waits for all of the job's stop).
  std::chrono::milliseconds hurriedDrainLimit{5000};
};

}  // namespace onetap
