// The rule for requests that may go twice: which answers earn a second try, and what the
// caller sees of both.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "request_rules/end_session_rule.h"
#include "request_rules/retry_rule.h"

namespace {

using request_rules::TryFacts;

struct Reply {
  long status = 0;
  bool usable = true;
};

// Per the table, no reply (0), any 5xx and unusable 200/204 are sent again. Usable replies,
// 3xx/4xx, 600 and an unusable 409 are not.
TEST(RetryRule, NoReplyServerFaultsAndStandInsGetASecondTryTheScannersOwnAnswersDoNot) {
  const struct {
    Reply first;
    bool repeated;
  } cases[] = {
      {{0, true}, true},     {{500, true}, true},  {{503, true}, true},   {{599, true}, true},
      {{200, false}, true},  {{204, false}, true}, {{200, true}, false},  {{204, true}, false},
      {{404, true}, false},  {{409, false}, false}, {{410, true}, false}, {{400, true}, false},
      {{600, true}, false},  {{302, true}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first.status << (c.first.usable ? " usable" : " stand-in"));
    // The second answer is always a usable 200, so a repeat shows as reply.status 200 and a
    // non-repeat keeps the first status.
    std::vector<Reply> answers{c.first, {200, true}};
    size_t sent = 0;
    std::vector<long> seenBeforeRepeat;
    // SendRepeatingOnce is given the sender, a reader of TryFacts from a reply, the pause, and a
    // callback that sees the first reply before the repeat.
    const auto tried = request_rules::SendRepeatingOnce(
        [&] { return answers.at(sent++); }, [](const Reply& r) { return TryFacts{r.status, r.usable}; },
        std::chrono::milliseconds(1), [&](const Reply& first) { seenBeforeRepeat.push_back(first.status); });
    EXPECT_EQ(tried.repeated, c.repeated);
    EXPECT_EQ(sent, c.repeated ? 2u : 1u);
    EXPECT_EQ(tried.reply.status, c.repeated ? 200 : c.first.status);
    EXPECT_EQ(seenBeforeRepeat, c.repeated ? std::vector<long>{c.first.status} : std::vector<long>{});
  }
}

// Every reply has status 0, yet the sender is called only twice and the call takes at least the 30
// ms pause.
TEST(RetryRule, TheSecondTryIsTheLastAfterThePause) {
  size_t sent = 0;
  const auto start = std::chrono::steady_clock::now();
  const auto tried = request_rules::SendRepeatingOnce(
      [&] {
        ++sent;
        return Reply{0, true};
      },
      [](const Reply& r) { return TryFacts{r.status, r.usable}; }, std::chrono::milliseconds(30));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  EXPECT_EQ(sent, 2u);
  EXPECT_TRUE(tried.repeated);
  EXPECT_EQ(tried.reply.status, 0);
}

// A 404 or 410 on the second delete means the first delete already took effect. Other statuses
// don't count as done.
TEST(RetryRule, ADeleteAnsweredNotFoundOnItsSecondTryWasDoneByTheFirst) {
  EXPECT_TRUE(request_rules::DeleteDoneByEarlierTry(404));
  EXPECT_TRUE(request_rules::DeleteDoneByEarlierTry(410));
  EXPECT_FALSE(request_rules::DeleteDoneByEarlierTry(0));
  EXPECT_FALSE(request_rules::DeleteDoneByEarlierTry(500));
  EXPECT_FALSE(request_rules::DeleteDoneByEarlierTry(409));
}

TEST(RetryRule, TheEndOfASessionFollowsTheSameRuleWithItsOwnWait) {
  // With no reply or a 502 the end-of-session request goes twice. With 200 or 404 it goes once.
  for (const long status : {0L, 502L, 200L, 404L}) {
    size_t sent = 0;
    request_rules::EndSessionRepeatingOnce(
        [&] {
          ++sent;
          return Reply{status, true};
        },
        std::chrono::milliseconds(1));
    EXPECT_EQ(sent, status == 0 || status == 502 ? 2u : 1u) << status;
  }
}

}  // namespace
