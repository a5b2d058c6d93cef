// Random faults (rate, seed, kinds) and the accounting a long run is judged by: faults by
// request and name, and the ledger of every page and session since start.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "simulator/fault_plan.h"
#include "tests/simulator/sim_fixture.h"

namespace simtest {
namespace {

// Only kind and name are set, and every other member keeps its default.
sim::Fault Kind(const std::string& kind, const std::string& name = "") {
  sim::Fault f;
  f.kind = kind;
  f.name = name;
  return f;
}

sim::RandomFaults TwoPercent(uint64_t seed) {
  sim::RandomFaults r;
  r.rate = 0.02;
  r.seed = seed;
  // The http-error kind carries a name, so it is counted as html_503, not under its kind.
  r.kinds = {Kind("drop"), Kind("http-error", "html_503"), Kind("not-json")};
  return r;
}

// Which of `calls` calls of GetStatus draw a fault, and the names drawn.
std::vector<std::pair<int, std::string>> Draws(sim::FaultPlan& plan, int calls) {
  // Each entry is the zero-based call index with the fault's name. Next advances the plan, so a
  // later Draws on the same plan continues from where this one stopped.
  std::vector<std::pair<int, std::string>> drawn;
  for (int i = 0; i < calls; ++i)
    if (auto f = plan.Next("GetStatus", std::nullopt)) drawn.emplace_back(i, sim::FaultPlan::NameOf(*f));
  return drawn;
}

TEST(RandomFaults, RateSeedAndKinds) {
  constexpr int kCalls = 20000;
  // a and b share seed 7, so their draws must match. c uses seed 8.
  sim::FaultPlan a({}, TwoPercent(7)), b({}, TwoPercent(7)), c({}, TwoPercent(8));
  const auto drawnA = Draws(a, kCalls);
  // Binomial(20000, 0.02): mean 400, standard deviation 19.8; five of them either side.
  EXPECT_GT(drawnA.size(), 300u);
  EXPECT_LT(drawnA.size(), 500u);
  EXPECT_EQ(drawnA, Draws(b, kCalls)) << "the same seed must fault the same calls with the same kinds";
  EXPECT_NE(drawnA, Draws(c, kCalls));
  // Counts maps request to fault name to number drawn.
  const auto counts = a.Counts().at("GetStatus");
  for (const char* name : {"drop", "html_503", "not-json"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(counts.count(name));
    EXPECT_GT(counts.at(name), 80);  // about a third of 400 each
  }
  long total = 0;
  for (const auto& [name, n] : counts) total += n;
  // Each draw is counted once, under exactly one name.
  EXPECT_EQ(total, static_cast<long>(drawnA.size()));

  sim::RandomFaults off = TwoPercent(7);
  off.rate = 0;
  sim::FaultPlan none({}, off);
  // A rate of 0 never draws, whatever the seed.
  EXPECT_TRUE(Draws(none, kCalls).empty());
}

TEST(RandomFaults, ListedFaultsWinAndOnlyNamedRequestsDraw) {
  sim::RandomFaults always = TwoPercent(3);
  // With rate 1 every eligible call draws, but only GetImage is eligible.
  always.rate = 1;
  always.kinds = {Kind("drop")};
  always.requests = {"GetImage"};
  sim::Fault listed = Kind("http-error", "listed");
  listed.request = "GetImage";
  listed.call = 2;
  sim::FaultPlan plan({listed}, always);
  // GetStatus is not in requests, so it draws nothing even at rate 1.
  EXPECT_FALSE(plan.Next("GetStatus", std::nullopt));
  // The listed fault is for call 2, so GetImage's first call gets the random drop, stamped with
  // the request and image number.
  auto first = plan.Next("GetImage", 4L);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, "drop");
  EXPECT_EQ(first->request, "GetImage");
  EXPECT_EQ(first->imageNumber, 4L);
  // On call 2 the listed fault takes the place of the random draw, so each name is counted once.
  auto second = plan.Next("GetImage", 5L);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->name, "listed");
  EXPECT_EQ(plan.Counts(), (std::map<std::string, std::map<std::string, long>>{{"GetImage", {{"drop", 1}, {"listed", 1}}}}));
}

TEST(RandomFaults, ManyThreadsDrawTheSameFaultsAsOne) {
  // The generator is shared under one lock: however the calls interleave, N calls draw the
  // same number of faults of each kind as N calls in a row.
  constexpr int kThreads = 8, kEach = 2500;
  // Both plans share seed 11. Eight threads of 2500 calls make the same 20000 calls that alone
  // makes in a row.
  sim::FaultPlan together({}, TwoPercent(11)), alone({}, TwoPercent(11));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) together.Next("GetStatus", std::nullopt);
    });
  for (auto& t : threads) t.join();
  Draws(alone, kThreads * kEach);
  // Only the totals are compared, because which call drew which fault depends on the interleaving.
  EXPECT_EQ(together.Counts(), alone.Counts());
}

TEST(RandomFaults, ScenarioFileMembers) {
  const sim::Scenario s = sim::Scenario::FromJson(Json::parse(R"({"randomFaults": {
      "rate": 0.02, "seed": 42, "requests": ["GetImage", "DeleteImage"],
      "kinds": [{"kind": "stall", "delayMs": 1500, "name": "stall"}, {"kind": "http-error", "status": 404}]}})"));
  EXPECT_DOUBLE_EQ(s.randomFaults.rate, 0.02);
  EXPECT_EQ(s.randomFaults.seed, 42u);
  EXPECT_EQ(s.randomFaults.requests, (std::vector<std::string>{"GetImage", "DeleteImage"}));
  ASSERT_EQ(s.randomFaults.kinds.size(), 2u);
  EXPECT_EQ(s.randomFaults.kinds[0].delayMs, 1500);
  // The second kind has no delayMs or name, only its status.
  EXPECT_EQ(s.randomFaults.kinds[1].status, 404);
}

class Ledger : public SimTest {};

TEST_F(Ledger, EveryPageAndSessionWithWhatBecameOfIt) {
  // Three pages at 5 ms. Image 2's delete is dropped, image 3's GetImage is cut and named "cut",
  // and the third BeginSession call is cut.
  sim::Scenario s = sim::Scenario::FromJson(Json::parse(R"({"pages": 3, "intervalMs": 5, "faults": [
      {"request": "DeleteImage", "imageNumber": 2, "kind": "drop"},
      {"request": "GetImage", "imageNumber": 3, "kind": "drop-mid-body", "name": "cut"},
      {"request": "BeginSession", "call": 3, "kind": "drop-mid-body"}]})"));
  StartSim(s);

  const std::string first = BeginSession();
  ASSERT_EQ(Post("/api/session/StartScan?SessionId=" + first).status, 200);
  WaitForState(first, "Done Scanning");
  const HttpReply image1 = Get("/api/session/image/1?SessionId=" + first);
  ASSERT_EQ(image1.status, 200);
  EXPECT_EQ(Delete("/api/session/image/1?SessionId=" + first).status, 200);
  EXPECT_EQ(Get("/api/session/image/2?SessionId=" + first).status, 200);
  // A dropped request gets no reply, and the simulator never acts on it, so image 2 stays stored.
  EXPECT_NE(Delete("/api/session/image/2?SessionId=" + first).code, CURLE_OK);   // dropped: still stored
  EXPECT_NE(Get("/api/session/image/3?SessionId=" + first).code, CURLE_OK);      // cut half-way
  EXPECT_EQ(Delete("/api/session?SessionId=" + first).status, 200);              // 2 and 3 discarded

  const std::string second = BeginSession();
  ASSERT_EQ(Post("/api/session/StartScan?SessionId=" + second).status, 200);
  WaitForState(second, "Done Scanning");
  // The simulator opens this third session even though the client never gets its reply.
  EXPECT_NE(Post("/api/session", std::nullopt).code, CURLE_OK);  // opened, but its reply was cut

  const auto pages = sim_->PageLedger();
  // There are six pages because each of the two scans produced three, and the third session never
  // scanned.
  ASSERT_EQ(pages.size(), 6u);
  struct Expect {
    const std::string& session;
    long number;
    int served;
    bool deleted, discarded;
    std::vector<std::string> faults;
  };
  // served counts GetImage replies, including the cut one. discarded marks pages still stored when
  // their session ended, while second's pages are neither deleted nor discarded.
  const Expect expected[] = {{first, 1, 1, true, false, {}},      {first, 2, 1, false, true, {"drop"}},
                             {first, 3, 1, false, true, {"cut"}}, {second, 1, 0, false, false, {}},
                             {second, 2, 0, false, false, {}},    {second, 3, 0, false, false, {}}};
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pages[i].sessionId, expected[i].session);
    EXPECT_EQ(pages[i].number, expected[i].number);
    EXPECT_EQ(pages[i].served, expected[i].served);
    EXPECT_EQ(pages[i].deleted, expected[i].deleted);
    EXPECT_EQ(pages[i].discarded, expected[i].discarded);
    EXPECT_EQ(pages[i].faults, expected[i].faults);
    // Every entry records the size of ImageBytes for its page number, whichever session scanned
    // it.
    EXPECT_EQ(pages[i].size, sim_->ImageBytes(pages[i].number).size());
  }
  // The digest is taken over the bytes GetImage actually sent.
  EXPECT_EQ(pages[0].digest, sim::ContentDigest(image1.body)) << "the digest of what GetImage served";
  EXPECT_NE(pages[0].digest, pages[1].digest);

  const auto sessions = sim_->SessionLedger();
  ASSERT_EQ(sessions.size(), 3u);
  EXPECT_EQ(sessions[0].id, first);
  EXPECT_FALSE(sessions[0].open);
  const auto requests = sim_->Requests();
  // Only requests whose raw query is exactly "SessionId=" plus first are counted. BeginSession
  // carries no query, so it is not among them.
  const long namingFirst = std::count_if(requests.begin(), requests.end(),
                                         [&](const sim::RecordedRequest& r) { return r.query == "SessionId=" + first; });
  // The dropped delete is recorded in Requests, but the session ledger leaves it out.
  EXPECT_EQ(sessions[0].requests, namingFirst - 1) << "all but the dropped delete, which the scanner never saw";
  // Ending the session discarded images 2 and 3, so nothing stays stored.
  EXPECT_EQ(sessions[0].stored, 0);
  EXPECT_EQ(sessions[0].faults, (std::vector<std::string>{"drop", "cut"}));
  EXPECT_TRUE(sessions[1].open);
  EXPECT_EQ(sessions[1].scanned, 3);
  EXPECT_EQ(sessions[1].stored, 3);
  EXPECT_TRUE(sessions[2].open);
  EXPECT_EQ(sessions[2].requests, 0) << "the client never learned this one";
  // The second and third sessions are still open.
  EXPECT_EQ(sim_->OpenSessionCount(), 2);

  // Unnamed faults are counted under their kind, and the named GetImage fault under "cut".
  EXPECT_EQ(sim_->FaultCounts(), (std::map<std::string, std::map<std::string, long>>{
                                     {"BeginSession", {{"drop-mid-body", 1}}},
                                     {"DeleteImage", {{"drop", 1}}},
                                     {"GetImage", {{"cut", 1}}}}));
}

}  // namespace
}  // namespace simtest
