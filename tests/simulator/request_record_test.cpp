// The record of what came over the wire, byte for byte.
#include <gtest/gtest.h>

#include "tests/simulator/sim_fixture.h"

namespace simtest {
namespace {

class RequestRecord : public SimTest {};

TEST_F(RequestRecord, KeepsRawTargetsBodiesAndOperations) {
  StartSim();
  // The query is kept exactly as sent, and both spellings of the flag map to GetCapabilities.
  Get("/api/scanner/capabilities?v2");
  Get("/api/scanner/capabilities?V2");
  // The body includes a newline, and the record must keep it byte for byte.
  const std::string body = "{\n\"OCPusername\":\"Trevalon\"\n}";
  const std::string id = BeginSession(body);
  // A query of "SessionId" with no '=' or value is still recorded raw and classed as EndSession.
  Delete("/api/session?SessionId");
  Get("/api/session/meters");
  Put("/api/session?SessionId=" + id, R"({"Configuration": {"DPI": 300}})");
  // An unknown path is recorded with an empty operation, and %41 stays undecoded.
  Get("/no/such/thing?x=%41");

  const auto requests = sim_->Requests();
  // Seven requests means the BeginSession helper sends exactly one.
  ASSERT_EQ(requests.size(), 7u);
  struct Expected {
    std::string method, path, query, operation;
  };
  const Expected expected[] = {
      {"GET", "/api/scanner/capabilities", "v2", "GetCapabilities"},
      {"GET", "/api/scanner/capabilities", "V2", "GetCapabilities"},
      {"POST", "/api/session", "", "BeginSession"},
      {"DELETE", "/api/session", "SessionId", "EndSession"},
      {"GET", "/api/session/meters", "", "GetMeters"},
      {"PUT", "/api/session", "SessionId=" + id, "SetConfiguration"},
      {"GET", "/no/such/thing", "x=%41", ""},
  };
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(requests[i].method, expected[i].method);
    EXPECT_EQ(requests[i].path, expected[i].path);
    EXPECT_EQ(requests[i].query, expected[i].query);
    // The target is the path, followed by "?" and the query only when the query is non-empty.
    EXPECT_EQ(requests[i].target, expected[i].query.empty() ? expected[i].path : expected[i].path + "?" + expected[i].query);
    EXPECT_EQ(requests[i].operation, expected[i].operation);
  }
  EXPECT_EQ(requests[2].body, body);
  EXPECT_EQ(requests[5].body, R"({"Configuration": {"DPI": 300}})");
  EXPECT_TRUE(requests[0].body.empty());

  // Returns the first header whose name matches exactly, case included, or nullopt when none does.
  auto header = [](const sim::RecordedRequest& r, const std::string& name) -> std::optional<std::string> {
    for (const auto& [n, v] : r.headers)
      if (n == name) return v;
    return std::nullopt;
  };
  EXPECT_EQ(header(requests[3], "Content-Length"), "0");
  EXPECT_EQ(header(requests[0], "Host"), sim_->Address());
  // BeginSession's body arrives with no Content-Type header.
  EXPECT_FALSE(header(requests[2], "Content-Type").has_value());

  EXPECT_EQ(sim_->RequestsFor("GetCapabilities").size(), 2u);
  sim_->ClearRequests();
  EXPECT_TRUE(sim_->Requests().empty());
}

TEST_F(RequestRecord, RequestWithoutLengthHasNoBody) {
  // What "curl -X POST" sends: no Content-Length at all. The reply must not wait for a body.
  sim::Scenario s = Fast();
  s.pages = 100000;
  StartSim(s);
  const std::string id = BeginSession();
  CURL* curl = curl_easy_init();
  const std::string url = Url("/api/session/StartScan?SessionId=" + id);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "POST");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 3000L);  // the library's own wait would be 5 s
  // The callback drops the reply body. The unary + turns the captureless lambda into the plain
  // function pointer curl's C callback needs.
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void*) { return size * n; });
  EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  EXPECT_EQ(status, 200);
  const auto starts = sim_->RequestsFor("StartScan");
  ASSERT_EQ(starts.size(), 1u);
  // The record shows the request had no Content-Length header at all.
  for (const auto& [name, value] : starts[0].headers) EXPECT_NE(name, "Content-Length");
  // A 200 reply while the state is Scanning shows the reply did not wait for the scan.
  EXPECT_EQ(Status(id)["State"], "Scanning");
}

TEST_F(RequestRecord, KeepsOnlyTheNewestWhenLimited) {
  sim::Scenario s = Fast();
  // With a limit of 2, only the newest two requests are kept, so the first GetStatus falls away.
  s.recordLimit = 2;
  StartSim(s);
  Get("/api/scanner/status");
  Get("/api/session/meters");
  Get("/api/scanner/log");
  const auto requests = sim_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].operation, "GetMeters");
  EXPECT_EQ(requests[1].operation, "GetScannerLog");
}

}  // namespace
}  // namespace simtest
