#pragma once
// How long Probex and Onetap wait for a scanner that has gone quiet. Their requests have no
// limit on a whole transfer (a 1 GiB image takes as long as it takes), but a reply that sends
// nothing for REPLY_STALL_SECONDS counts as no reply, so the window comes back.
#include "scanner_api/http_transport.h"

namespace client_common {

inline constexpr long REPLY_STALL_SECONDS = 30;

// The connect and stall limits of every Probex and Onetap request.
scanner_api::HttpTimeouts ReplyTimeouts();

// Tests shorten the limit; 0 brings back REPLY_STALL_SECONDS.
void SetReplyStallSeconds(long seconds);

}  // namespace client_common
