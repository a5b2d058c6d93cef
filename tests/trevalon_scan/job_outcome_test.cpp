/*
 * Checks JudgeJob and NotSavedReason with no scanner and no process involved. Each case
 * hand-builds the request records the engine would log, the pop-ups it showed and the page counts,
 * and expects an exit code, a session word and a fragment of the first error. Request, StartedJob
 * and JobLeftOpen build the request lists: a normal run, and a run stopped with its session kept
 * open. The second test puts several image requests in one list and asks, page by page, which
 * record explains a page that was not saved.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include "trevalon_scan/exit_codes.h"
#include "trevalon_scan/job_outcome.h"

namespace trevalon_scan {
namespace {

// A request record as the engine reports it; a 2xx is usable unless said otherwise.
RequestRecord Request(const std::string& request, long status, long long imageNumber = 0, bool usable = true) {
  // A record is usable only when the caller allows it and the status is 200..299.
  // Request("GetStatus", 0) and Request("GetStatus", 503) are both unusable, and
  // Request("GetStatus", 200, 0, false) is a 2xx marked unusable. Status 0 is what the cases use
  // for a request that got no answer. Because of this rule, the accepted but unanswered StartScan
  // below has to be written as a RequestRecord directly.
  return {request, imageNumber, 1, status, usable && status >= 200 && status <= 299};
}

// The requests of a job that started: session, configuration, scan, a status, the end.
std::vector<RequestRecord> StartedJob(long endStatus = 200) {
  // The EndSession status is the one knob: 0 gives a session with no answer to its end, 500 a
  // refused end, and both cases expect the session word "open".
  return {Request("BeginSession", 200), Request("SetConfiguration", 200), Request("StartScan", 200),
          Request("GetStatus", 200), Request("EndSession", endStatus)};
}

// A job that met a disk fault and left its session open: stopped, no EndSession.
std::vector<RequestRecord> JobLeftOpen() {
  // No EndSession record here. Paired with the session-left-open and disk-fault flags, the
  // expected session word is "open" without any error about ending it.
  return {Request("BeginSession", 200), Request("SetConfiguration", 200), Request("StartScan", 200),
          Request("GetStatus", 200), Request("StopScan", 200), Request("GetStatus", 200)};
}

// Each JobFacts is filled by position: requests, pop-ups as title and text pairs, a text the
// refused StartScan case expects quoted in its error, pages scanned, pages saved, session left
// open, stop signal, ended at once. Where needed, a tenth flag marks the time limit and a twelfth
// a disk fault. For example, 4 scanned and 3 saved reads "1 of 4".
TEST(JobOutcome, EachCauseHasItsExitCodeAndMessage) {
  const struct {
    std::string label;
    JobFacts facts;
    int exitCode;
    std::string message;  // a part of the first error ("" : no error)
    // The expected session word: "ended", "open", or "none" when BeginSession never got an answer.
    std::string session;
  } cases[] = {
      {"all saved", {StartedJob(), {}, "", 3, 3, false, 0, false}, EXIT_ALL_SAVED, "", "ended"},
      {"no answer to BeginSession",
       {{Request("BeginSession", 0)}, {{"Unable to start scan", "Scanner may be offline"}}, "", 0, 0, false, 0, false},
       EXIT_NO_ANSWER, "no answer from the scanner to the session request", "none"},
      {"StartScan refused",
       {{Request("BeginSession", 200), Request("SetConfiguration", 200),
         Request("StartScan", 409), Request("EndSession", 200)},
        {}, "409 Conflict Status: scanner busy", 0, 0, false, 0, false},
       EXIT_SCANNER_ERROR, "refused the start of the scan (StartScan) (HTTP 409): 409 Conflict Status: scanner busy",
       "ended"},
      {"configuration refused",
       {{Request("BeginSession", 200), Request("SetConfiguration", 400), Request("EndSession", 200)},
        {}, "DPI: 250 is not allowed", 0, 0, false, 0, false},
       EXIT_SCANNER_ERROR, "refused the scan configuration", "ended"},
      {"paper jam", {StartedJob(), {{"Scanner encountered an error", "Paper jam"}}, "", 2, 2, false, 0, false},
       EXIT_SCANNER_ERROR, "the scanner stopped with an error: Paper jam", "ended"},
      {"status unanswered",
       {[] {
          // Inserting at index 3 puts the failed GetStatus after StartScan and before the answered
          // one, so the job still reaches a 200 EndSession and the session is "ended".
          auto r = StartedJob();
          r.insert(r.begin() + 3, Request("GetStatus", 0));
          return r;
        }(),
        {{"Unable to complete scan", "Scanner returned an unknown GetStatus response"}}, "", 1, 1, false, 0, false},
       EXIT_NO_ANSWER, "no answer from the scanner to a status request", "ended"},
      {"status refused",
       {[] {
          auto r = StartedJob();
          r.insert(r.begin() + 3, Request("GetStatus", 503));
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
      // A StartScan that got no answer while the scanner did start: the job went on.
      {"start unanswered, scanner scanning",
       {{Request("BeginSession", 200), Request("SetConfiguration", 200), RequestRecord{"StartScan", 0, 1, 0, true},
         Request("GetStatus", 200), Request("EndSession", 200)},
        {}, "", 3, 3, false, 0, false},
       EXIT_ALL_SAVED, "", "ended"},
      {"status unreadable",
       {[] {
          // The insert puts the unusable 200 at index 3 and moves the original GetStatus to index
          // 4, which the erase removes. The only status record left is the unreadable one,
          // followed by EndSession.
          auto r = StartedJob();
          r.insert(r.begin() + 3, Request("GetStatus", 200, 0, false));
          r.erase(r.begin() + 4);
          return r;
        }(),
        {{"Unable to complete scan", "Scanner returned an unknown scanner state"}}, "", 0, 0, false, 0, false},
       EXIT_SCANNER_ERROR, "the scanner's status could not be read", "ended"},
      {"scanner did not stop",
       {StartedJob(),
        {{"Unable to complete scan", "The scanner did not stop scanning. 4 scanned pages were not saved; they are "
                                     "still on the scanner, which discards them when the session ends."}},
        "", 9, 5, false, SIGINT, false},
       EXIT_SCANNER_ERROR, "the scanner did not stop scanning when asked", "ended"},
      {"pages told with a pop-up's second paragraph",
       {StartedJob(), {{"Unable to complete scan", "Unable to get image from scanner\n\n1 scanned page was not saved"}},
        "", 2, 1, false, 0, false},
       EXIT_PAGES_NOT_SAVED, "1 of 2 pages scanned were not saved", "ended"},
      // The cause before its consequence: no answer to the status, pages lost with it.
      {"no answer and pages lost",
       {[] {
          auto r = StartedJob();
          r.insert(r.begin() + 3, Request("GetStatus", 0));
          return r;
        }(),
        {{"Unable to complete scan", "Scanner returned an unknown GetStatus response"}}, "", 4, 2, false, 0, false},
       EXIT_NO_ANSWER, "no answer", "ended"},
      // A disk fault keeps the pages on the scanner in a session left open on purpose: not lost
      // (7, not 5), and the open session is no failure to end it.
      {"disk fault, session left open", {JobLeftOpen(), {}, "", 5, 2, true, 0, false, false, true},
       EXIT_PAGES_ON_SCANNER, "3 of 5 pages scanned could not be written to disk", "open"},
      {"disk fault and Ctrl+C", {JobLeftOpen(), {}, "", 5, 2, true, SIGINT, false, false, true},
       EXIT_PAGES_ON_SCANNER, "could not be written to disk", "open"},
      {"disk fault after a scanner error",
       {JobLeftOpen(), {{"Scanner encountered an error", "Paper jam"}}, "", 5, 2, true, 0, false, false, true},
       EXIT_SCANNER_ERROR, "Paper jam", "open"},
  };
  // A single JudgeJob call per case; the label goes on every failure message so a failing row can
  // be told apart.
  for (const auto& c : cases) {
    const JobOutcome outcome = JudgeJob(c.facts);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.label;
    EXPECT_EQ(outcome.session, c.session) << c.label;
    // An empty expected message means no error at all. The first error is printed if one appears
    // anyway.
    if (c.message.empty()) {
      EXPECT_TRUE(outcome.errors.empty()) << c.label << ": " << (outcome.errors.empty() ? "" : outcome.errors[0]);
    } else {
      // ASSERT leaves the whole test on the first case with no errors, so the rows after it go
      // unchecked until it passes. Otherwise only a substring must match, which lets a row name
      // just "(HTTP 503)".
      ASSERT_FALSE(outcome.errors.empty()) << c.label;
      EXPECT_NE(outcome.errors[0].find(c.message), std::string::npos) << c.label << ": " << outcome.errors[0];
    }
  }
}

// One list serves every page number. A page with several GetImage records is judged by its last
// one, and a page with no record is judged by whether the session was ended at once.
TEST(JobOutcome, APageNotSavedSaysWhyFromItsImageRequest) {
  std::vector<RequestRecord> requests = StartedJob();
  requests.push_back(Request("GetImage", 0, 1));
  requests.push_back(Request("GetImage", 500, 2));
  requests.push_back(Request("GetImage", 200, 3));
  requests.push_back(Request("GetImage", 0, 4));
  requests.push_back(Request("GetImage", 503, 4));  // the last record tells
  // An answered 200 that is marked unusable: the reason must differ from page 3, whose 200 was
  // usable but whose file was not written.
  requests.push_back(Request("GetImage", 200, 6, false));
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
      {6, false, "the scanner's reply to its image request was not the page"},
      {5, true, "not fetched: the session was ended at once"},
      {11, false, "not fetched before the job ended"},  // not taken for page 1
  };
  // The page number goes into the failure message, as page 5 appears twice with different
  // endedAtOnce values.
  for (const auto& c : cases) EXPECT_EQ(NotSavedReason(requests, c.number, c.endedAtOnce), c.reason) << c.number;
}

}  // namespace
}  // namespace trevalon_scan
