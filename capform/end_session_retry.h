#pragma once
// Ending a session so that none is left open by accident: an end that got no reply or a
// server fault is sent once more after a wait. The job's ending and the manual "End Session"
// button both end sessions this way.
#include <chrono>
#include <thread>

#include "scanner_api/scanner_web_api.h"

namespace capform {

// Whether the scanner may still hold the session after this answer to EndSession.
inline bool SessionMayStillBeOpen(const scanner_api::RestResponse& reply) {
  return reply.status == 0 || (reply.status >= 500 && reply.status <= 599);
}

// Sends EndSession, and once more after `wait` when the scanner may still hold the session.
// Returns the last answer.
inline scanner_api::RestResponse EndSessionRetryingOnce(scanner_api::TrevalonScannerWebApi& api,
                                                        std::chrono::milliseconds wait) {
  scanner_api::RestResponse reply = api.EndSession();
  if (SessionMayStillBeOpen(reply)) {
    std::this_thread::sleep_for(wait);
    reply = api.EndSession();
  }
  return reply;
}

}  // namespace capform
