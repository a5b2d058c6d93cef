/*
 * Holds one process-wide stall limit in an atomic and builds every request's timeouts from it: the
 * stored value when above 0, else REPLY_STALL_SECONDS.
 */
#include "client_common/reply_stall_limit.h"

#include <atomic>

namespace client_common {
namespace {

std::atomic<long> stallSeconds{0};

}  // namespace

scanner_api::HttpTimeouts ReplyTimeouts() {
  const long shortened = stallSeconds.load();
  const long seconds = shortened > 0 ? shortened : REPLY_STALL_SECONDS;
  return scanner_api::HttpTimeouts{seconds * 1000, seconds};
}

void SetReplyStallSeconds(long seconds) { stallSeconds.store(seconds > 0 ? seconds : 0); }

}  // namespace client_common
