// Overlapping requests: a stalled or slow one never holds up the others, and the
// simulator stops promptly even while one is stalled.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "tests/simulator/sim_fixture.h"

namespace simtest {
namespace {

class Concurrency : public SimTest {};

TEST_F(Concurrency, StalledImageDoesNotBlockStatusOrOtherImages) {
  StartSim(sim::Scenario::FromJson(Json::parse(R"({"pages": 4, "intervalMs": 0,
      "faults": [{"request": "GetImage", "imageNumber": 1, "kind": "stall", "delayMs": 60000}]})")));
  const std::string id = BeginSession();
  const std::string sid = "?SessionId=" + id;
  ASSERT_EQ(Post("/api/session/StartScan" + sid).status, 200);

  const std::string stalledUrl = Url("/api/session/image/1" + sid);
  auto stalled = std::async(std::launch::async, [stalledUrl] { return Http("GET", stalledUrl, std::nullopt, 60000); });
  // Wait until the stalled request has reached the simulator.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (sim_->RequestsFor("GetImage").empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_EQ(sim_->RequestsFor("GetImage").size(), 1u);

  std::vector<std::future<HttpReply>> others;
  for (int n = 2; n <= 4; ++n)
    others.push_back(std::async(std::launch::async, [this, n, sid] { return Get("/api/session/image/" + std::to_string(n) + sid); }));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Status(id)["NumImagesScanned"], 4);
  for (auto& f : others) EXPECT_EQ(f.get().status, 200);
  EXPECT_EQ(stalled.wait_for(std::chrono::seconds(0)), std::future_status::timeout);  // still stalled

  // Stopping ends the stall at once; the stalled client sees a cut-off reply.
  sim_->Stop();
  const HttpReply cut = stalled.get();
  EXPECT_EQ(cut.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(cut.status, 200);
}

TEST_F(Concurrency, ManySimultaneousImageFetchesAllSucceed) {
  sim::Scenario s = Fast();
  s.pages = 24;
  s.interval = std::chrono::milliseconds(0);
  s.format = "tiff";
  StartSim(s);
  const std::string sid = "?SessionId=" + BeginSession();
  ASSERT_EQ(Post("/api/session/StartScan" + sid).status, 200);
  std::vector<std::future<HttpReply>> fetches;
  for (int n = 1; n <= 24; ++n)
    fetches.push_back(std::async(std::launch::async, [this, n, sid] { return Get("/api/session/image/" + std::to_string(n) + sid); }));
  for (int n = 1; n <= 24; ++n) {
    const HttpReply r = fetches[n - 1].get();
    EXPECT_EQ(r.status, 200) << n;
    EXPECT_EQ(r.body, sim_->ImageBytes(n)) << n;
  }
}

}  // namespace
}  // namespace simtest
