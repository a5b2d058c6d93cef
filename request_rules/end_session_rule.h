#pragma once
// Ending a session so that none is left open by accident: an end that got no reply or a server
// fault is sent once more after a wait; a 4xx is the scanner's own, final answer. Capform's job
// and its "End Session" button, Onetap's job and trevalon-scan all end sessions this way.
#include <chrono>

#include "request_rules/retry_rule.h"

namespace request_rules {

// The wait before the second EndSession.
inline constexpr std::chrono::milliseconds END_SESSION_REPEAT_WAIT{1000};

// Whether the scanner may still hold the session after this answer to EndSession (0: no reply).
inline bool SessionMayStillBeOpen(long status) { return WorthRepeating(TryFacts{status, true}); }

// Sends EndSession with `send` (a reply with a `status` member, 0 when none came) and, when the
// scanner may still hold the session, hands that answer to `beforeRepeat`, waits `wait` and
// sends it once more. Returns the last answer.
template <typename Send, typename BeforeRepeat>
auto EndSessionRepeatingOnce(Send send, std::chrono::milliseconds wait, BeforeRepeat beforeRepeat) {
  return SendRepeatingOnce(
             send, [](const auto& reply) { return TryFacts{reply.status, true}; }, wait, beforeRepeat)
      .reply;
}

template <typename Send>
auto EndSessionRepeatingOnce(Send send, std::chrono::milliseconds wait) {
  return EndSessionRepeatingOnce(send, wait, [](const auto&) {});
}

}  // namespace request_rules
