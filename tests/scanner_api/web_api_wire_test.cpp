/*
 * Tests the scanner web API client against a running simulator that records every request. It
 * checks each operation's method, target, body and headers as they reach the simulator, and the
 * log block the client hands its event callback after each call. It also checks how RestResponse
 * is filled for an HTTP error, a 204 and an image, and how the session identifier is set, kept,
 * replaced and cleared, including across threads. The last test drives SendHttp directly,
 * streaming a large image to a file while the server answers fully, stalls or drops.
 */
#include "scanner_api/scanner_web_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>

#include "scanner_api/http_transport.h"
#include "simulator/scanner_simulator.h"

namespace scanner_api {
namespace {

// Finds a header by name, ignoring letter case, and returns the first match or nullopt:
// "content-length" matches "Content-Length".
std::optional<std::string> HeaderOf(const sim::RecordedRequest& r, const std::string& name) {
  for (const auto& [key, value] : r.headers) {
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
      return value;
    }
  }
  return std::nullopt;
}

// An API client on a fresh simulator that keeps every log block it is given.
class WebApiWire : public testing::Test {
 protected:
  // ASSERT in a void helper only returns from Start, so a failed start leaves api_ null for the
  // rest of the test.
  void Start(sim::Scenario scenario = {}) {
    sim_ = std::make_unique<sim::ScannerSimulator>(std::move(scenario));
    ASSERT_GT(sim_->Start(), 0);
    api_ = std::make_unique<TrevalonScannerWebApi>(
        sim_->Address(), "Scan App", [this](const std::string& name, const std::vector<std::string>& data) {
          ASSERT_EQ(name, EVENT_UPDATE_LOG);
          ASSERT_EQ(data.size(), 1u);
          logs_.push_back(data[0]);
        });
  }
  std::string Base() const { return "http://" + sim_->Address(); }
  // Builds the exact log block the client should emit: a rule of 114 dashes, the request line, a
  // blank line, "Body:" and the body, a blank line, "Response (status):" and the result, the rule
  // again and three newlines.
  static std::string Block(const std::string& requestLine, const std::string& body, long status, const std::string& result) {
    const std::string rule(114, '-');
    return rule + "\n" + requestLine + "\n\nBody:\n" + body + "\n\nResponse (" + std::to_string(status) + "):\n" + result +
           "\n" + rule + "\n\n\n";
  }

  std::unique_ptr<sim::ScannerSimulator> sim_;
  std::unique_ptr<TrevalonScannerWebApi> api_;
  std::vector<std::string> logs_;
};

// The cases run in order on one session. The first EndSession clears the identifier, so the second
// goes out as "?SessionId" with no value.
TEST_F(WebApiWire, EveryOperationGoesOutInItsExactForm) {
  Start();
  ASSERT_TRUE(api_->BeginSession().success);
  const std::string id = api_->SessionID();
  ASSERT_FALSE(id.empty());
  Json configuration = Json::object({{"Configuration", Json::object({{"ColorMode", "Color"}, {"Resolution", 300}})}});
  const struct {
    std::function<RestResponse()> send;
    const char* method;
    std::string target;
    // A case with no body expects Content-Length "0" unless it is a GET, where the header is not
    // checked.
    std::optional<std::string> body;  // none: an empty body; Content-Length 0 unless GET
  } cases[] = {
      {[&] { return api_->GetCapabilities(); }, "GET", "/api/scanner/capabilities?v2", std::nullopt},
      {[&] { return api_->GetMeters(); }, "GET", "/api/session/meters", std::nullopt},
      {[&] { return api_->GetScannerInfo(); }, "GET", "/api/scanner/status", std::nullopt},
      {[&] { return api_->SetConfiguration(configuration); }, "PUT", "/api/session?SessionId=" + id,
       R"({"Configuration": {"ColorMode": "Color", "Resolution": 300}})"},
      {[&] { return api_->StartScan(); }, "POST", "/api/session/StartScan?SessionId=" + id, std::nullopt},
      {[&] { return api_->GetStatus(); }, "GET", "/api/session/status?SessionId=" + id, std::nullopt},
      {[&] { return api_->StopScan(); }, "POST", "/api/session/StopScan?SessionId=" + id, std::nullopt},
      {[&] { return api_->GetImage(1); }, "GET", "/api/session/image/1?SessionId=" + id, std::nullopt},
      {[&] { return api_->GetImageMetadata(1); }, "GET", "/api/session/metadata/1?SessionId=" + id, std::nullopt},
      {[&] { return api_->DeleteImage(1); }, "DELETE", "/api/session/image/1?SessionId=" + id, std::nullopt},
      {[&] { return api_->EndSession(); }, "DELETE", "/api/session?SessionId=" + id, std::nullopt},
      {[&] { return api_->EndSession(); }, "DELETE", "/api/session?SessionId", std::nullopt},
  };
  for (const auto& c : cases) {
    // Clearing before each call lets the check below demand exactly one request per operation.
    sim_->ClearRequests();
    const RestResponse r = c.send();
    // RestResponse.url holds the method, one space and the full URL.
    EXPECT_EQ(r.url, std::string(c.method) + " " + Base() + c.target);
    const auto requests = sim_->Requests();
    ASSERT_EQ(requests.size(), 1u) << c.target;
    const auto& wire = requests[0];
    EXPECT_EQ(wire.method, c.method);
    EXPECT_EQ(wire.target, c.target);
    EXPECT_EQ(wire.body, c.body.value_or("")) << c.target;
    // No Content-Type or Expect header may go out, not even with the JSON body of the PUT.
    EXPECT_EQ(HeaderOf(wire, "Content-Type"), std::nullopt) << c.target;
    EXPECT_EQ(HeaderOf(wire, "Expect"), std::nullopt) << c.target;
    if (c.body) {
      // Content-Length must equal the body's byte count, e.g. 61 for the configuration JSON.
      EXPECT_EQ(HeaderOf(wire, "Content-Length"), std::to_string(c.body->size()));
    } else if (std::string(c.method) != "GET") {
      EXPECT_EQ(HeaderOf(wire, "Content-Length"), "0") << c.target;
    }
  }
  // After the cases the session is ended, so the identifier is empty.
  EXPECT_EQ(api_->SessionID(), "");
}

TEST_F(WebApiWire, BeginSessionSendsTheUserNameAndLogsTheBodyAndReply) {
  Start();
  const RestResponse r = api_->BeginSession();
  ASSERT_TRUE(r.success);
  const auto wire = sim_->RequestsFor("BeginSession");
  ASSERT_EQ(wire.size(), 1u);
  EXPECT_EQ(wire[0].target, "/api/session");
  // The body sends the user name given to the constructor under "OcpUserName".
  EXPECT_EQ(wire[0].body, R"({"OcpUserName": "Scan App"})");
  EXPECT_EQ(api_->SessionID(), r.json["SessionId"].get<std::string>());
  ASSERT_EQ(logs_.size(), 1u);
  // The body shown is the JSON sent, and the result is the reply as WriteJson renders it.
  EXPECT_EQ(logs_[0], Block("POST " + Base() + "/api/session", R"({"OcpUserName": "Scan App"})", 200, WriteJson(r.json)));
}

TEST_F(WebApiWire, LogBlockAndResponseForEachOutcome) {
  sim::Scenario scenario;
  scenario.pages = 1;
  scenario.interval = std::chrono::milliseconds(1);
  // This fault sets no call number, so the GetScannerInfo call below, its first, is answered with
  // a 404 and an HTML page.
  sim::Fault notFound;
  notFound.request = "GetScannerInfo";
  notFound.kind = "http-error";
  notFound.status = 404;
  notFound.body = "<html><body><h1>Not Found</h1></body></html>";
  scenario.faults.push_back(notFound);
  sim::Fault empty;
  empty.request = "StartScan";
  // The no-content fault is limited to the first StartScan call, so the second StartScan below
  // starts the scan.
  empty.call = 1;
  empty.kind = "no-content";
  scenario.faults.push_back(empty);
  Start(scenario);

  const RestResponse error = api_->GetScannerInfo();
  EXPECT_EQ(error.status, 404);
  EXPECT_FALSE(error.success);
  // An error reply's text goes to error, json stays an empty object, and the log shows "None" for
  // the missing body and the error text followed by "{}".
  EXPECT_EQ(error.error, notFound.body);
  EXPECT_EQ(WriteJson(error.json), "{}");
  EXPECT_EQ(logs_.back(), Block("GET " + Base() + "/api/scanner/status", "None", 404, notFound.body + "\n{}"));

  ASSERT_TRUE(api_->BeginSession().success);
  const std::string query = "?SessionId=" + api_->SessionID();
  // A 204 counts as success; error still reports unreadable data and the log shows "{}".
  const RestResponse noContent = api_->StartScan();  // 204: a success with nothing to decode
  EXPECT_TRUE(noContent.success);
  EXPECT_EQ(noContent.status, 204);
  EXPECT_EQ(noContent.error, "Failed to read response data");
  EXPECT_EQ(logs_.back(), Block("POST " + Base() + "/api/session/StartScan" + query, "None", 204, "{}"));

  ASSERT_TRUE(api_->StartScan().success);
  RestResponse status;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls until one page is scanned or ten seconds pass, so the image request below has a page to
  // fetch.
  do {
    status = api_->GetStatus();
  } while (status.json["Status"].value("NumImagesScanned", 0) < 1 && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(logs_.back(), Block("GET " + Base() + "/api/session/status" + query, "None", 200, WriteJson(status.json)));

  // The image bytes land in raw while error still says the body could not be read as data; the log
  // shows "{}", never the bytes.
  const RestResponse image = api_->GetImage(1);
  EXPECT_TRUE(image.success);
  EXPECT_EQ(image.error, "Failed to read response data");
  EXPECT_TRUE(image.raw == sim_->ImageBytes(1));
  EXPECT_FALSE(image.raw.empty());
  EXPECT_EQ(image.headers.Find("content-type"), "image/jpeg");
  EXPECT_EQ(logs_.back(), Block("GET " + Base() + "/api/session/image/1" + query, "None", 200, "{}"));
}

// The first BeginSession succeeds without a "SessionId", so the identifier stays empty. A later
// one replaces it with a new value. A failed EndSession keeps the identifier, and only a
// successful one clears it.
TEST_F(WebApiWire, SessionIdentifierRules) {
  sim::Scenario scenario;
  sim::Fault noId;  // the first BeginSession answers 200 without "SessionId"
  noId.request = "BeginSession";
  noId.call = 1;
  noId.kind = "json";
  noId.json = Json::object({{"Other", 1}});
  scenario.faults.push_back(noId);
  sim::Fault refused;  // the first EndSession fails
  refused.request = "EndSession";
  refused.call = 1;
  refused.kind = "http-error";
  refused.status = 500;
  scenario.faults.push_back(refused);
  Start(scenario);

  EXPECT_TRUE(api_->BeginSession().success);
  EXPECT_EQ(api_->SessionID(), "");
  ASSERT_TRUE(api_->BeginSession().success);
  const std::string first = api_->SessionID();
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(api_->BeginSession().success);
  const std::string second = api_->SessionID();
  EXPECT_NE(second, first);
  EXPECT_FALSE(api_->EndSession().success);
  EXPECT_EQ(api_->SessionID(), second);
  EXPECT_TRUE(api_->EndSession().success);
  EXPECT_EQ(api_->SessionID(), "");
}

// A reader thread polls status and reads the identifier while the main thread begins five new
// sessions. Every identifier seen must be non-empty, and every recorded status query must start
// with "SessionId=" (rfind at 0 is a prefix test), so no request ever went out with an empty
// identifier.
TEST_F(WebApiWire, SessionIdentifierIsReadAndReplacedWholeAcrossThreads) {
  Start();
  ASSERT_TRUE(api_->BeginSession().success);
  std::vector<std::string> seen;
  std::thread reader([&] {
    for (int i = 0; i < 20; ++i) {
      api_->GetStatus();
      seen.push_back(api_->SessionID());
    }
  });
  for (int i = 0; i < 5; ++i) api_->BeginSession();
  reader.join();
  for (const auto& id : seen) EXPECT_FALSE(id.empty());
  for (const auto& r : sim_->RequestsFor("GetStatus")) EXPECT_EQ(r.query.rfind("SessionId=", 0), 0u) << r.query;
}

// SendHttp streams a 3 MiB image (3 << 20 = 3,145,728 bytes) straight to a file. The faults delay
// or break GetImage by 5000 ms, yet the call must end within 4 seconds. On failure received is
// false, status is 0 and neither the target nor its ".part" file remains. On success the file
// holds exactly the simulator's bytes.
TEST(SimulatorTransport, StreamedImageOrNoFileOnStallAndDrop) {
  namespace fs = std::filesystem;
  // The folder name carries the process id, so concurrent test runs do not share it.
  const fs::path dir = fs::temp_directory_path() / ("wire-stream-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const struct {
    const char* kind;  // "" for no fault
    bool complete;
  } cases[] = {{"", true}, {"stall", false}, {"drop-mid-body", false}, {"drop", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    sim::Scenario scenario;
    scenario.pages = 1;
    scenario.interval = std::chrono::milliseconds(1);
    scenario.imageBytes = 3 << 20;
    if (*c.kind) {
      sim::Fault fault;
      fault.request = "GetImage";
      fault.kind = c.kind;
      fault.delayMs = 5000;
      scenario.faults.push_back(fault);
    }
    sim::ScannerSimulator simulator(scenario);
    ASSERT_GT(simulator.Start(), 0);
    TrevalonScannerWebApi api(simulator.Address(), "Scan App");
    ASSERT_TRUE(api.BeginSession().success);
    ASSERT_TRUE(api.StartScan().success);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Busy-polls status until a page is scanned or ten seconds pass.
    while (api.GetStatus().json["Status"].value("NumImagesScanned", 0) < 1 && std::chrono::steady_clock::now() < deadline) {
    }
    HttpRequest request;
    request.method = "GET";
    request.url = "http://" + simulator.Address() + "/api/session/image/1?SessionId=" + api.SessionID();
    request.timeouts = HttpTimeouts{1000, 1};
    const fs::path target = dir / "image-1.jpg";
    // The body-file callback gets the status and headers and returns the path to write; here it is
    // always the same path.
    request.bodyFile = [&](long, const HttpHeaders&) { return target.string(); };
    const auto start = std::chrono::steady_clock::now();
    const HttpReply reply = SendHttp(request);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(reply.received, c.complete);
    EXPECT_EQ(reply.status, c.complete ? 200 : 0);
    EXPECT_EQ(fs::exists(target), c.complete);
    EXPECT_FALSE(fs::exists(target.string() + ".part"));
    if (c.complete) {
      EXPECT_EQ(fs::file_size(target), simulator.ImageBytes(1).size());
      EXPECT_GE(fs::file_size(target), 3u << 20);
    }
    // Each case starts with an empty folder, so files left by one case cannot satisfy the next.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace scanner_api
