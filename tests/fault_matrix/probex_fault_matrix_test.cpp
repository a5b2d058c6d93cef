// Probex against one staged fault at a time: every button that sends a request (and the
// capabilities load that a session start triggers) times every kind of failure the simulator
// stages. Whatever the fault, the press returns once the scanner lets go, the user sees the
// message the bench chose for it (status bar, pop-up), the log holds the reply it got and no
// block for a reply it did not get, no partial or foreign image file is left, a failed image
// is not counted as fetched, the loops of the "All" buttons stop cleanly, and afterwards the
// bench still works: the next requests succeed and the session can be ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "probex/config/config_panel.h"
#include "probex/meta_data_panel.h"
#include "tests/fault_matrix/fault_kinds.h"
#include "tests/gui_support/gui_test.h"
#include "tests/probex/bench_fixture.h"

namespace probex_test {
namespace {

namespace fs = std::filesystem;

// Probex sets no time-out: a stalled reply holds the press until the scanner closes.
constexpr int kStallMs = 1500;
constexpr long kPages = 3;

// What has been pressed, healthily, before the faulted button.
enum class Prelude { None, Session, Scanned, Status, Fetched };

struct Place {
  std::string button;
  std::string request;  // the simulator's operation name
  int call;
  std::optional<long> image;
  Prelude prelude;
  std::string logLabel;  // label of the faulted request's log block
};

const std::vector<Place>& Places() {
  static const std::vector<Place> places = {
      {"Get Scanner Status", "GetScannerInfo", 1, {}, Prelude::None, "Non Session Status"},
      {"Start Session", "BeginSession", 1, {}, Prelude::None, "Start Session"},
      {"Start Session", "GetCapabilities", 1, {}, Prelude::None, "Get Capabilities"},
      {"Get Config", "GetSession", 1, {}, Prelude::Session, "Get Config"},
      {"Set Config", "SetConfiguration", 1, {}, Prelude::Session, "Set Config"},
      {"Start Scanning", "StartScan", 1, {}, Prelude::Session, "Start Scan"},
      {"Get Status", "GetSession", 1, {}, Prelude::Scanned, "Get Status"},
      {"Get 1 Image", "GetImage", 1, 1, Prelude::Status, "Get Image"},
      {"Get All Images", "GetImage", 1, 2, Prelude::Status, "Get Image"},
      // The status request that follows image 2 inside the loop.
      {"Get All Images", "GetSession", 3, {}, Prelude::Status, "Get Status"},
      {"Get Meta Data", "GetImageMetadata", 1, 1, Prelude::Status, "Get Meta Data"},
      {"Delete 1 Image", "DeleteImage", 1, 1, Prelude::Fetched, "Delete Image"},
      {"Delete All Images", "DeleteImage", 1, 2, Prelude::Fetched, "Delete Image"},
      {"Stop Scanning", "StopScan", 1, {}, Prelude::Scanned, "Stop Scan"},
      {"End Session", "EndSession", 1, {}, Prelude::Session, "End Session"},
  };
  return places;
}

struct FaultCase {
  Place place;
  fault_matrix::FaultKind kind;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.kind.name << " on " << c.place.request << " call " << c.place.call;
  if (c.place.image) *os << " of image " << *c.place.image;
  *os << " (" << c.place.button << ")";
}

std::string CaseName(const testing::TestParamInfo<FaultCase>& info) {
  std::string name;
  for (char ch : info.param.place.button) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  name += "_" + info.param.place.request + "_call" + std::to_string(info.param.place.call) + "_";
  if (info.param.place.image) name += "image" + std::to_string(*info.param.place.image) + "_";
  return name + info.param.kind.name;
}

std::vector<FaultCase> AllCases() {
  std::vector<FaultCase> cases;
  for (const Place& place : Places()) {
    for (const auto& kind : fault_matrix::AllFaultKinds(kStallMs)) cases.push_back({place, kind});
  }
  return cases;
}

// ---------------------------------------------------------------- what a fault looks like to Probex

enum class Class { NoReply, ErrorPage, NoContent, NotJson, Lacking, WrongTypes, ExtraHeader };

Class ClassOf(const sim::Fault& f) {
  if (f.kind == "drop" || f.kind == "drop-mid-body" || f.kind == "stall") return Class::NoReply;
  if (f.kind == "http-error") return Class::ErrorPage;
  if (f.kind == "no-content") return Class::NoContent;
  if (f.kind == "not-json") return Class::NotJson;
  if (f.kind == "json") return f.json == fault_matrix::WrongTypesJson() ? Class::WrongTypes : Class::Lacking;
  if (f.kind == "headers") return Class::ExtraHeader;
  ADD_FAILURE() << "fault kind " << f.kind << " has no expected outcome here";
  return Class::ExtraHeader;
}

// The scanner did what was asked although the client may not have seen the answer.
bool CarriedOut(const sim::Fault& f) {
  return f.kind == "headers" || f.kind == "stall" || f.kind == "drop-mid-body" || f.kind == "delay";
}

long StatusCode(const sim::Fault& f) {
  switch (ClassOf(f)) {
    case Class::NoReply: return 0;
    case Class::ErrorPage: return f.status;
    case Class::NoContent: return 204;
    default: return 200;
  }
}

std::string Reason(long status) {
  static const std::map<long, std::string> reasons = {{404, "Not Found"}, {503, "Service Unavailable"}};
  const auto it = reasons.find(status);
  return it == reasons.end() ? "Error" : it->second;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The "Status Text:" line of the faulted reply's log block. HTTP strips a header value's
// outer blanks before the bench sees it.
std::string LogStatusText(const sim::Fault& f) {
  switch (ClassOf(f)) {
    case Class::ErrorPage: return " " + Reason(f.status);  // the error page's first line: "...Status: Reason</p>..."
    case Class::ExtraHeader:
      for (const auto& [name, value] : f.headers) {
        const std::string arrived = Trimmed(value);
        if (name == "Status") return arrived.size() <= 24 ? "" : arrived.substr(0, arrived.size() - 24);
        if (name == "X-Status") return arrived;
      }
      return "No Status";
    default: return "No Status";
  }
}

// The status bar after a failed reply: "Status:" and the status text, else the code.
std::string FailureStatus(const sim::Fault& f) {
  return ClassOf(f) == Class::NoContent ? "Status:204" : "Status: " + Reason(f.status);
}

// What GetImage handed over in the scanner's stead: a 200 that is not the image, which the bench
// treats as a failed request and never saves.
std::optional<std::string> StandInBody(const sim::Fault& f) {
  if (f.kind == "not-json") return f.body.empty() ? std::string("<html>OK</html>") : f.body;
  if (f.kind == "json") return f.json.dump();
  return std::nullopt;
}

const std::string kConnectionFailure =
    "No response from scanner. Verify Scanner Name, IP address and Network Connection";
const std::string kConnectionFailureTitle = "Connection Failure!";
const std::string kStatusLine =
    "Scanner State: [A-Za-z ]+     Images Scanned: [0-9]+     Images Retrieved: [0-9]+     "
    "Images Stored on Scanner: [0-9]+     Memory Available: [0-9]+%";

std::string Literal(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

struct Popup {
  std::string title, text;
};

struct Outcome {
  std::optional<std::string> statusBar;  // a regular expression; none: the bar keeps its text
  std::vector<Popup> popups;
  bool sessionHeld = true;  // the bench holds a session afterwards
};

Outcome Expected(const Place& p, const sim::Fault& f) {
  const Class c = ClassOf(f);
  const bool noReply = c == Class::NoReply;
  const bool failed = c == Class::ErrorPage || c == Class::NoContent;
  const bool unreadable = c == Class::NotJson || c == Class::Lacking || c == Class::WrongTypes;
  const Popup connection{kConnectionFailureTitle, kConnectionFailure};
  const Popup imageFailure{"Image Request Failure",
                           "Get Status is required prior to an Image Request\n"
                           "If you requested status, then the image(s) may have been deleted."};
  Outcome o;
  auto status = [&](const std::string& text) { o.statusBar = Literal(text); };

  if (p.request == "GetScannerInfo" || p.request == "BeginSession") {
    // Both buttons treat every failure of their steps as a failed connection.
    o.sessionHeld = p.request == "BeginSession" && c == Class::ExtraHeader;
    if (noReply || unreadable) {
      status(kConnectionFailure);
      o.popups = {connection};
    } else if (failed) {
      status(FailureStatus(f));
    } else if (p.request == "GetScannerInfo") {
      status("Non Session Status: Idle");
    } else {
      status("Starting Session");
    }
  } else if (p.request == "GetCapabilities") {
    // The session stays open; only the configuration tab could not load.
    if (noReply || failed || c == Class::NotJson) {
      status(kConnectionFailure);
      o.popups = {connection};
    } else {
      status("Starting Session");
    }
  } else if (p.request == "GetSession" && p.button == "Get All Images") {
    // The loop goes on; the status request after the last image writes the line.
    o.statusBar = kStatusLine;
  } else if (noReply) {
    status(kConnectionFailure);
    o.sessionHeld = true;
  } else if (p.button == "Get Config") {
    if (failed) status(FailureStatus(f));
    else if (unreadable) status("Get Config: the scanner's reply holds no Configuration; the settings shown are unchanged");
    else status("Configuration Data Retrieved");
  } else if (p.button == "Get Status") {
    if (failed) o.statusBar.reset();  // a failed status reply is only logged
    else if (c == Class::NotJson) status("Unexpected reply to Get Status: the reply is not JSON");
    else if (c == Class::Lacking) status("Unexpected reply to Get Status: no \"Status\" member");
    else if (c == Class::WrongTypes) status("Unexpected reply to Get Status: no \"PercentAvailable\" in \"Status\"");
    else o.statusBar = kStatusLine;
  } else if (p.request == "GetImage") {
    // The status request that follows every image request writes the last line.
    o.statusBar = kStatusLine;
    if (failed || StandInBody(f)) o.popups = {imageFailure};
  } else if (p.request == "DeleteImage") {
    o.statusBar = kStatusLine;
    if (failed) o.popups = {{"Delete Image Request Failure", "Image " + std::to_string(*p.image) + " may have previously been deleted"}};
  } else {
    static const std::map<std::string, std::string> successTexts = {
        {"SetConfiguration", "Configuration Data Sent"}, {"StartScan", "Starting Scanning"},
        {"GetImageMetadata", "Meta Data tab added/updated"}, {"StopScan", "Stopping Scanning"},
        {"EndSession", "Session Ended"}};
    status(failed ? FailureStatus(f) : successTexts.at(p.request));
    // A 200 to End Session ends the session, whatever its body.
    if (p.request == "EndSession") o.sessionHeld = failed;
  }
  return o;
}

// ---------------------------------------------------------------- the fixture

class ProbexFaultMatrix : public BenchTest, public testing::WithParamInterface<FaultCase> {
 protected:
  const Place& place() const { return GetParam().place; }
  const sim::Fault& fault() const { return GetParam().kind.fault; }

  void StartStagedSimulator() {
    sim::Fault staged = fault();
    staged.request = place().request;
    staged.call = place().call;
    staged.imageNumber = place().image;
    sim::Scenario scenario = FastScenario(kPages);
    scenario.faults = {staged};
    StartSimulator(scenario);
  }

  void RunPrelude() {
    const Prelude setup = place().prelude;
    if (setup >= Prelude::Session) {
      ASSERT_NO_FATAL_FAILURE(StartSession());
    }
    if (setup >= Prelude::Scanned) {
      ASSERT_NO_FATAL_FAILURE(ScanAll(kPages));
    }
    if (setup >= Prelude::Status) {
      Press(bench->getStatusBtn);
      ASSERT_EQ(bench->totalImagesAvailable, kPages) << StatusText();
    }
    if (setup >= Prelude::Fetched) {
      Press(bench->getAllImagesBtn);
      ASSERT_EQ(bench->retrievedImgNum, kPages) << StatusText();
    }
  }

  wxButton* ConfigButton(const std::string& name) const {
    auto* button = dynamic_cast<wxButton*>(frame->nb->configPanel->Window()->FindWindow(name));
    EXPECT_NE(button, nullptr) << name;
    return button;
  }

  wxButton* ButtonFor(const std::string& label) const {
    const std::map<std::string, wxButton*> buttons = {
        {"Get Scanner Status", bench->noSessionStatusBtn}, {"Start Session", bench->startSessionBtn},
        {"Start Scanning", bench->startScanningBtn},        {"Get Status", bench->getStatusBtn},
        {"Get 1 Image", bench->getImageBtn},                {"Get All Images", bench->getAllImagesBtn},
        {"Get Meta Data", bench->getMetaDataBtn},           {"Delete 1 Image", bench->deleteImageBtn},
        {"Delete All Images", bench->deleteAllImagesBtn},   {"Stop Scanning", bench->stopScanningBtn},
        {"End Session", bench->endSessionBtn}};
    if (label == "Get Config") return ConfigButton("getConfigBtn");
    if (label == "Set Config") return ConfigButton("setConfigBtn");
    return buttons.at(label);
  }

  // Image files by number; the number is the last "-" part of the name.
  std::map<long, fs::path> ImageFiles() const {
    std::map<long, fs::path> files;
    for (const auto& entry : fs::directory_iterator(images)) {
      const fs::path path = entry.path();
      EXPECT_NE(path.extension(), ".part") << path << ": a partial file was left";
      const std::string stem = path.stem().string();
      const long n = std::stol(stem.substr(stem.rfind('-') + 1));
      EXPECT_FALSE(files.count(n)) << "two files for image " << n;
      files[n] = path;
    }
    return files;
  }

  // What the bench was sent for image n, when it was the image.
  std::string ServedImage(long n) const { return simulator->ImageBytes(n); }

  // Image numbers of the requests of one operation sent since `from`.
  std::vector<long> ImageNumbersSent(const std::string& operation, size_t from) const {
    std::vector<long> numbers;
    const auto all = simulator->Requests();
    for (size_t i = from; i < all.size(); ++i) {
      if (all[i].operation == operation) numbers.push_back(std::stol(all[i].path.substr(all[i].path.rfind('/') + 1)));
    }
    return numbers;
  }

  // Requests of one operation to one URL since `from`.
  size_t SentSince(const std::string& operation, const std::string& url, size_t from) const {
    size_t count = 0;
    const auto all = simulator->Requests();
    for (size_t i = from; i < all.size(); ++i)
      count += all[i].operation == operation && "http://" + simulator->Address() + all[i].target == url;
    return count;
  }

  size_t OperationsSent(const std::string& operation, size_t from) const {
    size_t count = 0;
    const auto all = simulator->Requests();
    for (size_t i = from; i < all.size(); ++i) count += all[i].operation == operation;
    return count;
  }

  // The faulted request as the bench logs its URL.
  std::string FaultedUrl() const {
    int seen = 0;
    for (const auto& r : simulator->RequestsFor(place().request)) {
      if (place().image && std::stol(r.path.substr(r.path.rfind('/') + 1)) != *place().image) continue;
      if (++seen == place().call) return "http://" + simulator->Address() + r.target;
    }
    return "";
  }

  std::set<long> Set(const probex::ImageTracker& tracker) const {
    const auto& numbers = tracker.GetImageArray();
    return {numbers.begin(), numbers.end()};
  }
};

TEST_P(ProbexFaultMatrix, BenchReportsTheFaultAndStaysUsable) {
  const Place& p = place();
  const sim::Fault& f = fault();
  const Class c = ClassOf(f);
  const bool replied = c != Class::NoReply;
  const bool ok200 = StatusCode(f) == 200;
  const Outcome expected = Expected(p, f);

  ASSERT_NO_FATAL_FAILURE(StartStagedSimulator());
  ASSERT_NO_FATAL_FAILURE(WriteSettingsForSimulator());
  OpenFrame(/*realConfigTab=*/true);
  ASSERT_NO_FATAL_FAILURE(RunPrelude());
  ASSERT_TRUE(ImageFiles().size() == (p.prelude == Prelude::Fetched ? size_t(kPages) : 0u));

  // ---- the faulted press
  const std::string statusBefore = StatusText();
  const std::string logBefore = LogText();
  const std::string sessionBefore = bench->sessionId;
  const scanner_api::Json recordBefore =
      dynamic_cast<probex::ConfigPanel*>(frame->nb->configPanel)->ConfigDict();
  const size_t requestsBefore = simulator->Requests().size();
  for (const Popup& popup : expected.popups) gui_test::ExpectMessageBox(popup.title, popup.text);
  const auto started = std::chrono::steady_clock::now();
  Press(ButtonFor(p.button));
  const auto took = std::chrono::steady_clock::now() - started;
  gui_test::VerifyDialogsSeen();

  EXPECT_LT(took, std::chrono::milliseconds(kStallMs + 8000)) << "the press held the window too long";
  const std::string faultedUrl = FaultedUrl();
  ASSERT_FALSE(faultedUrl.empty()) << "the staged fault was never reached";

  // The message the user sees.
  if (expected.statusBar) {
    EXPECT_TRUE(std::regex_match(StatusText(), std::regex(*expected.statusBar)))
        << "status bar: \"" << StatusText() << "\", expected /" << *expected.statusBar << "/";
  } else {
    EXPECT_EQ(StatusText(), statusBefore);
  }

  // The log holds the reply that came, and no block for one that did not.
  ASSERT_EQ(LogText().compare(0, logBefore.size(), logBefore), 0) << "the log was rewritten";
  const std::string appended = LogText().substr(logBefore.size());
  const std::string blockHead = "\n\n" + p.logLabel + ":\nresponse.url:\n" + faultedUrl + "\n";
  size_t blocks = 0;
  for (size_t at = appended.find(blockHead); at != std::string::npos; at = appended.find(blockHead, at + 1)) ++blocks;
  EXPECT_EQ(blocks, SentSince(p.request, faultedUrl, requestsBefore) - (replied ? 0 : 1))
      << "one block per reply, none for the one that never came:\n" << appended;
  if (replied) {
    const std::string block = blockHead + "response.status_code:\n" + std::to_string(StatusCode(f)) +
                              "\nStatus Text:\n" + LogStatusText(f) + "\n";
    EXPECT_NE(appended.find(block), std::string::npos) << "no log block\n" << block << "\nin\n" << appended;
  }

  // The session as the bench holds it.
  EXPECT_EQ(!bench->sessionId.empty(), expected.sessionHeld) << "session \"" << bench->sessionId << "\"";
  EXPECT_EQ(bench->endSessionBtn->IsEnabled(), expected.sessionHeld);
  if (p.request == "GetScannerInfo" || (p.request == "BeginSession" && (c == Class::ErrorPage || c == Class::NoContent))) {
    EXPECT_EQ(Box(bench->sessionIdTxt), replied && !ok200 ? "Not Ready" : "");
  }
  if (p.request == "EndSession" && expected.sessionHeld) {
    EXPECT_EQ(bench->sessionId, sessionBefore);
  }

  // Images: no partial file, every file holds what was sent for it, a failed image is not counted.
  const auto files = ImageFiles();
  for (const auto& [n, path] : files) {
    EXPECT_TRUE(ReadFileBytes(path.string()) == ServedImage(n)) << path << " does not hold the bytes sent";
  }
  const std::set<long> fetched = Set(bench->retrievedImageTracker);
  EXPECT_EQ(bench->retrievedImgNum, static_cast<long>(fetched.size()));
  for (long n : fetched) EXPECT_TRUE(files.count(n)) << "image " << n << " counted as fetched without a file";
  // A 200 that is not the image is a failed request: no file, not counted.
  const bool imageSaved = ok200 && !StandInBody(f);
  if (p.request == "GetImage") {
    const long n = *p.image;
    EXPECT_EQ(fetched.count(n) == 1, imageSaved) << "image " << n;
    EXPECT_EQ(files.count(n) == 1, imageSaved) << "image " << n;
    if (imageSaved) {
      EXPECT_EQ(files.at(n).extension(), ".jpg");
    }
  }
  if (p.button == "Get 1 Image") {
    // A reply, whatever it was, is followed by the status request and the next number.
    EXPECT_EQ(OperationsSent("GetSession", requestsBefore), replied ? 1u : 0u);
    EXPECT_EQ(bench->imgNumSpn->GetValue(), replied ? 2 : 1);
  }
  if (p.button == "Get All Images") {
    // With the scanner gone the loop stops at the image that got no reply; a failed status
    // request inside the loop stops nothing.
    const bool imageFaulted = p.request == "GetImage";
    const std::vector<long> sent = replied || !imageFaulted ? std::vector<long>{1, 2, 3} : std::vector<long>{1, 2};
    const std::set<long> saved = imageSaved || !imageFaulted ? std::set<long>{1, 2, 3}
                                 : replied          ? std::set<long>{1, 3}
                                                    : std::set<long>{1};
    EXPECT_EQ(ImageNumbersSent("GetImage", requestsBefore), sent);
    EXPECT_EQ(fetched, saved);
    EXPECT_EQ(bench->imgNumSpn->GetValue(), 1);
  }

  // Deletion: only on the user's command, and here only of pages whose file is whole on disk.
  const std::set<long> deleted = Set(bench->deletedImageTracker);
  if (p.prelude >= Prelude::Scanned) {
    const auto stored = simulator->StoredImageNumbers();
    for (long n = 1; n <= kPages; ++n) {
      if (std::find(stored.begin(), stored.end(), n) != stored.end()) continue;
      ASSERT_TRUE(files.count(n)) << "page " << n << " deleted from the scanner without its file";
      EXPECT_TRUE(ReadFileBytes(files.at(n).string()) == simulator->ImageBytes(n)) << "page " << n;
    }
  }
  if (p.button == "Delete 1 Image") {
    EXPECT_EQ(deleted.count(1) == 1, ok200);
    EXPECT_EQ(deleted.size(), ok200 ? 1u : 0u);
    EXPECT_EQ(OperationsSent("GetSession", requestsBefore), replied ? 1u : 0u);
    EXPECT_EQ(bench->delImgNumSpn->GetValue(), replied ? 2 : 1);
  }
  if (p.button == "Delete All Images") {
    const std::vector<long> sent = replied ? std::vector<long>{1, 2, 3} : std::vector<long>{1, 2};
    const std::set<long> gone = ok200 ? std::set<long>{1, 2, 3} : replied ? std::set<long>{1, 3} : std::set<long>{1};
    EXPECT_EQ(ImageNumbersSent("DeleteImage", requestsBefore), sent);
    EXPECT_EQ(deleted, gone);
    EXPECT_EQ(bench->delImgNumSpn->GetValue(), 1);
  }

  // Other tabs: the metadata tab only for a 200; the configuration record only from a usable reply.
  if (p.request == "GetImageMetadata") {
    ASSERT_EQ(frame->nb->metaDataPanel != nullptr, ok200);
    if (c == Class::NotJson) {
      EXPECT_NE(frame->nb->metaDataPanel->Text().find("No JSON Data Available"), std::string::npos);
    }
  }
  const auto& record = dynamic_cast<probex::ConfigPanel*>(frame->nb->configPanel)->ConfigDict();
  if (p.button == "Get Config" && c != Class::ExtraHeader) {
    EXPECT_EQ(record, recordBefore) << "the record changed";
  }
  ASSERT_TRUE(record.is_object() && record.contains("Configuration") && record["Configuration"].is_object());

  // ---- afterwards the bench works against the healthy scanner
  // Sessions the scanner holds that the bench cannot know of or end: one it opened while the
  // reply was lost, or one a stand-in reply pretended to end.
  const int leaked = (p.request == "BeginSession" && c == Class::NoReply && CarriedOut(f)) ||
                     (p.request == "EndSession" && ok200 && !CarriedOut(f));
  const bool stale = p.request == "EndSession" && c == Class::NoReply && CarriedOut(f);
  if (p.request == "GetCapabilities" && !expected.popups.empty()) {
    // A failed load leaves the tab without its URL until the next session start, which
    // does not ask for the capabilities again.
    auto* urlBox = dynamic_cast<wxTextCtrl*>(frame->nb->configPanel->Window()->FindWindow("setConfigCtl"));
    ASSERT_NE(urlBox, nullptr);
    EXPECT_EQ(Box(urlBox), "");
    Press(bench->endSessionBtn);
    EXPECT_EQ(StatusText(), "Session Ended");
    ASSERT_NO_FATAL_FAILURE(StartSession());
    EXPECT_EQ(simulator->RequestsFor("GetCapabilities").size(), 1u);
    EXPECT_EQ(Box(urlBox), "http://" + simulator->Address() + "/api/session?SessionId=" + bench->sessionId);
  }
  if (!bench->sessionId.empty() && !stale) {
    Press(ButtonFor("Get Config"));
    EXPECT_EQ(StatusText(), "Configuration Data Retrieved");
    Press(bench->getStatusBtn);
    EXPECT_TRUE(std::regex_match(StatusText(), std::regex(kStatusLine))) << StatusText();
  } else if (stale) {
    // The scanner ended the session though its answer was lost; the bench keeps it, as after
    // any failed End Session, and a new session replaces it.
    Press(bench->endSessionBtn);
    EXPECT_EQ(StatusText(), "Status: Session " + sessionBefore + " has ended");
    EXPECT_EQ(bench->sessionId, sessionBefore);
    ASSERT_NO_FATAL_FAILURE(StartSession());
  } else {
    Press(bench->noSessionStatusBtn);
    EXPECT_EQ(StatusText(), std::string("Non Session Status: ") + (leaked ? "In Session" : "Idle"));
    ASSERT_NO_FATAL_FAILURE(StartSession());
  }
  ASSERT_TRUE(bench->endSessionBtn->IsEnabled());
  Press(bench->endSessionBtn);
  EXPECT_EQ(StatusText(), "Session Ended");
  EXPECT_TRUE(bench->sessionId.empty());
  EXPECT_EQ(simulator->OpenSessionCount(), leaked);
}

INSTANTIATE_TEST_SUITE_P(EveryButtonEveryFault, ProbexFaultMatrix, testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace probex_test
