// Requests a device would refuse get a web device's status and a small HTML page, and
// the simulator goes on serving.
#include <gtest/gtest.h>

#include "tests/simulator/sim_fixture.h"

namespace simtest {
namespace {

// Uses the SimTest fixture unchanged; the helpers come from it.
class BadInput : public SimTest {};

TEST_F(BadInput, RefusedWithFittingStatusAndHtml) {
  StartSim();
  // This session is ended at once, so its identifier can test requests made on an ended session.
  const std::string ended = BeginSession();
  ASSERT_EQ(Delete("/api/session?SessionId=" + ended).status, 200);
  const std::string id = BeginSession();
  ASSERT_EQ(Post("/api/session/StartScan?SessionId=" + id).status, 200);
  // The scan runs to "Done Scanning" and image 1 is then deleted, so later requests for image 1
  // meet a gone page.
  ASSERT_EQ(WaitForState(id, "Done Scanning")["State"], "Done Scanning");
  ASSERT_EQ(Delete("/api/session/image/1?SessionId=" + id).status, 200);

  struct Case {
    std::string method, path;
    long status;
  };
  // Expected statuses: 404 for an unknown path, session or page; 405 for a wrong method; 400 for a
  // missing, empty or malformed identifier or page number; 410 for an ended session or a deleted
  // page.
  const Case cases[] = {
      {"GET", "/api/scanner/nothing", 404},
      {"GET", "/index.html", 404},
      {"GET", "/api/session/StartScan?SessionId=" + id, 405},
      {"POST", "/api/scanner/status", 405},
      {"PATCH", "/api/session?SessionId=" + id, 405},
      {"GET", "/api/session/status", 400},
      {"GET", "/api/session/status?SessionId", 400},
      {"GET", "/api/session/status?SessionId=", 400},
      {"GET", "/api/session/status?SessionId=NOSUCHSESSION", 404},
      {"GET", "/api/session/status?SessionId=" + ended, 410},
      {"POST", "/api/session/StartScan?SessionId=" + ended, 410},
      {"GET", "/api/session/image/0?SessionId=" + id, 404},
      {"GET", "/api/session/image/4?SessionId=" + id, 404},
      {"GET", "/api/session/image/1?SessionId=" + id, 410},
      {"GET", "/api/session/metadata/1?SessionId=" + id, 410},
      {"DELETE", "/api/session/image/1?SessionId=" + id, 410},
      {"GET", "/api/session/image/x1?SessionId=" + id, 400},
      {"GET", "/api/session/image/?SessionId=" + id, 400},
      {"GET", "/api/session/image/99999999999999999999?SessionId=" + id, 400},
      {"DELETE", "/api/session?SessionId=NOSUCHSESSION", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    const HttpReply r = Http(c.method, Url(c.path));
    // Each transfer itself succeeds; the refusal shows only in the HTTP status.
    EXPECT_EQ(r.code, CURLE_OK);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.Header("Content-Type"), "text/html");
    EXPECT_EQ(r.body.rfind("<html>", 0), 0u) << r.body;
    if (c.status == 405) {
      // Every 405 must also name the allowed methods in an Allow header.
      EXPECT_TRUE(r.Header("Allow").has_value());
    }
    // No refused request may change the state of the finished session.
    EXPECT_EQ(Status(id)["State"], "Done Scanning");
  }
  // Image 2 is still served after all the refusals.
  EXPECT_EQ(Get("/api/session/image/2?SessionId=" + id).status, 200);
}

}  // namespace
}  // namespace simtest
