/*
 * Polls the scanner's status through the given callback until it reports Idle, a stop request or
 * the deadline ends the wait, or the limit passes. Each sleep goes through StopRequests::Wait, so
 * a stop signal's pipe byte cuts the sleep short and the next pass sees FirstSignal. The result
 * carries the last outcome, state and failure text.
 */
#include "trevalon_scan/scanner_wait.h"

#include <algorithm>
#include <cctype>

#include "trevalon_scan/request_failure.h"

namespace trevalon_scan {
namespace {

using Clock = std::chrono::steady_clock;

// Goes through unsigned char so tolower never gets a negative value.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Whether a session can begin: "Idle". A reply without a state cannot tell; the session
// request itself then does. An error reply (a busy scanner may answer 503) means not yet.
bool CanBeginSession(const scanner_api::RestResponse& reply, std::string& state) {
  if (!reply.success) {
    // The state becomes, for example, "HTTP 503", so a later message can name what the scanner
    // answered.
    state = "HTTP " + std::to_string(reply.status);
    return false;
  }
  const auto status = reply.json.find("Status");
  // A missing or malformed Status or ScannerState counts as free and leaves state unchanged.
  if (status == reply.json.end() || !status->is_object()) return true;
  const auto found = status->find("ScannerState");
  if (found == status->end() || !found->is_string()) return true;
  state = found->get<std::string>();
  // Case-insensitive: "IDLE" and "Idle" both allow a session.
  return Lower(state) == "idle";
}

}  // namespace

ScannerWait WaitForFreeScanner(const std::function<scanner_api::RestResponse()>& askStatus,
                               std::chrono::milliseconds limit, std::chrono::milliseconds period,
                               StopRequests& stops, std::optional<Clock::time_point> deadline,
                               const std::function<void(const std::string& state)>& onBusy) {
  ScannerWait wait;
  const Clock::time_point end = Clock::now() + limit;
  bool told = false;
  while (true) {
    if (stops.FirstSignal() != 0) {
      wait.outcome = ScannerWait::Outcome::Stopped;
      return wait;
    }
    const scanner_api::RestResponse reply = askStatus();
    // Status 0 means no HTTP answer came; the loop asks again instead of returning.
    if (reply.status == 0) {
      wait.outcome = ScannerWait::Outcome::NoAnswer;  // perhaps waking up: asked again
      wait.failure = FailureOf(reply, "the scanner status request", false)->message;
    } else if (CanBeginSession(reply, wait.state)) {
      wait.outcome = ScannerWait::Outcome::Free;
      return wait;
    } else {
      wait.outcome = ScannerWait::Outcome::StillBusy;
      // onBusy hears only the first busy state of this wait, even if later replies report another
      // state.
      if (!told && onBusy) onBusy(wait.state);
      told = true;
    }
    const Clock::time_point now = Clock::now();
    // The deadline is checked before the limit, so when both have passed the outcome is TimedOut;
    // when only the limit passes, the last StillBusy or NoAnswer is returned.
    if (deadline && now >= *deadline) {
      wait.outcome = ScannerWait::Outcome::TimedOut;
      return wait;
    }
    if (now >= end) return wait;
    // Example: limit ends in 10 s, period 2 s, deadline in 1 s: the sleep is 1 s, so the deadline
    // is seen on the next pass.
    Clock::time_point next = std::min(end, now + period);
    if (deadline) next = std::min(next, *deadline);
    stops.Wait(std::chrono::duration_cast<std::chrono::milliseconds>(next - now));
  }
}

}  // namespace trevalon_scan
