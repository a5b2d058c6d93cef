#pragma once
// Requests that may safely go twice (status, image, metadata, delete) get one more try after a
// short pause when the first one brought nothing the job can use: no reply, a body cut off or
// stalled, a server fault, or a stand-in page where the scanner's answer belongs. Only when the
// second try fails too does the job treat the request as failed. A 4xx is the scanner's own,
// final answer. Capform's engine, Onetap's job and (through the engine) trevalon-scan send
// these requests this way; Probex keeps one request per button.
#include <chrono>
#include <thread>

namespace request_rules {

// The pause before the second try: long enough for a device that just dropped a connection or
// answered 503 while busy to take requests again, short enough that a retried page does not
// hold up the one-second poll (figures in docs/reliability.md).
inline constexpr std::chrono::milliseconds RETRY_WAIT{250};

// One try as the rule sees it.
struct TryFacts {
  long status = 0;           // 0: no complete reply (none, cut off mid-body, stalled)
  bool answerUsable = true;  // a 2xx held what was asked for (judged by the caller)
};

inline bool IsServerFault(long status) { return status >= 500 && status <= 599; }

inline bool WorthRepeating(const TryFacts& t) {
  if (t.status == 0 || IsServerFault(t.status)) return true;
  if (t.status >= 200 && t.status <= 299) return !t.answerUsable;
  return false;
}

// A delete whose first try may have reached the scanner: a 404 or 410 ("no such image",
// "already deleted") to the second try means the first one did the work.
inline bool DeleteDoneByEarlierTry(long retryStatus) { return retryStatus == 404 || retryStatus == 410; }

template <typename Reply>
struct Tried {
  Reply reply;
  bool repeated = false;  // the reply is the second try's
};

// Sends with `send`; when `factsOf` the reply says it is worth it, hands the first reply to
// `beforeRepeat`, waits `wait` and sends once more. Returns the last reply.
template <typename Send, typename FactsOf, typename BeforeRepeat>
auto SendRepeatingOnce(Send send, FactsOf factsOf, std::chrono::milliseconds wait, BeforeRepeat beforeRepeat) {
  Tried<decltype(send())> tried{send(), false};
  if (WorthRepeating(factsOf(tried.reply))) {
    beforeRepeat(tried.reply);
    std::this_thread::sleep_for(wait);
    tried.reply = send();
    tried.repeated = true;
  }
  return tried;
}

template <typename Send, typename FactsOf>
auto SendRepeatingOnce(Send send, FactsOf factsOf, std::chrono::milliseconds wait) {
  return SendRepeatingOnce(send, factsOf, wait, [](const auto&) {});
}

}  // namespace request_rules
