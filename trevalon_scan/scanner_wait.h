#pragma once
// --wait: before the session begins, ask the scanner's status once a period until it reports
// a state in which a session can begin ("Idle"), so that jobs from several machines queue
// instead of failing with "busy".
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "scanner_api/rest_request.h"
#include "trevalon_scan/stop_requests.h"

namespace trevalon_scan {

struct ScannerWait {
  enum class Outcome { Free, StillBusy, NoAnswer, Stopped, TimedOut } outcome = Outcome::Free;
  std::string state;    // the last state the scanner reported ("Scanning", "HTTP 503", ...)
  std::string failure;  // NoAnswer: the last request's failure
};

// `askStatus` sends the scanner status request (GetScannerInfo). Waits at most `limit`; stops
// early on a stop request or when `deadline` (the whole scan's time limit) passes. `onBusy`
// is told the first busy state, for a note.
ScannerWait WaitForFreeScanner(const std::function<scanner_api::RestResponse()>& askStatus,
                               std::chrono::milliseconds limit, std::chrono::milliseconds period,
                               StopRequests& stops,
                               std::optional<std::chrono::steady_clock::time_point> deadline,
                               const std::function<void(const std::string& state)>& onBusy);

}  // namespace trevalon_scan
