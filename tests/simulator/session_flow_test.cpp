// A scan job as the programs run it, through real HTTP.
#include <gtest/gtest.h>

#include "tests/simulator/sim_fixture.h"

namespace simtest {
namespace {

class SessionFlow : public SimTest {
 protected:
  // Returns "?" when the status has no ScannerState.
  std::string ScannerState() { return JsonOf(Get("/api/scanner/status"))["Status"].value("ScannerState", "?"); }
};

TEST_F(SessionFlow, WholeJobFromBeginToEnd) {
  StartSim();
  auto scannerInfo = [&] { return JsonOf(Get("/api/scanner/status"))["Status"]; };
  EXPECT_EQ(scannerInfo()["ScannerState"], "Idle");

  // The OcpUserName in the body becomes the scanner's SessionUser.
  const std::string id = BeginSession(R"({"OcpUserName": "Scan App"})");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(scannerInfo()["ScannerState"], "In Session");
  EXPECT_EQ(scannerInfo()["SessionUser"], "Scan App");
  Json status = Status(id);
  // A fresh session reports zero counts and 100 percent available.
  EXPECT_EQ(status, Json::parse(R"({"State": "In Session", "ErrorNum": 0, "NumImagesScanned": 0,
                                    "NumImagesStored": 0, "PercentAvailable": 100})"));

  EXPECT_EQ(Put("/api/session?SessionId=" + id, R"({"Configuration": {"DPI": 300, "ColorMode": "Gray"}})").status, 200);
  EXPECT_EQ(Post("/api/session/StartScan?SessionId=" + id).status, 200);
  status = WaitForState(id, "Done Scanning");
  ASSERT_EQ(status["State"], "Done Scanning");
  EXPECT_EQ(status["ErrorNum"], 0);
  EXPECT_EQ(status["NumImagesScanned"], 3);
  EXPECT_EQ(status["NumImagesStored"], 3);
  EXPECT_EQ(status["PercentAvailable"], 97);

  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const std::string q = std::to_string(n) + "?SessionId=" + id;
    const HttpReply image = Get("/api/session/image/" + q);
    EXPECT_EQ(image.status, 200);
    EXPECT_EQ(image.Header("Content-Type"), "image/jpeg");
    EXPECT_EQ(image.body, sim_->ImageBytes(n));
    // The served bytes begin with the JPEG start-of-image marker.
    EXPECT_EQ(image.body.substr(0, 2), "\xFF\xD8");

    const HttpReply meta = Get("/api/session/metadata/" + q);
    ASSERT_EQ(meta.status, 200);
    EXPECT_EQ(meta.body, sim_->MetadataText(n));
    const Json m = JsonOf(meta);
    EXPECT_EQ(m["ImageNumber"], n);
    EXPECT_EQ(m["DPI"], 300);
    EXPECT_EQ(m["ColorMode"], "Gray");
    // The metadata repeats the DPI and ColorMode set by the PUT before the scan, and the size of
    // the body actually served.
    EXPECT_EQ(m["ImageBytes"], image.body.size());

    EXPECT_EQ(Delete("/api/session/image/" + q).status, 200);
  }
  status = Status(id);
  EXPECT_EQ(status["NumImagesScanned"], 3);
  EXPECT_EQ(status["NumImagesStored"], 0);
  EXPECT_EQ(status["PercentAvailable"], 100);

  EXPECT_EQ(Delete("/api/session?SessionId=" + id).status, 200);
  EXPECT_EQ(scannerInfo()["ScannerState"], "Idle");
  EXPECT_FALSE(sim_->SessionOpen());
  EXPECT_EQ(sim_->ScannedPageTotal(), 3);
  EXPECT_EQ(sim_->ScanTime(), std::chrono::milliseconds(60));  // three pages of 20 ms
}

TEST_F(SessionFlow, NumbersSurviveDeletionAndContinueInTheNextScan) {
  StartSim();
  const std::string id = BeginSession();
  const std::string sid = "?SessionId=" + id;
  ASSERT_EQ(Post("/api/session/StartScan" + sid).status, 200);
  ASSERT_EQ(WaitForState(id, "Done Scanning")["State"], "Done Scanning");

  ASSERT_EQ(Delete("/api/session/image/1" + sid).status, 200);
  const HttpReply second = Get("/api/session/image/2" + sid);
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(second.body, sim_->ImageBytes(2));
  EXPECT_EQ(Get("/api/session/image/1" + sid).status, 410);
  Json status = Status(id);
  EXPECT_EQ(status["NumImagesScanned"], 3);
  EXPECT_EQ(status["NumImagesStored"], 2);

  ASSERT_EQ(Post("/api/session/StartScan" + sid).status, 200);
  status = WaitForState(id, "Done Scanning");
  // Numbering continues, so the second scan makes images 4 to 6. Deleted image 1 leaves 5 stored.
  EXPECT_EQ(status["NumImagesScanned"], 6);
  EXPECT_EQ(status["NumImagesStored"], 5);
  EXPECT_EQ(sim_->StoredImageNumbers(), (std::vector<long>{2, 3, 4, 5, 6}));
  EXPECT_EQ(Get("/api/session/image/4" + sid).body, sim_->ImageBytes(4));
  EXPECT_EQ(Get("/api/session/image/7" + sid).status, 404);
}

TEST_F(SessionFlow, PagesAppearOverTimeUntilStopScan) {
  sim::Scenario s = Fast();
  // 100000 pages keep the scan running until StopScan.
  s.pages = 100000;
  StartSim(s);
  const std::string id = BeginSession();
  const std::string sid = "?SessionId=" + id;
  ASSERT_EQ(Post("/api/session/StartScan" + sid).status, 200);
  EXPECT_EQ(ScannerState(), "Scanning");

  Json status = Status(id);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (status["NumImagesScanned"] < 2 && std::chrono::steady_clock::now() < deadline) status = Status(id);
  EXPECT_EQ(status["State"], "Scanning");
  ASSERT_GE(status["NumImagesScanned"], 2);
  EXPECT_EQ(Get("/api/session/image/1" + sid).status, 200);

  ASSERT_EQ(Post("/api/session/StopScan" + sid).status, 200);
  const Json stopped = Status(id);
  EXPECT_EQ(stopped["State"], "Done Scanning");
  // Several page times later nothing more has been scanned.
  const auto later = std::chrono::steady_clock::now() + 5 * s.interval;
  while (std::chrono::steady_clock::now() < later) EXPECT_EQ(Status(id)["NumImagesScanned"], stopped["NumImagesScanned"]);
  // After stopping, the scanner is back in session rather than idle.
  EXPECT_EQ(ScannerState(), "In Session");
}

TEST_F(SessionFlow, EachProgramsSessionBodyIsAccepted) {
  struct Case {
    std::optional<std::string> body;
    std::string user;
  };
  const Case cases[] = {
      {std::nullopt, ""},                              // the command bench sends none
      {R"({"OcpUserName": "Scan App"})", "Scan App"},   // one-line JSON writer form
      {"{\n\"OCPusername\":\"Trevalon \\\"2\\\"\"\n}", "Trevalon \"2\""},  // hand-built form
  };
  StartSim();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.value_or("(none)"));
    const std::string id = BeginSession(c.body);
    ASSERT_FALSE(id.empty());
    // With no body, SessionUser is empty.
    EXPECT_EQ(JsonOf(Get("/api/scanner/status"))["Status"]["SessionUser"], c.user);
    EXPECT_EQ(Delete("/api/session?SessionId=" + id).status, 200);
  }
}

TEST_F(SessionFlow, ScannerRequestsNeedNoSession) {
  StartSim();
  const std::string id = BeginSession();
  const HttpReply meters = Get("/api/session/meters");
  ASSERT_EQ(meters.status, 200);
  EXPECT_TRUE(JsonOf(meters)["Meters"].is_object());
  EXPECT_GT(JsonOf(meters)["Meters"].size(), 0u);

  for (const char* flag : {"?v2", "?V2"}) {
    const HttpReply caps = Get(std::string("/api/scanner/capabilities") + flag);
    EXPECT_EQ(caps.status, 200) << flag;
    EXPECT_EQ(JsonOf(caps), sim::ScannerSimulator::BundledCapabilities()) << flag;
  }
  EXPECT_EQ(Get("/api/scanner/capabilities").status, 400);

  const HttpReply log = Get("/api/scanner/log");
  EXPECT_EQ(log.status, 200);
  EXPECT_EQ(log.Header("Content-Type"), "text/plain");
  // The log records each session's opening with its id.
  EXPECT_NE(log.body.find("Session " + id + " opened"), std::string::npos) << log.body;
}

TEST_F(SessionFlow, OneScanAtATime) {
  sim::Scenario s = Fast();
  s.pages = 100000;
  StartSim(s);
  // Two sessions may be open together, but only one of them can scan.
  const std::string first = BeginSession(), second = BeginSession();
  EXPECT_EQ(sim_->OpenSessionCount(), 2);
  ASSERT_EQ(Post("/api/session/StartScan?SessionId=" + first).status, 200);
  // Once a scan runs, another StartScan gets 409, even for the same session, and so does a
  // configuration change.
  EXPECT_EQ(Post("/api/session/StartScan?SessionId=" + first).status, 409);
  EXPECT_EQ(Post("/api/session/StartScan?SessionId=" + second).status, 409);
  EXPECT_EQ(Put("/api/session?SessionId=" + first, R"({"Configuration": {"DPI": 300}})").status, 409);
  // Ending a scanning session frees the scanner.
  EXPECT_EQ(Delete("/api/session?SessionId=" + first).status, 200);
  EXPECT_EQ(Post("/api/session/StartScan?SessionId=" + second).status, 200);
}

}  // namespace
}  // namespace simtest
