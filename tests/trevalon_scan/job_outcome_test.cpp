#include <gtest/gtest.h>

#include <signal.h>

#include "trevalon_scan/exit_codes.h"
#include "trevalon_scan/job_outcome.h"

namespace trevalon_scan {
namespace {

const std::string kBase = "http://127.0.0.7/";

RequestRecord Request(const std::string& method, const std::string& path, long status) {
  return {method, kBase + path + (path == "api/session" && method == "POST" ? "" : "?SessionId=AB12"), status};
}

// The requests of a job that started: session, configuration, scan, a status, the end.
std::vector<RequestRecord> StartedJob(long endStatus = 200) {
  return {Request("POST", "api/session", 200), Request("PUT", "api/session", 200),
          Request("POST", "api/session/StartScan", 200), Request("GET", "api/session/status", 200),
          Request("DELETE", "api/session", endStatus)};
}

TEST(JobOutcome, EachCauseHasItsExitCodeAndMessage) {
  const struct {
    std::string label;
    JobFacts facts;
    int exitCode;
    std::string message;  // a part of the first error ("" : no error)
    std::string session;
  } cases[] = {
      {"all saved", {StartedJob(), {}, "", 3, 3, false, 0, false}, EXIT_ALL_SAVED, "", "ended"},
      {"no answer to BeginSession",
       {{Request("POST", "api/session", 0)}, {{"Unable to start scan", "Scanner may be offline"}}, "", 0, 0, false, 0, false},
       EXIT_NO_ANSWER, "no answer from the scanner to the session request", "none"},
      {"StartScan refused",
       {{Request("POST", "api/session", 200), Request("PUT", "api/session", 200),
         Request("POST", "api/session/StartScan", 409), Request("DELETE", "api/session", 200)},
        {}, "409 Conflict Status: scanner busy", 0, 0, false, 0, false},
       EXIT_SCANNER_ERROR, "refused the start of the scan (StartScan) (HTTP 409): 409 Conflict Status: scanner busy",
       "ended"},
      {"configuration refused",
       {{Request("POST", "api/session", 200), Request("PUT", "api/session", 400), Request("DELETE", "api/session", 200)},
        {}, "DPI: 250 is not allowed", 0, 0, false, 0, false},
       EXIT_SCANNER_ERROR, "refused the scan configuration", "ended"},
      {"paper jam", {StartedJob(), {{"Scanner encountered an error", "Paper jam"}}, "", 2, 2, false, 0, false},
       EXIT_SCANNER_ERROR, "the scanner stopped with an error: Paper jam", "ended"},
      {"status unanswered",
       {[] {
          auto r = StartedJob();
          r.insert(r.begin() + 3, Request("GET", "api/session/status", 0));
          return r;
        }(),
        {{"Unable to complete scan", "Scanner returned an unknown GetStatus response"}}, "", 1, 1, false, 0, false},
       EXIT_NO_ANSWER, "no answer from the scanner to a status request", "ended"},
      {"status refused",
       {[] {
          auto r = StartedJob();
          r.insert(r.begin() + 3, Request("GET", "api/session/status", 503));
          return r;
        }(),
        {{"Unable to complete scan", "Scanner returned an unknown GetStatus response"}}, "", 1, 1, false, 0, false},
       EXIT_SCANNER_ERROR, "(HTTP 503)", "ended"},
      {"page not fetched", {StartedJob(), {{"Unable to complete scan", "Unable to get image from scanner"}}, "", 4, 3, false, 0, false},
       EXIT_PAGES_NOT_SAVED, "1 of 4 pages scanned were not saved", "ended"},
      {"delete failed", {StartedJob(), {{"Unable to complete scan", "Unable to delete image from scanner"}}, "", 2, 2, false, 0, false},
       EXIT_SCANNER_ERROR, "did not delete every saved page", "ended"},
      {"session left open, no answer", {StartedJob(0), {}, "", 2, 2, true, 0, false}, EXIT_NO_ANSWER,
       "no answer from the scanner to the end of the session", "open"},
      {"session left open, refused", {StartedJob(500), {}, "", 2, 2, true, 0, false}, EXIT_SCANNER_ERROR,
       "the session could not be ended", "open"},
      {"stopped by Ctrl+C, all saved", {StartedJob(), {}, "", 5, 5, false, SIGINT, false}, EXIT_SIGNAL_BASE + SIGINT, "",
       "ended"},
      {"stopped by SIGTERM, all saved", {StartedJob(), {}, "", 5, 5, false, SIGTERM, false}, EXIT_SIGNAL_BASE + SIGTERM,
       "", "ended"},
      {"stopped by the time limit, all saved", {StartedJob(), {}, "", 5, 5, false, 0, false, true}, EXIT_TIMED_OUT,
       "", "ended"},
      {"stopped by the time limit, pages lost",
       {StartedJob(), {{"Unable to complete scan", "Unable to get image from scanner"}}, "", 5, 4, false, 0, false, true},
       EXIT_PAGES_NOT_SAVED, "1 of 5 pages scanned were not saved", "ended"},
      {"ended at once", {StartedJob(), {}, "", 9, 6, false, SIGINT, true}, EXIT_PAGES_NOT_SAVED,
       "3 of 9 pages scanned were not saved (the session was ended at once", "ended"},
      // The cause before its consequence: no answer to the status, pages lost with it.
      {"no answer and pages lost",
       {[] {
          auto r = StartedJob();
          r.insert(r.begin() + 3, Request("GET", "api/session/status", 0));
          return r;
        }(),
        {{"Unable to complete scan", "Scanner returned an unknown GetStatus response"}}, "", 4, 2, false, 0, false},
       EXIT_NO_ANSWER, "no answer", "ended"},
  };
  for (const auto& c : cases) {
    const JobOutcome outcome = JudgeJob(c.facts);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.label;
    EXPECT_EQ(outcome.session, c.session) << c.label;
    if (c.message.empty()) {
      EXPECT_TRUE(outcome.errors.empty()) << c.label << ": " << (outcome.errors.empty() ? "" : outcome.errors[0]);
    } else {
      ASSERT_FALSE(outcome.errors.empty()) << c.label;
      EXPECT_NE(outcome.errors[0].find(c.message), std::string::npos) << c.label << ": " << outcome.errors[0];
    }
  }
}

TEST(JobOutcome, APageNotSavedSaysWhyFromItsImageRequest) {
  std::vector<RequestRecord> requests = StartedJob();
  requests.push_back(Request("GET", "api/session/image/1", 0));
  requests.push_back(Request("GET", "api/session/image/2", 500));
  requests.push_back(Request("GET", "api/session/image/3", 200));
  requests.push_back(Request("GET", "api/session/image/4", 0));
  requests.push_back(Request("GET", "api/session/image/4", 503));  // the last try tells
  const struct {
    long long number;
    bool endedAtOnce;
    std::string reason;
  } cases[] = {
      {1, false, "no answer from the scanner to its image request"},
      {2, false, "the scanner refused its image request (HTTP 500)"},
      {3, false, "its image arrived but could not be saved to disk"},
      {4, false, "the scanner refused its image request (HTTP 503)"},
      {5, false, "not fetched before the job ended"},
      {5, true, "not fetched: the session was ended at once"},
      {11, false, "not fetched before the job ended"},  // not taken for page 1
  };
  for (const auto& c : cases) EXPECT_EQ(NotSavedReason(requests, c.number, c.endedAtOnce), c.reason) << c.number;
}

TEST(JobOutcome, RequestPathDropsAddressAndQuery) {
  EXPECT_EQ(RequestPath("http://127.0.0.7:8080/api/session/image/3?SessionId=AB"), "api/session/image/3");
  EXPECT_EQ(RequestPath("http://host/api/session"), "api/session");
  EXPECT_EQ(RequestPath("http://host"), "");
}

}  // namespace
}  // namespace trevalon_scan
