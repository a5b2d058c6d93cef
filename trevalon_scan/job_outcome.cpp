/*
 * Turns what a job left behind into one exit code and a list of messages: its request records,
 * pop-ups, page counts, session state, time-out and signal. JudgeJob checks, in order, the start,
 * each pop-up, pages not on disk, a session still open, then the time-out and signal. Every
 * finding passes through WorseExit, so the lowest nonzero code wins whatever order the findings
 * come in. NotSavedReason explains one page from the newest image request for its number.
 */
#include "trevalon_scan/job_outcome.h"


#include <algorithm>
#include <optional>

#include "trevalon_scan/exit_codes.h"
#include "trevalon_scan/terminal_text.h"

namespace trevalon_scan {
namespace {

// Only 2xx counts as success; a status of 0 is read below as no answer at all.
bool IsSuccess(long status) { return status >= 200 && status <= 299; }

// Walks from the newest record back, so a retried request is judged by its last try; imageNumber 0
// matches the records not tied to a page.
std::optional<RequestRecord> Last(const std::vector<RequestRecord>& requests, const std::string& request,
                                  bool failedOnly, long long imageNumber = 0) {
  for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
    if (it->request == request && it->imageNumber == imageNumber && (!failedOnly || !IsSuccess(it->status))) {
      return *it;
    }
  }
  return std::nullopt;
}

bool AnySucceeded(const std::vector<RequestRecord>& requests, const std::string& request) {
  for (const RequestRecord& r : requests) {
    if (r.request == request && IsSuccess(r.status)) return true;
  }
  return false;
}

// The job went on past its start: StartScan was answered, or its status showed the scan under way.
bool ScanStarted(const std::vector<RequestRecord>& requests) {
  for (const RequestRecord& r : requests) {
    // usable rather than a 2xx status decides, so a 200 whose reply could not be read does not
    // count as started.
    if (r.request == "StartScan" && r.usable) return true;
  }
  return false;
}

// A pop-up's message without what the engine adds about pages not saved (told with the counts).
std::string FirstParagraph(const std::string& message) { return message.substr(0, message.find("\n\n")); }

void Add(JobOutcome& outcome, int exitCode, const std::string& message) {
  outcome.exitCode = WorseExit(outcome.exitCode, exitCode);
  outcome.errors.push_back(message);
}

// A failed request of the job's start: no answer, or the scanner's refusal with its text.
void AddStartFailure(JobOutcome& outcome, const RequestRecord& request, const std::string& what,
                     const std::string& statusText) {
  // Status 0: the request got no HTTP answer.
  if (request.status == 0) {
    Add(outcome, EXIT_NO_ANSWER, "no answer from the scanner to " + what);
    return;
  }
  std::string message = "the scanner refused " + what + " (HTTP " + std::to_string(request.status) + ")";
  if (!statusText.empty()) message += ": " + TerminalText(statusText);
  Add(outcome, EXIT_SCANNER_ERROR, message);
}

}  // namespace

JobOutcome JudgeJob(const JobFacts& facts) {
  JobOutcome outcome;
  const auto& requests = facts.requests;
  const bool sessionOpened = AnySucceeded(requests, "BeginSession");
  // "none" when no BeginSession succeeded, "open" when the session is still held, else "ended".
  outcome.session = !sessionOpened ? "none" : (facts.sessionHeld ? "open" : "ended");

  // The start: session, configuration, scan; the first that failed ends the job.
  if (!ScanStarted(requests)) {
    const struct {
      const char* request;
      const char* what;
    } steps[] = {{"BeginSession", "the session request (BeginSession)"},
                 {"SetConfiguration", "the scan configuration (SetConfiguration)"},
                 {"StartScan", "the start of the scan (StartScan)"}};
    // Only the first step, in order, with a failed try is reported. For example, BeginSession
    // succeeds and SetConfiguration fails with HTTP 409: the message is "the scanner refused the
    // scan configuration (SetConfiguration) (HTTP 409)" with code 4.
    bool reported = false;
    for (const auto& step : steps) {
      if (auto failed = Last(requests, step.request, true); failed && !reported) {
        AddStartFailure(outcome, *failed, step.what, facts.lastStatusText);
        reported = true;
      }
    }
    // The scan never started, yet none of the three requests has a failed try on record.
    if (!reported) Add(outcome, EXIT_SCANNER_ERROR, "the scan did not start");
  }

  for (const PopupError& popup : facts.popups) {
    const std::string m = FirstParagraph(popup.message);
    if (popup.title == "Unable to start scan") continue;  // told above, with the request that failed
    if (popup.title == "Scanner encountered an error") {
      Add(outcome, EXIT_SCANNER_ERROR, "the scanner stopped with an error: " + TerminalText(m));
    } else if (m == "Scanner returned an unknown GetStatus response") {
      // The last failed GetStatus tells no answer (status 0) apart from a refusal; with no failed
      // one, the message carries no HTTP code.
      const auto failed = Last(requests, "GetStatus", true);
      if (failed && failed->status == 0) {
        Add(outcome, EXIT_NO_ANSWER, "no answer from the scanner to a status request during the scan");
      } else {
        Add(outcome, EXIT_SCANNER_ERROR,
            "the scanner's reply to a status request could not be used" +
                (failed ? " (HTTP " + std::to_string(failed->status) + ")" : std::string()));
      }
    } else if (m == "Scanner returned an unknown scanner state") {
      const auto status = Last(requests, "GetStatus", false);
      // A 2xx reply that was not usable means its body could not be read, as opposed to a readable
      // but unknown state.
      if (status && IsSuccess(status->status) && !status->usable) {
        Add(outcome, EXIT_SCANNER_ERROR, "the scanner's status could not be read (a member missing or of the wrong type)");
      } else {
        Add(outcome, EXIT_SCANNER_ERROR, "the scanner reported a state this program does not know");
      }
    } else if (m == "Unable to delete image from scanner") {
      Add(outcome, EXIT_SCANNER_ERROR, "the scanner did not delete every saved page (they are still on it)");
    } else if (m == "Unable to save image metadata to disk") {
      Add(outcome, EXIT_PAGES_NOT_SAVED, "the metadata of a page could not be saved");
    } else if (m.rfind("The scanner did not stop scanning.", 0) == 0) {
      Add(outcome, EXIT_SCANNER_ERROR, "the scanner did not stop scanning when asked");
    } else if (m == "Unable to get image from scanner" || m == "Unable to save image to disk" ||
               m.find(" not saved; ") != std::string::npos) {
      // Told below with the count of pages that are not on disk.
    } else {
      Add(outcome, EXIT_SCANNER_ERROR, TerminalText(popup.title + ": " + m));
    }
  }

  if (facts.leftOnScanner) {
    // Not lost: the session and its note stay for `trevalon-scan recover`; the caller tells how.
    const long long missing = std::max<long long>(0, facts.scanned - facts.saved);
    Add(outcome, EXIT_PAGES_ON_SCANNER,
        std::to_string(missing) + " of " + std::to_string(facts.scanned) +
            " pages scanned could not be written to disk; they are still on the scanner");
  } else if (facts.scanned > facts.saved) {
    const long long missing = facts.scanned - facts.saved;
    std::string message = std::to_string(missing) + " of " + std::to_string(facts.scanned) +
                          " pages scanned were not saved";
    if (facts.endedAtOnce) message += " (the session was ended at once; the scanner discards them)";
    Add(outcome, EXIT_PAGES_NOT_SAVED, message);
  }

  // The session is still held, but not to keep pages for recover, so ending it failed; no failed
  // EndSession record also gives code 4.
  if (outcome.session == "open" && !facts.leftOnScanner) {
    const auto failed = Last(requests, "EndSession", true);
    if (failed && failed->status == 0) {
      Add(outcome, EXIT_NO_ANSWER, "no answer from the scanner to the end of the session; it may still be open");
    } else {
      Add(outcome, EXIT_SCANNER_ERROR, "the session could not be ended; it is still open on the scanner");
    }
  }

  // 124 and 128+N win only over 0. An earlier 5 stays 5, and with both a time-out and signal 2
  // (130), 124 wins as the lower.
  if (facts.timedOut) outcome.exitCode = WorseExit(outcome.exitCode, EXIT_TIMED_OUT);
  if (facts.stopSignal != 0) outcome.exitCode = WorseExit(outcome.exitCode, EXIT_SIGNAL_BASE + facts.stopSignal);
  return outcome;
}

// The checks run in order: no image request, no answer, refused, reply not the page, and otherwise
// the page arrived but could not be written.
std::string NotSavedReason(const std::vector<RequestRecord>& requests, long long number, bool endedAtOnce) {
  const auto fetch = Last(requests, "GetImage", false, number);
  if (!fetch) {
    return endedAtOnce ? "not fetched: the session was ended at once" : "not fetched before the job ended";
  }
  if (fetch->status == 0) return "no answer from the scanner to its image request";
  if (!IsSuccess(fetch->status)) {
    return "the scanner refused its image request (HTTP " + std::to_string(fetch->status) + ")";
  }
  if (!fetch->usable) return "the scanner's reply to its image request was not the page";
  return "its image arrived but could not be saved to disk";
}

}  // namespace trevalon_scan
