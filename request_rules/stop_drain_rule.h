#pragma once
// After a stop request a scanner may still finish the sheets in its feeder: the job polls until
// it leaves "Scanning" and fetches every page it reports before the session ends, but polls for
// a bounded time only, so a scanner stuck in "Scanning" cannot hold the job for ever.
#include <chrono>

namespace request_rules {

inline constexpr std::chrono::milliseconds STOP_DRAIN_LIMIT{30000};

// Whether one more poll, a poll period from now, still falls within the limit.
inline bool AnotherDrainPoll(std::chrono::steady_clock::time_point stopAsked, std::chrono::milliseconds pollPeriod,
                             std::chrono::milliseconds limit) {
  return std::chrono::steady_clock::now() - stopAsked + pollPeriod <= limit;
}

}  // namespace request_rules
