// Onetap against one staged fault at a time: every request of a job, and the requests its
// run panel and log tab send outside a job, times every kind of failure. Whatever the fault,
// the job ends and its end reaches the window, the user sees the message Onetap gives for it
// (at most one pop-up), a session the job opened is ended by the last request, no page is
// deleted from the scanner unless its file holds the bytes the scanner served, no partial
// file is left, and a scanned page without a file was reported. A status, image or delete
// request that got nothing usable goes once more: a fault on its first try alone leaves a
// clean job; the same fault on both tries runs the failure path.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "session_notes/session_note.h"
#include "onetap/run_commands_model.h"
#include "durable_files/whole_file.h"
#include "tests/fault_matrix/fault_kinds.h"
#include "tests/onetap/job_fixture.h"

namespace {

namespace fs = std::filesystem;
using onetap::NO_RESPONSE_TEXT;
using PopUp = std::pair<std::string, std::string>;

constexpr int kStallMs = 1500;  // Onetap waits as long as the connection stays open
constexpr long kPages = 2;

// What the user does: run a job; run one and press the big button again once the scanner
// scans; or press a button that sends one request outside a job.
enum class Action { Job, JobStopped, SetUpControls, GetMeters, GetScannerLog };

// The simulated scan's pace against the job's 10 ms start wait and 30 ms poll period.
enum class Pace {
  Quick,   // both pages are done before the first poll, so the second status is the final one
  Slow,    // a second a page: the first polls see "Scanning", so the second status is a poll
  Halted,  // ten seconds a page: nothing is scanned while the cell runs
};

struct Place {
  std::string request;
  int call;
  std::optional<long> image;
  Action action;
  Pace pace;
  std::string tag;               // tells two places of one request apart
  bool deleteOfImage2Fails = false;  // the scan has already failed when the fault comes
};

struct Cell {
  Place place;
  fault_matrix::FaultKind kind;
  int times = 1;  // 2: the request's second try meets the same fault
};

void PrintTo(const Cell& c, std::ostream* os) {
  *os << c.kind.name << " on " << c.place.request << " call " << c.place.call;
  if (c.place.image) *os << " of image " << *c.place.image;
  if (!c.place.tag.empty()) *os << " (" << c.place.tag << ")";
  if (c.times == 2) *os << " and on its second try";
}

std::string CellName(const testing::TestParamInfo<Cell>& info) {
  const Place& p = info.param.place;
  std::string name = p.request + "_call" + std::to_string(p.call) + "_";
  if (p.image) name += "image" + std::to_string(*p.image) + "_";
  if (!p.tag.empty()) name += p.tag + "_";
  return name + info.param.kind.name + (info.param.times == 2 ? "_both_tries" : "");
}

// Whether the answer earns the request a second try: nothing came, a server fault, or a
// stand-in where the status object or the page belongs.
bool Repeated(const std::string& request, const std::string& kind) {
  if (request != "GetStatus" && request != "GetImage" && request != "DeleteImage" && request != "StopScan") return false;
  if (kind == "no_reply" || kind == "drop_mid_body" || kind == "stall" || kind == "html_503") return true;
  if (request == "DeleteImage" || request == "StopScan") return false;
  return kind == "not_json" || kind == "no_content_204" || kind == "json_lacking_members" ||
         kind == "json_wrong_types";
}

std::vector<Cell> AllCells() {
  const std::vector<Place> places = {
      {"BeginSession", 1, {}, Action::Job, Pace::Quick, ""},
      {"SetConfiguration", 1, {}, Action::Job, Pace::Quick, ""},
      {"StartScan", 1, {}, Action::Job, Pace::Quick, ""},
      {"GetStatus", 1, {}, Action::Job, Pace::Quick, "firstPoll"},
      {"GetStatus", 2, {}, Action::Job, Pace::Slow, "laterPoll"},
      {"GetStatus", 2, {}, Action::Job, Pace::Quick, "final"},
      {"GetImage", 1, 1, Action::Job, Pace::Quick, ""},
      {"GetImage", 1, 2, Action::Job, Pace::Quick, ""},
      {"DeleteImage", 1, 2, Action::Job, Pace::Quick, ""},
      {"EndSession", 1, {}, Action::Job, Pace::Quick, ""},
      {"EndSession", 1, {}, Action::Job, Pace::Quick, "afterScanFailure", true},
      {"StopScan", 1, {}, Action::JobStopped, Pace::Halted, ""},
      {"GetCapabilities", 1, {}, Action::SetUpControls, Pace::Quick, ""},
      {"GetMeters", 1, {}, Action::GetMeters, Pace::Quick, ""},
      {"GetScannerLog", 1, {}, Action::GetScannerLog, Pace::Quick, ""}};
  std::vector<Cell> cells;
  for (const Place& place : places) {
    for (const auto& kind : fault_matrix::AllFaultKinds(kStallMs)) {
      cells.push_back({place, kind});
      if (Repeated(place.request, kind.name)) cells.push_back({place, kind, 2});
    }
  }
  return cells;
}

// How a fault looks to Onetap, which counts exactly 200 as success.
enum class Seen { NoReply, Refused, Unusable200, Normal200 };

Seen SeenAs(const sim::Fault& f) {
  if (f.kind == "drop" || f.kind == "drop-mid-body" || f.kind == "stall") return Seen::NoReply;
  if (f.kind == "http-error" || f.kind == "no-content") return Seen::Refused;
  if (f.kind == "not-json" || f.kind == "json") return Seen::Unusable200;
  EXPECT_EQ(f.kind, "headers") << "a fault kind this matrix does not know";
  return Seen::Normal200;  // the scanner's own reply with extra headers
}

// The scanner did what was asked, whatever the client got back.
bool CarriedOut(const sim::Fault& f) {
  return f.kind == "drop-mid-body" || f.kind == "stall" || f.kind == "headers";
}

long StatusCode(const sim::Fault& f) {
  if (f.kind == "http-error") return f.status;
  if (f.kind == "no-content") return 204;
  return 200;
}

// The reply status text taken from the faulted reply's headers or error page; none: the
// caller's fallback.
std::optional<std::string> ReplyText(const sim::Fault& f) {
  // A header value reaches the client without its trailing blanks, as HTTP has it.
  auto received = [](std::string value) { return value.erase(value.find_last_not_of(" \t") + 1); };
  for (const auto& [name, value] : f.headers) {
    if (name != "Status") continue;
    const std::string text = received(value);
    return text.size() > 24 ? text.substr(0, text.size() - 24) : std::string();
  }
  for (const auto& [name, value] : f.headers)
    if (name == "X-Status") return received(value);
  if (f.kind == "http-error") {
    // The simulator's error page carries "Status: " and the reason phrase.
    static const std::map<long, std::string> reasons = {{404, " Not Found"}, {503, " Service Unavailable"}};
    auto it = reasons.find(f.status);
    if (it != reasons.end()) return it->second;
    ADD_FAILURE() << "no reason phrase known for " << f.status;
  }
  return std::nullopt;
}

std::string StatusBarText(const sim::Fault& f) {
  return "Status:" + ReplyText(f).value_or(std::to_string(StatusCode(f)));
}

// The body a 200 stand-in reply carried.
std::string StandInBody(const sim::Fault& f) {
  if (f.kind == "not-json") return f.body.empty() ? "<html>OK</html>" : f.body;
  return f.json.dump();
}

std::string StandInType(const sim::Fault& f) { return f.kind == "not-json" ? "text/html" : "application/json"; }

const std::map<std::string, std::string>& LogLabels() {
  static const std::map<std::string, std::string> labels = {
      {"BeginSession", "Start Session (POST)"},    {"SetConfiguration", "Set Config (PUT)"},
      {"StartScan", "Start Scan (POST)"},          {"GetStatus", "Get Status (GET)"},
      {"GetImage", "Get Image (GET)"},             {"DeleteImage", "Delete Image (Delete)"},
      {"StopScan", "Stop Scan (POST)"},            {"EndSession", "End Session (DELETE)"},
      {"GetCapabilities", "Get Capabilities (GET)"}, {"GetMeters", "Get Scanner Meters"},
      {"GetScannerLog", "Get Scanner Logs"}};
  return labels;
}

std::string StatusLineStart(const std::string& state, long scanned, long retrieved) {
  return "Scanner State: " + state + "     Images Scanned: " + std::to_string(scanned) +
         "     Images Retrieved: " + std::to_string(retrieved) + "     ";
}

struct Expected {
  std::vector<PopUp> popUps;
  std::string lastStatus;           // the status bar at the end
  bool lastStatusWhole = true;      // false: how the last status begins
  std::vector<std::string> shown;   // also in the status bar on the way, in this order
  bool sessionOpened = true;        // the job got a session: EndSession is sent, last
  size_t endSessions = 1;           // how many times, where the job got a session
  int sessionsLeft = 0;             // sessions still open on the scanner at the end
  long pagesSaved = kPages;         // pages 1 to this saved whole; no other file; kEveryPageScanned
  static constexpr long kEveryPageScanned = -1;
  bool failedToEndOnError = false;  // the diagnostic line on standard output
  // Outside a job.
  std::vector<std::string> statuses;  // every status shown, in order
  bool setupSucceeds = false;
  std::optional<std::string> scannerLog;  // what "Get Scanner Logs" would offer to save
};

Expected Expect(const Cell& c) {
  const Place& p = c.place;
  const sim::Fault& f = c.kind.fault;
  const Seen seen = SeenAs(f);
  const std::string code = std::to_string(StatusCode(f));
  const PopUp connectionFailure = {"Connection Failure!", NO_RESPONSE_TEXT};
  Expected e;

  if (p.action == Action::SetUpControls) {
    e.setupSucceeds = seen == Seen::Normal200 || f.kind == "json";  // any JSON object will do
    return e;
  }
  if (p.action == Action::GetMeters) {
    e.statuses = {"Get Scanner Meters...", seen == Seen::NoReply   ? std::string(NO_RESPONSE_TEXT)
                                           : seen == Seen::Refused ? StatusBarText(f)
                                                                   : "Scanner Meters Retrieved"};
    return e;
  }
  if (p.action == Action::GetScannerLog) {
    e.statuses = {"Requesting Log; this could take a while. Please wait..",
                  seen == Seen::NoReply   ? std::string(NO_RESPONSE_TEXT)
                  : seen == Seen::Refused ? StatusBarText(f)
                                          : "Log request Successful."};
    if (seen == Seen::Unusable200) e.scannerLog = StandInBody(f);
    return e;
  }

  // A job that runs to its end.
  e.lastStatusWhole = false;
  e.lastStatus = StatusLineStart("Done Scanning", kPages, kPages);
  if (p.action == Action::JobStopped) {
    e.pagesSaved = 0;
    e.lastStatus = "Scanner Error: Scan Aborted     " + StatusLineStart("Done Scanning", 0, 0);
  }
  if (p.deleteOfImage2Fails) {
    e.popUps = {{"Scan Failure!", "Scanner returned a Status Code of 500\nFailed to delete image #2"}};
    e.shown = {"Status: Failed to delete image 2"};
  }
  if (seen == Seen::Normal200) return e;
  if (Repeated(p.request, c.kind.name) && c.times == 1) return e;  // the second try brings the answer

  auto failConnection = [&](long pagesSaved) {
    e.popUps = {connectionFailure};
    e.lastStatus = NO_RESPONSE_TEXT;
    e.lastStatusWhole = true;
    e.pagesSaved = pagesSaved;
  };
  auto failScan = [&](const std::string& text, const std::string& lastStatusStart, long pagesSaved) {
    e.popUps = {{"Scan Failure!", text}};
    e.lastStatus = lastStatusStart;
    e.pagesSaved = pagesSaved;
  };
  const std::string& r = p.request;
  if (r == "BeginSession") {
    e.sessionOpened = false;
    e.pagesSaved = 0;
    if (seen == Seen::Refused) {
      e.lastStatus = StatusBarText(f);
      e.lastStatusWhole = true;
    } else {
      failConnection(0);
      e.sessionsLeft = CarriedOut(f) ? 1 : 0;  // opened, but its identifier never arrived
    }
  } else if (r == "SetConfiguration") {
    // The job goes on whatever the scanner answers, unless it does not answer.
    if (seen == Seen::NoReply) failConnection(0);
    if (seen == Seen::Refused) e.shown = {StatusBarText(f)};
  } else if (r == "StartScan") {
    if (seen == Seen::NoReply && CarriedOut(f)) {
      // The scanner started all the same, and its status says so: the job goes on.
    } else if (seen == Seen::NoReply) {
      failConnection(0);
    } else {
      failScan("Scanner did not transition to scanning state", StatusLineStart("In Session", 0, 0), 0);
      e.shown = {seen == Seen::Refused ? StatusBarText(f) : "Starting Scanning"};
    }
  } else if (r == "GetStatus" && p.tag == "final") {
    // Only its failure to answer, or to answer with a status, ends in a pop-up.
    if (seen == Seen::Refused) {
      e.lastStatus = StatusBarText(f);
      e.lastStatusWhole = true;
    } else {
      failConnection(kPages);
    }
  } else if (r == "GetStatus") {
    // The scanner is stopped and emptied before the job fails: whatever it scanned is saved.
    failConnection(Expected::kEveryPageScanned);
    if (seen == Seen::Refused) e.shown = {StatusBarText(f)};
  } else if (r == "GetImage") {
    const long n = *p.image;
    if (seen == Seen::NoReply) {
      // No reply to either try: before the job fails, the other page is fetched, and the failed
      // one once more, since the scanner answers again.
      failConnection(kPages);
    } else {
      // The other page is fetched all the same, and the failed one once more after the poll,
      // when it arrives; the pop-up names it in any case.
      const std::string why = seen == Seen::Refused ? "Scanner returned a Status Code of " + code
                                                    : "Scanner returned no image (Content-Type: " + StandInType(f) + ")";
      failScan(why + "\nFailed to retrieve image #" + std::to_string(n), StatusLineStart("Done Scanning", kPages, kPages),
               kPages);
      e.shown = {StatusBarText(f)};
    }
  } else if (r == "DeleteImage") {
    if (seen == Seen::NoReply) failConnection(kPages);
    if (seen == Seen::Refused) {
      failScan("Scanner returned a Status Code of " + code + "\nFailed to delete image #2",
               StatusLineStart("Done Scanning", kPages, kPages), kPages);
      e.shown = {StatusBarText(f)};
    }
    // A 200 stand-in counts as deleted; the page stays on the scanner, its file is whole.
  } else if (r == "EndSession") {
    // No reply or a server fault: the end of the session goes out once more, and only the
    // outcome of that second try is shown.
    const bool retried = seen == Seen::NoReply || (f.kind == "http-error" && f.status >= 500);
    if (retried && !CarriedOut(f)) {
      e.endSessions = 2;  // the second try ends it; the status line stays as the job left it
    } else if (retried) {
      // The scanner had ended it: the second try is told the session is gone; after a failed
      // scan the job's own last end of session is told so again.
      e.endSessions = p.deleteOfImage2Fails ? 3 : 2;
      e.lastStatus = "Status: Session ";
      e.lastStatusWhole = false;
    } else if (seen == Seen::Refused) {
      // Not retried (a 404, a 204); after a failed scan the end of the job tries once more.
      e.endSessions = p.deleteOfImage2Fails ? 2 : 1;
      e.lastStatus = StatusBarText(f);
      e.lastStatusWhole = true;
      e.sessionsLeft = p.deleteOfImage2Fails ? 0 : 1;
    } else {
      e.sessionsLeft = 1;  // a 200 stand-in: Onetap takes the session as ended
    }
  } else if (r == "StopScan") {
    if (seen == Seen::NoReply) {
      failConnection(0);
    } else {
      // Not carried out: the scanner still scans; at the drain limit the user is told that what
      // it scans from now on is not saved, and the session is ended.
      e.popUps = {{"Scanner Did Not Stop!",
                   "The scanner did not stop scanning. Ending the session discards any page it scans from now on."}};
      e.lastStatus = "Scanner Error: Scan Aborted     " + StatusLineStart("Scanning", 0, 0);
      e.shown = {seen == Seen::Refused ? StatusBarText(f) : "Stopping Scan"};
    }
  } else {
    ADD_FAILURE() << "no outcome for " << r;
  }
  return e;
}

// A log block of `label` with this status code and status text.
bool HasBlock(const std::string& log, const std::string& label, long code, const std::string& text) {
  const std::string head = "\n\n" + label + ":\nURL:\n";
  const std::string want = "Status Code:\n" + std::to_string(code) + "\nStatus Text:\n" + text + "\nResponse Headers:\n";
  for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
    const size_t status = log.find("Status Code:\n", at);
    if (status != std::string::npos && log.compare(status, want.size(), want) == 0) return true;
  }
  return false;
}

// `wanted` appear in `seen` in this order, others between them.
bool ShownInOrder(const std::vector<std::string>& seen, const std::vector<std::string>& wanted) {
  auto at = seen.begin();
  for (const std::string& w : wanted) {
    at = std::find(at, seen.end(), w);
    if (at == seen.end()) return false;
    ++at;
  }
  return true;
}

// Reports a status through the recording port, and presses the big button again when the
// first status shows the scanner scanning.
class StopWhenScanning : public onetap_test::RecordingUiPort {
 public:
  std::function<void()> press;
  void ReportStatus(const std::string& text) override {
    RecordingUiPort::ReportStatus(text);
    if (press && !pressed_ && text.rfind("Scanner State: Scanning", 0) == 0) {
      pressed_ = true;
      press();
    }
  }

 private:
  bool pressed_ = false;  // the job's thread alone reports these
};

class OnetapFaultMatrix : public onetap_test::JobFixture, public testing::WithParamInterface<Cell> {
 protected:
  void Run() {
    const Place& p = GetParam().place;
    sim::Fault fault = GetParam().kind.fault;
    fault.request = p.request;
    fault.call = p.call;
    fault.times = GetParam().times;
    fault.imageNumber = p.image;
    sim::Scenario scenario;
    scenario.pages = kPages;
    scenario.interval = p.pace == Pace::Quick  ? std::chrono::milliseconds(1)
                        : p.pace == Pace::Slow ? std::chrono::milliseconds(1000)
                                               : std::chrono::milliseconds(10000);
    if (p.deleteOfImage2Fails) scenario.deleteFailures = {2};
    scenario.faults = {fault};
    auto port = std::make_shared<StopWhenScanning>();
    ui_ = port;
    StartScanner(scenario);
    ASSERT_FALSE(HasFatalFailure());

    switch (p.action) {
      case Action::Job:
      case Action::JobStopped: {
        if (p.action == Action::JobStopped) port->press = [panel = panel_.get()] { panel->OnStartTheMess(); };
        testing::internal::CaptureStdout();
        const bool started = panel_->OnStartTheMess();
        const bool ended = started && panel_->WaitForJobEnd(std::chrono::seconds(30));
        stdout_ = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(started);
        ASSERT_TRUE(ended) << "the job did not end";
        break;
      }
      case Action::SetUpControls:
        setupSucceeded_ = panel_->SetUpUiControls();
        break;
      case Action::GetMeters:
        panel_->GetScannerMeters();
        break;
      case Action::GetScannerLog:
        scannerLog_ = panel_->GetScannerLogs();
        break;
    }
  }

  // Image files by number; anything else in the output folder but a session note fails the cell.
  std::map<long, fs::path> ImageFiles() const {
    std::map<long, fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(out_, ec)) {
      if (entry.path().filename().string().rfind("trevalon-session-", 0) == 0) continue;
      const std::string stem = entry.path().stem().string();
      const std::string number = stem.substr(stem.rfind('-') + 1);
      if (entry.path().extension() != ".jpg" || number.empty() ||
          number.find_first_not_of("0123456789") != std::string::npos) {
        ADD_FAILURE() << "unexpected file " << entry.path();
        continue;
      }
      files[std::stol(number)] = entry.path();
    }
    return files;
  }

  std::string stdout_;
  bool setupSucceeded_ = false;
  std::optional<std::string> scannerLog_;
};

TEST_P(OnetapFaultMatrix, EndsTellsAndLosesNoPage) {
  const Cell& c = GetParam();
  const Place& p = c.place;
  const sim::Fault& f = c.kind.fault;
  const Expected e = Expect(c);
  Run();
  ASSERT_FALSE(HasFatalFailure());

  // The fault was met.
  size_t calls = 0;
  for (const auto& request : sim_->RequestsFor(p.request))
    calls += !p.image || request.path.ends_with("/" + std::to_string(*p.image));
  EXPECT_GE(calls, static_cast<size_t>(p.call)) << p.request << " was not sent often enough to meet the fault";

  // What the log shows of the faulted reply.
  const std::string log = ui_->Log();
  if (SeenAs(f) == Seen::NoReply) {
    EXPECT_EQ(log.find("Status Code:\n0\n"), std::string::npos) << "a reply that never came was logged";
  } else {
    EXPECT_TRUE(HasBlock(log, LogLabels().at(p.request), StatusCode(f), ReplyText(f).value_or("No Status"))) << log;
  }

  if (p.action != Action::Job && p.action != Action::JobStopped) {
    // One request, no session, nothing saved, nothing popped up by the logic.
    for (const auto& request : sim_->Requests()) EXPECT_EQ(request.operation, p.request);
    EXPECT_EQ(sim_->OpenSessionCount(), 0);
    EXPECT_TRUE(ui_->PopUps().empty());
    if (p.action == Action::SetUpControls) {
      EXPECT_EQ(setupSucceeded_, e.setupSucceeds);
      EXPECT_TRUE(ui_->Statuses().empty());
    } else {
      EXPECT_EQ(ui_->Statuses(), e.statuses);
    }
    if (p.action == Action::GetScannerLog) {
      // Nothing to save unless the whole body came with a 200.
      EXPECT_EQ(scannerLog_.has_value(), SeenAs(f) == Seen::Unusable200 || SeenAs(f) == Seen::Normal200);
      if (e.scannerLog) {
        EXPECT_EQ(scannerLog_, e.scannerLog);
      }
    }
    return;
  }

  // The job's end reached the window: the address is usable again and the button starts a job.
  EXPECT_FALSE(panel_->JobRunning());
  const auto events = ui_->Events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2], "address enabled");
  EXPECT_EQ(events.back(), "Start Scanning");

  // What the user was told.
  const auto popUps = ui_->PopUps();
  EXPECT_EQ(popUps, e.popUps);
  const std::string last = ui_->LastStatus();
  if (e.lastStatusWhole) {
    EXPECT_EQ(last, e.lastStatus);
  } else {
    EXPECT_EQ(last.rfind(e.lastStatus, 0), 0u) << "last status: " << last << "\nexpected to begin: " << e.lastStatus;
  }
  EXPECT_TRUE(ShownInOrder(ui_->Statuses(), e.shown)) << "expected on the way: " << testing::PrintToString(e.shown)
                                                      << "\nshown: " << testing::PrintToString(ui_->Statuses());
  EXPECT_EQ(stdout_.find("Failed to end session on error") != std::string::npos, e.failedToEndOnError) << stdout_;

  // The session: ended by the last request where the job got one; what the scanner still holds.
  const auto requests = sim_->Requests();
  const auto ends = sim_->RequestsFor("EndSession");
  if (e.sessionOpened) {
    EXPECT_EQ(ends.size(), e.endSessions);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().operation, "EndSession");
  } else {
    EXPECT_TRUE(ends.empty());
  }
  EXPECT_EQ(sim_->OpenSessionCount(), e.sessionsLeft);
  // A session ended at the first request leaves no note. (An end the job could not confirm
  // keeps it; the next start removes a note whose session the scanner no longer knows.)
  if (e.sessionOpened && e.sessionsLeft == 0 && ends.size() == 1) {
    EXPECT_TRUE(session_notes::FindNotes(out_.string()).empty()) << "the session ended: its note is gone";
  }

  // Files: whole pages only, each holding what the scanner served for it.
  const auto files = ImageFiles();
  std::set<long> numbers;
  for (const auto& [n, path] : files) {
    numbers.insert(n);
    std::string bytes;
    ASSERT_TRUE(durable_files::ReadWholeFile(path.string(), bytes)) << path;
    EXPECT_TRUE(bytes == sim_->ImageBytes(n)) << path << ": " << bytes.size() << " bytes, not the page served";
  }
  std::set<long> expectedNumbers;
  const long saved = e.pagesSaved == Expected::kEveryPageScanned ? sim_->ScannedPageTotal() : e.pagesSaved;
  for (long n = 1; n <= saved; ++n) expectedNumbers.insert(n);
  EXPECT_EQ(numbers, expectedNumbers);

  // No delete asked for a page without its whole file.
  for (const auto& request : sim_->RequestsFor("DeleteImage")) {
    const long n = std::stol(request.path.substr(request.path.rfind('/') + 1));
    EXPECT_TRUE(files.count(n)) << "image " << n << " deleted without its file";
  }
  // A scanned page without a file is still on the scanner, or the user was told.
  const auto stored = sim_->StoredImageNumbers();
  for (long n = 1; n <= sim_->ScannedPageTotal(); ++n) {
    if (files.count(n) || std::find(stored.begin(), stored.end(), n) != stored.end()) continue;
    EXPECT_FALSE(popUps.empty()) << "image " << n << " was neither saved nor kept, and nobody was told";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRequestEveryFault, OnetapFaultMatrix, testing::ValuesIn(AllCells()), CellName);

}  // namespace
