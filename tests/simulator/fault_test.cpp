// Faults chosen by the scenario, seen from a client over real HTTP.
#include <gtest/gtest.h>

#include <functional>

#include "tests/simulator/sim_fixture.h"

namespace simtest {
namespace {

// Fixture that starts the simulator from scenario JSON text and drives a session to the scanned
// state.
class Faults : public SimTest {
 protected:
  // The text must parse as JSON; Scenario::FromJson turns it into the scenario that is started.
  void StartWith(const char* scenarioJson) {
    sim::Scenario s = sim::Scenario::FromJson(Json::parse(scenarioJson));
    StartSim(s);
  }
  // Begins a session and starts a 3-page scan; the StartScan status is checked with EXPECT, so a
  // failure there does not stop the test.
  std::string StartScanned() {
    const std::string id = BeginSession();
    EXPECT_EQ(Post("/api/session/StartScan?SessionId=" + id).status, 200);
    return id;
  }
};

// Replaces every occurrence, resuming the search after the inserted text; matching is
// case-sensitive, so in "?SessionId=ID" only the final "ID" changes.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Each case names one fault, how far to set up, the request to send, the curl result and HTTP
// status expected, and a further check.
TEST_F(Faults, EachKindBendsTheReply) {
  using Check = std::function<void(const HttpReply&, sim::ScannerSimulator&)>;
  // kNothing sends no session, leaving ID empty; kSession begins one; kScanned also starts the
  // scan, so images 1 to 3 exist.
  enum Setup { kNothing, kSession, kScanned };
  struct Case {
    const char* fault;
    Setup setup;
    const char* method;
    const char* path;  // ID stands for the session identifier
    // The curl result, which tells a complete reply from a cut, dropped or partial one.
    CURLcode code;
    // HTTP status, 0 when no reply arrived at all.
    long status;
    // Runs after the request with its reply and the running simulator.
    Check check;
  };
  const Case cases[] = {
      {R"({"request": "BeginSession", "kind": "http-error", "status": 503,
           "headers": {"Status": "503 Scanner busy, try later 0123456789abcdefghij", "X-Status": "Busy"}})",
       kNothing, "POST", "/api/session", CURLE_OK, 503,
       [](const HttpReply& r, sim::ScannerSimulator& s) {
         // The http-error page is HTML, and the given headers, including the long Status text,
         // arrive unchanged.
         EXPECT_EQ(r.Header("Content-Type"), "text/html");
         EXPECT_EQ(r.body.rfind("<html>", 0), 0u);
         EXPECT_EQ(r.Header("Status"), "503 Scanner busy, try later 0123456789abcdefghij");
         EXPECT_EQ(r.Header("X-Status"), "Busy");
         // The failed BeginSession leaves no session open.
         EXPECT_EQ(s.OpenSessionCount(), 0);
       }},
      {R"({"request": "GetStatus", "kind": "http-error", "body": "<html><p>Status: Jammed</p></html>"})",
       kScanned, "GET", "/api/session/status?SessionId=ID", CURLE_OK, 500,
       [](const HttpReply& r, sim::ScannerSimulator&) { EXPECT_EQ(r.body, "<html><p>Status: Jammed</p></html>"); }},
      {R"({"request": "GetScannerInfo", "kind": "headers", "headers": [["X-Status", "Ready"]]})",
       kScanned, "GET", "/api/scanner/status", CURLE_OK, 200,
       [](const HttpReply& r, sim::ScannerSimulator&) {
         // The "headers" kind adds a header to the scanner's own reply, whose JSON body is still
         // intact; headers can be given as pairs as well as as an object.
         EXPECT_EQ(r.Header("X-Status"), "Ready");
         EXPECT_TRUE(Json::parse(r.body)["Status"].contains("ScannerState"));
       }},
      {R"({"request": "GetMeters", "kind": "delay", "delayMs": 300})",
       kScanned, "GET", "/api/session/meters", CURLE_OK, 200,
       [](const HttpReply& r, sim::ScannerSimulator& s) {
         // A delay returns the full normal reply, at least 300 ms after the single recorded
         // GetMeters request arrived.
         EXPECT_TRUE(Json::parse(r.body).contains("Meters"));
         const auto& rec = s.RequestsFor("GetMeters");
         ASSERT_EQ(rec.size(), 1u);
         EXPECT_GE(std::chrono::steady_clock::now() - rec[0].received, std::chrono::milliseconds(300));
       }},
      {R"({"request": "GetCapabilities", "kind": "stall", "delayMs": 300})",
       kScanned, "GET", "/api/scanner/capabilities?V2", CURLE_PARTIAL_FILE, 200,
       [](const HttpReply& r, sim::ScannerSimulator& s) {
         // A stall sends a 200 header and then no body, and curl reports a partial file once the
         // 300 ms stall ends.
         EXPECT_TRUE(r.body.empty());
         EXPECT_GE(std::chrono::steady_clock::now() - s.RequestsFor("GetCapabilities")[0].received,
                   std::chrono::milliseconds(300));
       }},
      {R"({"request": "StartScan", "kind": "drop"})",
       kSession, "POST", "/api/session/StartScan?SessionId=ID", CURLE_GOT_NOTHING, 0,
       [](const HttpReply&, sim::ScannerSimulator& s) { EXPECT_EQ(s.ScannedPageTotal(), 0); }},
      {R"({"request": "GetImage", "kind": "drop-mid-body"})",
       kScanned, "GET", "/api/session/image/1?SessionId=ID", CURLE_PARTIAL_FILE, 200,
       [](const HttpReply& r, sim::ScannerSimulator& s) {
         // A mid-body drop delivers exactly the first half: for a 1000-byte image, 500 bytes and
         // then a partial-file error.
         const std::string whole = s.ImageBytes(1);
         EXPECT_EQ(r.body, whole.substr(0, whole.size() / 2));
       }},
      {R"({"request": "GetStatus", "kind": "not-json"})",
       kScanned, "GET", "/api/session/status?SessionId=ID", CURLE_OK, 200,
       [](const HttpReply& r, sim::ScannerSimulator&) { EXPECT_EQ(r.body, "<html>OK</html>"); }},
      {R"({"request": "DeleteImage", "kind": "no-content"})",
       kScanned, "DELETE", "/api/session/image/1?SessionId=ID", CURLE_OK, 204,
       [](const HttpReply& r, sim::ScannerSimulator& s) {
         // The 204 carries no body.
         EXPECT_TRUE(r.body.empty());
         EXPECT_EQ(s.StoredImageNumbers(), (std::vector<long>{1, 2, 3}));  // not carried out
       }},
      {R"({"request": "GetImage", "kind": "cut-close", "cutAt": 100})",
       kScanned, "GET", "/api/session/image/1?SessionId=ID", CURLE_OK, 200,
       [](const HttpReply& r, sim::ScannerSimulator& s) {
         // No length to fall short of: the cut looks like a whole reply to the client.
         EXPECT_FALSE(r.Header("Content-Length").has_value());
         // With no Content-Length, a cut at 100 bytes ends with CURLE_OK; only the first 100 bytes
         // of the image arrive, still typed image/jpeg.
         EXPECT_EQ(r.Header("Content-Type"), "image/jpeg");
         EXPECT_EQ(r.body, s.ImageBytes(1).substr(0, 100));
       }},
      {R"({"request": "GetImage", "kind": "cut-close"})",
       kScanned, "GET", "/api/session/image/1?SessionId=ID", CURLE_OK, 200,
       [](const HttpReply& r, sim::ScannerSimulator& s) {
         // Without cutAt, cut-close stops at half the image.
         const std::string whole = s.ImageBytes(1);
         EXPECT_EQ(r.body, whole.substr(0, whole.size() / 2));
       }},
      {R"({"request": "GetImage", "kind": "cut-close", "cutAt": -2})",
       kScanned, "GET", "/api/session/image/1?SessionId=ID", CURLE_OK, 200,
       [](const HttpReply& r, sim::ScannerSimulator& s) {
         // A negative cutAt counts from the end: -2 keeps all but the last two bytes.
         const std::string whole = s.ImageBytes(1);
         EXPECT_EQ(r.body, whole.substr(0, whole.size() - 2));
       }},
      {R"({"request": "StartScan", "kind": "other-status", "status": 202})",
       kSession, "POST", "/api/session/StartScan?SessionId=ID", CURLE_OK, 202,
       [](const HttpReply&, sim::ScannerSimulator& s) {
         // The 202 only changes the status code; the scan still stores all three images.
         EXPECT_EQ(s.StoredImageNumbers(), (std::vector<long>{1, 2, 3}));  // it scanned all the same
       }},
      {R"({"request": "GetImage", "kind": "empty-image"})",
       kScanned, "GET", "/api/session/image/1?SessionId=ID", CURLE_OK, 200,
       [](const HttpReply& r, sim::ScannerSimulator& s) {
         // An empty image is still a proper 200 reply, typed image/jpeg with Content-Length 0, and
         // the stored images are untouched.
         EXPECT_TRUE(r.body.empty());
         EXPECT_EQ(r.Header("Content-Type"), "image/jpeg");
         EXPECT_EQ(r.Header("Content-Length"), "0");
         EXPECT_EQ(s.StoredImageNumbers(), (std::vector<long>{1, 2, 3}));
       }},
      {R"({"request": "GetImage", "kind": "no-type", "body": "{\"Error\": \"busy\"}"})",
       kScanned, "GET", "/api/session/image/1?SessionId=ID", CURLE_OK, 200,
       [](const HttpReply& r, sim::ScannerSimulator&) {
         // The given body is sent with no Content-Type header at all.
         EXPECT_FALSE(r.Header("Content-Type").has_value());
         EXPECT_EQ(r.body, R"({"Error": "busy"})");
       }},
      {R"({"request": "GetImage", "kind": "not-json", "contentType": "image/jpeg", "body": "not a picture"})",
       kScanned, "GET", "/api/session/image/1?SessionId=ID", CURLE_OK, 200,
       [](const HttpReply& r, sim::ScannerSimulator&) {
         // not-json with a contentType sends the given text under that type, even on an image
         // request.
         EXPECT_EQ(r.Header("Content-Type"), "image/jpeg");
         EXPECT_EQ(r.body, "not a picture");
       }},
      {R"({"request": "GetStatus", "kind": "json", "json": {"Status": {"State": "Idle", "ErrorNum": "none"}}})",
       kScanned, "GET", "/api/session/status?SessionId=ID", CURLE_OK, 200,
       [](const HttpReply& r, sim::ScannerSimulator&) {
         // The json kind replaces the whole body with the given JSON.
         EXPECT_EQ(Json::parse(r.body), Json::parse(R"({"Status": {"State": "Idle", "ErrorNum": "none"}})"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // Each case gets a fresh 3-page scenario with its own fault spliced into "faults", so faults
    // from earlier cases cannot carry over.
    const std::string scenario = std::string(R"({"pages": 3, "intervalMs": 0, "faults": [)") + c.fault + "]}";
    StartWith(scenario.c_str());
    // For kNothing the id is empty, which is fine because that case's path has no ID.
    const std::string id = c.setup == kScanned ? StartScanned() : c.setup == kSession ? BeginSession() : "";
    const HttpReply r = Http(c.method, Url(Replace(c.path, "ID", id)));
    // curl_easy_strerror adds a readable message to a failure.
    EXPECT_EQ(r.code, c.code) << curl_easy_strerror(r.code);
    EXPECT_EQ(r.status, c.status);
    c.check(r, *sim_);
    // Whatever the fault did, a later ordinary request is still answered.
    EXPECT_EQ(Get("/api/scanner/status").status, 200);  // and it keeps serving
  }
}

// The call numbers pick which matching calls fail; the comments on the checks below trace each
// case.
TEST_F(Faults, CallNumbersChooseWhichCallsFail) {
  StartWith(R"({"pages": 3, "intervalMs": 0, "faults": [
      {"request": "GetMeters", "call": 2, "times": 2, "kind": "http-error", "status": 502},
      {"request": "GetImage", "imageNumber": 2, "call": 1, "kind": "http-error", "status": 503},
      {"request": "GetScannerInfo", "call": 0, "kind": "http-error", "status": 500}]})");
  std::vector<long> meters;
  for (int i = 0; i < 5; ++i) meters.push_back(Get("/api/session/meters").status);
  // With call 2 and times 2, the second and third GetMeters calls fail and the rest succeed.
  EXPECT_EQ(meters, (std::vector<long>{200, 502, 502, 200, 200}));

  const std::string id = StartScanned();
  const std::string sid = "?SessionId=" + id;
  // Fetching image 1 does not count toward the call numbers for image 2.
  EXPECT_EQ(Get("/api/session/image/1" + sid).status, 200);
  // Only the first fetch of image 2 fails; a repeated fetch gets the image.
  EXPECT_EQ(Get("/api/session/image/2" + sid).status, 503);
  EXPECT_EQ(Get("/api/session/image/2" + sid).status, 200);
  EXPECT_EQ(Get("/api/session/image/3" + sid).status, 200);

  // With call 0, each of these three calls fails.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Get("/api/scanner/status").status, 500);
}

TEST_F(Faults, ScanTurnsToErrorAfterSomePages) {
  // errorAfterPages stops the 5-page scan in Error with ErrorNum 3 once two pages are scanned.
  StartWith(R"({"pages": 5, "intervalMs": 10, "errorAfterPages": {"pages": 2, "errorNum": 3}})");
  const std::string id = StartScanned();
  const Json status = WaitForState(id, "Error");
  EXPECT_EQ(status["State"], "Error");
  EXPECT_EQ(status["ErrorNum"], 3);
  EXPECT_EQ(status["NumImagesScanned"], 2);
  // The error also shows in the scanner-wide status.
  EXPECT_EQ(JsonOf(Get("/api/scanner/status"))["Status"]["ScannerState"], "Error");
  EXPECT_EQ(Get("/api/session/image/2?SessionId=" + id).status, 200);
  // Page 2 was stored, and page 3 was never scanned, so it is 404.
  EXPECT_EQ(Get("/api/session/image/3?SessionId=" + id).status, 404);
  // The next scan clears the error.
  ASSERT_EQ(Post("/api/session/StartScan?SessionId=" + id).status, 200);
  // Status is read right after the restart, and ErrorNum is already 0.
  EXPECT_EQ(Status(id)["ErrorNum"], 0);
}

TEST_F(Faults, StartThatLeavesTheScannerInSession) {
  // StartScan still answers 200 here, yet the scanner stays "In Session" and scans nothing.
  StartWith(R"({"pages": 3, "intervalMs": 0, "startLeavesInSession": true})");
  const std::string id = StartScanned();
  const Json status = Status(id);
  EXPECT_EQ(status["State"], "In Session");
  EXPECT_EQ(status["NumImagesScanned"], 0);
}

TEST_F(Faults, ImagesAndDeletesThatFail) {
  // imageFailures maps an image number to how many fetches fail; deleteFailures lists images whose
  // deletes fail.
  StartWith(R"({"pages": 3, "intervalMs": 0, "imageFailures": {"2": 2}, "deleteFailures": [3]})");
  const std::string sid = "?SessionId=" + StartScanned();
  std::vector<long> fetches;
  for (int i = 0; i < 3; ++i) fetches.push_back(Get("/api/session/image/2" + sid).status);
  // Image 2 fails its first two fetches and is served on the third.
  EXPECT_EQ(fetches, (std::vector<long>{500, 500, 200}));
  EXPECT_EQ(Delete("/api/session/image/3" + sid).status, 500);
  // Both delete attempts on image 3 fail, so it stays stored.
  EXPECT_EQ(Delete("/api/session/image/3" + sid).status, 500);
  EXPECT_EQ(Delete("/api/session/image/1" + sid).status, 200);
  // Only image 1 was removed.
  EXPECT_EQ(sim_->StoredImageNumbers(), (std::vector<long>{2, 3}));
}

}  // namespace
}  // namespace simtest

namespace simtest {
namespace {

// A firmware that writes one status member in another form: the reply is the scanner's own
// (the request takes effect), only that member differs.
TEST_F(Faults, StatusMembersInAnotherForm) {
  // Each case gives a fault that rewrites NumImagesScanned in the first GetStatus reply, and how
  // the member should arrive.
  const struct {
    const char* fault;
    Json expected;  // NumImagesScanned as sent; null also for "missing", told apart below
    bool present;
  } cases[] = {
      {R"({"request": "GetStatus", "call": 1, "kind": "status-member", "form": "text"})", "3", true},
      {R"({"request": "GetStatus", "call": 1, "kind": "status-member", "form": "float"})", 3.0, true},
      {R"({"request": "GetStatus", "call": 1, "kind": "status-member", "form": "null"})", nullptr, true},
      {R"({"request": "GetStatus", "call": 1, "kind": "status-member", "form": "missing"})", nullptr, false},
      {R"({"request": "GetStatus", "call": 1, "kind": "status-member", "form": "value", "json": 4294967295})", 4294967295LL, true},
      {R"({"request": "GetStatus", "call": 1, "kind": "status-member", "form": "offset", "offset": -2})", 1, true},
  };
  // The scan is 3 pages, so an unchanged member would read 3: text gives "3", float 3.0, null
  // null, missing drops it, value sends 4294967295 and offset -2 sends 3 - 2 = 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    StartWith((std::string(R"({"pages": 3, "intervalMs": 0, "faults": [)") + c.fault + "]}").c_str());
    const std::string id = StartScanned();
    const Json bent = JsonOf(Get("/api/session/status?SessionId=" + id))["Status"];
    // Only the missing form removes the member; null leaves it present with a null value.
    EXPECT_EQ(bent.contains("NumImagesScanned"), c.present);
    if (c.present) {
      EXPECT_EQ(bent["NumImagesScanned"], c.expected);
    }
    // The other members keep the scanner's own values.
    EXPECT_EQ(bent["State"], "Done Scanning");
    EXPECT_EQ(bent["NumImagesStored"], 3);
    EXPECT_EQ(Status(id)["NumImagesScanned"], 3);  // the next call is the scanner's own again
  }
  // "member" points the rewrite at another member: NumImagesStored turns into text, and
  // NumImagesScanned stays a number.
  StartWith(R"({"pages": 3, "intervalMs": 0, "faults": [
      {"request": "GetStatus", "kind": "status-member", "member": "NumImagesStored", "form": "text"}]})");
  const Json stored = JsonOf(Get("/api/session/status?SessionId=" + StartScanned()))["Status"];
  EXPECT_EQ(stored["NumImagesStored"], "3");
  EXPECT_EQ(stored["NumImagesScanned"], 3);
}

// A scanner that does not take a stop in: StopScan is answered 200 with the status, and the
// scan runs on to its last page.
TEST_F(Faults, StopScanIgnored) {
  // Four pages at 40 ms apart leave time for StopScan to arrive while the scan is still running.
  StartWith(R"({"pages": 4, "intervalMs": 40, "ignoreStopScan": true})");
  const std::string id = StartScanned();
  const HttpReply stop = Post("/api/session/StopScan?SessionId=" + id);
  EXPECT_EQ(stop.status, 200);
  // The StopScan reply carries the status, which still reads "Scanning".
  EXPECT_EQ(JsonOf(stop)["Status"]["State"], "Scanning");
  const Json done = WaitForState(id, "Done Scanning");
  // The scan ignores the stop and finishes all four pages.
  EXPECT_EQ(done["NumImagesScanned"], 4);
}

}  // namespace
}  // namespace simtest
