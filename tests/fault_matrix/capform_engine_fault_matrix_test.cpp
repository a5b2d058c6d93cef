// Capform's scan engine against one fault at a time, for every request of a job and every
// kind of failure in the shared list. A request that may go twice (status, image, metadata,
// delete) and got nothing usable is sent once more: a fault on its first try alone leaves a
// clean job, a fault on both tries runs the failure path. Whatever the fault, a job must end (one completion,
// every thread gone), show the pop-up and status text its failure calls for and no other,
// log "Exception caught! Error occurred" when no reply came, end the session it opened,
// delete from the scanner only images whose file holds what the scanner sent, leave no
// partial file, and never lose a scanned image without a pop-up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "scan_engine/scan_engine.h"
#include "tests/fault_matrix/capform_fault_classes.h"
#include "tests/fault_matrix/fault_kinds.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Popup = std::pair<std::string, std::string>;

// Past the 7 s request time-out by more than curl's one-second check, so the time-out and
// not the simulator's closing is what ends a stalled request.
constexpr int kStallMs = 10000;
constexpr long kPages = 3;
constexpr auto kPageInterval = 80ms;  // the scan outlasts several polls, so a faulted poll falls inside it
const scan_engine::EngineTiming kTiming{20ms, 20ms, 20ms};

struct FaultCase {
  std::string request;
  int call;
  std::optional<long> image;
  fault_matrix::FaultKind kind;
  int times = 1;  // 2: the faulted request's second try fails the same way
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.kind.name << " on " << c.request << " call " << c.call;
  if (c.image) *os << " of image " << *c.image;
  if (c.times == 2) *os << " and on its second try";
}

std::string CaseName(const testing::TestParamInfo<FaultCase>& info) {
  const FaultCase& c = info.param;
  std::string name = c.request + "_call" + std::to_string(c.call) + "_";
  if (c.image) name += "image" + std::to_string(*c.image) + "_";
  return name + c.kind.name + (c.times == 2 ? "_both_tries" : "");
}

bool MayGoTwice(const std::string& request) {
  return request == "GetStatus" || request == "GetImage" || request == "GetImageMetadata" || request == "DeleteImage";
}

// Whether the answer earns the request a second try: nothing came, a server fault, or a
// stand-in where the scanner's answer belongs (no status object, no page, an HTML page).
bool Repeated(const std::string& request, const std::string& kind) {
  if (!MayGoTwice(request)) return false;
  if (kind == "no_reply" || kind == "drop_mid_body" || kind == "stall" || kind == "html_503") return true;
  if (request == "GetStatus" || request == "GetImage") {
    return kind == "not_json" || kind == "no_content_204" || kind == "json_lacking_members" ||
           kind == "json_wrong_types";
  }
  return request == "GetImageMetadata" && kind == "not_json";
}

// Rows: each request of a job; the stall (seven seconds each) and a slow but good reply only
// where they show something of their own.
std::vector<FaultCase> AllCases() {
  struct Row {
    std::string request;
    int call;
    std::optional<long> image;
    bool stall;
    bool delay;
  };
  const std::vector<Row> rows = {
      {"BeginSession", 1, {}, true, false},  {"SetConfiguration", 1, {}, false, false},
      {"StartScan", 1, {}, true, false},     {"GetStatus", 1, {}, true, false},
      {"GetStatus", 2, {}, false, false},    {"GetImage", 1, 2, true, true},
      {"GetImageMetadata", 1, 2, true, false}, {"DeleteImage", 1, 2, true, true},
      {"StopScan", 1, {}, true, false},      {"EndSession", 1, {}, true, false}};
  fault_matrix::FaultKind delay{"delay", {}};
  delay.fault.kind = "delay";
  delay.fault.delayMs = 300;  // well inside the time-out: the drain must wait for it
  std::vector<FaultCase> cases;
  for (const Row& row : rows) {
    for (const auto& kind : fault_matrix::AllFaultKinds(kStallMs)) {
      if (kind.name == "stall" && !row.stall) continue;
      cases.push_back({row.request, row.call, row.image, kind});
      // Both tries: the stall is left out, fourteen seconds would show nothing new.
      if (Repeated(row.request, kind.name) && kind.name != "stall") cases.push_back({row.request, row.call, row.image, kind, 2});
    }
    if (row.delay) cases.push_back({row.request, row.call, row.image, delay});
  }
  return cases;
}

using capform_fault::Answer;
using capform_fault::AnswerOf;
using capform_fault::PageText;
using capform_fault::ScannerCarriesOut;

const std::string kUnknownState = "Scanner returned an unknown scanner state";

struct Expected {
  std::optional<Popup> popup;
  std::optional<std::string> startFailure;  // the status text a failed start leaves
  bool orphanSession = false;               // the scanner opened a session whose identifier never came
  bool sessionKept = false;                 // the scanner never heard the end of the session
  bool endRetried = false;                  // EndSession got no reply or a 5xx and went out once more
  bool imageLeft = false;                   // the faulted image is neither saved nor deleted
  bool imageAskedAgain = false;             // the faulted image is asked for once more before the session ends
};

Expected ExpectedOf(const FaultCase& c) {
  Expected e;
  if (Repeated(c.request, c.kind.name) && c.times == 1) return e;  // the second try brings the answer
  const Answer answer = AnswerOf(c.kind.name);
  const bool failed = answer == Answer::None || answer == Answer::ErrorPage;
  const bool carried = ScannerCarriesOut(c.kind.name);
  const std::string& r = c.request;
  if (r == "StartScan" && carried && answer == Answer::None) {
    // The reply was lost after the scanner started: its status says so and the job goes on.
  } else if (r == "BeginSession" || r == "SetConfiguration" || r == "StartScan") {
    if (answer == Answer::None) {
      e.startFailure = "";
      e.popup = Popup{"Unable to start scan", scan_engine::GENERIC_SCANNER_ERROR};
      e.orphanSession = r == "BeginSession" && carried;
    } else if (answer == Answer::ErrorPage) {
      const int status = static_cast<int>(c.kind.fault.status);
      e.startFailure = PageText(status, status == 404 ? "Not Found" : "Service Unavailable",
                                status == 404 ? "Not Found" : "Service Unavailable");
    } else if (r == "BeginSession" && !carried) {
      // A success without a usable identifier: the configuration goes out with what it got.
      e.startFailure = c.kind.name == "json_wrong_types"
                           ? PageText(404, "Not Found", "Unknown session 12345")
                           : PageText(400, "Bad Request",
                                      "Missing session identifier; add ?SessionId=&lt;id&gt; to the request");
    } else if (r == "StartScan" && !carried) {
      e.popup = Popup{"Unable to complete scan", kUnknownState};  // the scanner never started
    }
  } else if (r == "GetStatus") {
    if (failed) e.popup = Popup{"Unable to complete scan", "Scanner returned an unknown GetStatus response"};
    else if (answer != Answer::Normal) e.popup = Popup{"Unable to complete scan", kUnknownState};
  } else if (r == "GetImage") {
    // The faults cover the first pass only: the pass before the end of the session gets the page.
    e.imageAskedAgain = answer != Answer::Normal;
  } else if (r == "GetImageMetadata") {
    if (failed) e.popup = Popup{"Unable to complete scan", "Unable to save image metadata to disk"};
  } else if (r == "DeleteImage") {
    if (failed) e.popup = Popup{"Unable to complete scan", "Unable to delete image from scanner"};
  } else if (r == "EndSession") {
    e.endRetried = answer == Answer::None || (answer == Answer::ErrorPage && c.kind.fault.status >= 500);
    e.sessionKept = !carried && !e.endRetried;  // the second request finds the scanner well again
  }
  return e;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

long ImageNumberOfPath(const std::string& path) { return std::stol(path.substr(path.rfind('/') + 1)); }

struct Event {
  std::string name;
  std::vector<std::string> data;
  std::chrono::steady_clock::time_point at;
};

class CapformEngineFaultMatrix : public testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("capform-fault-" + std::to_string(::getpid()) + "-" +
                                        CaseName({GetParam(), 0}));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    engine_.reset();
    EXPECT_TRUE(scan_engine::ScanningApp::WaitForAllThreads(30s));
    sim_.reset();
    fs::remove_all(dir_);
  }

  bool IsStandIn(const std::string& request, long n) const {
    const FaultCase& c = GetParam();
    const bool recovered = Repeated(c.request, c.kind.name) && c.times == 1;
    return c.request == request && c.image == n && !ScannerCarriesOut(c.kind.name) && !recovered;
  }
  // The body a stand-in answer gave instead of the scanner's.
  std::string StandInBody() const {
    const sim::Fault& f = GetParam().kind.fault;
    if (f.kind == "not-json") return "<html>OK</html>";
    if (f.kind == "json") return f.json.dump();
    return "";
  }

  // Files by image number and extension group (image or metadata); the number is the last
  // "-" part of the name.
  std::map<long, std::vector<fs::path>> Files(bool metadata) const {
    std::map<long, std::vector<fs::path>> files;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const fs::path path = entry.path();
      if ((path.extension() == ".json") != metadata) continue;
      const std::string stem = path.stem().string();
      files[std::stol(stem.substr(stem.rfind('-') + 1))].push_back(path);
    }
    return files;
  }

  // The faulted request as the scanner received it.
  std::optional<sim::RecordedRequest> FaultedRequest() const {
    const FaultCase& c = GetParam();
    int seen = 0;
    for (const auto& request : sim_->RequestsFor(c.request)) {
      if (c.image && ImageNumberOfPath(request.path) != *c.image) continue;
      if (++seen == c.call) return request;
    }
    return std::nullopt;
  }

  fs::path dir_;
  std::unique_ptr<sim::ScannerSimulator> sim_;
  std::shared_ptr<scan_engine::ScanningApp> engine_;
};

TEST_P(CapformEngineFaultMatrix, JobEndsTellsWhatFailedAndLosesNothingSilently) {
  const FaultCase& c = GetParam();
  const Expected expected = ExpectedOf(c);
  sim::Fault fault = c.kind.fault;
  fault.request = c.request;
  fault.call = c.call;
  fault.times = c.times;
  fault.imageNumber = c.image;
  sim::Scenario scenario;
  scenario.pages = kPages;
  scenario.interval = kPageInterval;
  scenario.faults = {fault};
  sim_ = std::make_unique<sim::ScannerSimulator>(scenario);
  ASSERT_GT(sim_->Start(), 0);

  // The stop row stops the job once a page is ready, as a user pressing "Stop Scan" would.
  const bool stopMidJob = c.request == "StopScan";
  std::atomic<scan_engine::ScanningApp*> stopTarget{nullptr};
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Event> events;
  auto record = [&](const std::string& name, const std::vector<std::string>& data) {
    if (name == scanner_api::EVENT_STATUS_UPDATE && !data.empty() &&
        data[0].rfind("Scanner State: Scanning" + scan_engine::TEXT_SPACER, 0) == 0 &&
        data[0].find("Images Available: 0") == std::string::npos) {
      if (scan_engine::ScanningApp* target = stopTarget.exchange(nullptr)) target->AbortScan();
    }
    std::lock_guard<std::mutex> guard(lock);
    events.push_back({name, data, std::chrono::steady_clock::now()});
    changed.notify_all();
  };
  engine_ = scan_engine::ScanningApp::Create(sim_->Address(), dir_.string(), "image-%T-%d", record, kTiming);
  if (stopMidJob) stopTarget = engine_.get();
  engine_->SetConfigSetting("DPI", 200);
  engine_->StartScanning(true);

  auto count = [&](const char* name) {
    size_t n = 0;
    for (const auto& e : events) n += e.name == name;
    return n;
  };
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, 60s, [&] { return count(scanner_api::EVENT_SCAN_COMPLETED) > 0; }))
        << "the job never ended";
  }
  ASSERT_TRUE(scan_engine::ScanningApp::WaitForAllThreads(30s));

  std::lock_guard<std::mutex> guard(lock);
  const std::optional<sim::RecordedRequest> faulted = FaultedRequest();
  ASSERT_TRUE(faulted) << "the faulted request was never sent";

  // One completion, last; the pop-up the failure calls for, and no other.
  EXPECT_EQ(count(scanner_api::EVENT_SCAN_COMPLETED), 1u);
  EXPECT_EQ(events.back().name, scanner_api::EVENT_SCAN_COMPLETED);
  std::vector<Popup> popups;
  std::vector<std::string> statusTexts;
  for (const auto& e : events) {
    if (e.name == scanner_api::EVENT_POPUP_ERROR) popups.emplace_back(e.data.at(0), e.data.at(1));
    if (e.name == scanner_api::EVENT_STATUS_UPDATE) statusTexts.push_back(e.data.at(0));
  }
  EXPECT_EQ(popups, expected.popup ? std::vector<Popup>{*expected.popup} : std::vector<Popup>{});
  ASSERT_FALSE(statusTexts.empty());
  if (expected.startFailure) {
    EXPECT_EQ(statusTexts.back(), *expected.startFailure);
    // A start with no answer or a server fault may have happened: its status is asked, nothing more.
    const bool checked = c.request == "StartScan" && (AnswerOf(c.kind.name) == Answer::None || c.kind.name == "html_503");
    if (checked) {
      EXPECT_FALSE(sim_->RequestsFor("GetStatus").empty());
      EXPECT_TRUE(sim_->RequestsFor("GetImage").empty());
    } else {
      EXPECT_TRUE(sim_->RequestsFor("GetStatus").empty());
    }
  } else {
    EXPECT_EQ(statusTexts.back().rfind("Scanner State: ", 0), 0u) << statusTexts.back();
  }

  // The log block of the faulted request shows what came back; no reply at all is said so.
  const std::string line = faulted->method + " http://" + sim_->Address() + faulted->target + "\n";
  std::vector<const Event*> blocks;
  for (const auto& e : events) {
    if (e.name == scanner_api::EVENT_UPDATE_LOG && e.data.at(0).find("\n" + line) != std::string::npos) {
      blocks.push_back(&e);
    }
  }
  ASSERT_GE(blocks.size(), static_cast<size_t>(c.call)) << line;
  const Event& block = *blocks[c.call - 1];
  const int status = capform_fault::LoggedStatus(c.kind);
  const std::string response = "\nResponse (" + std::to_string(status) + "):\n" +
                               (status == 0 ? "Exception caught! Error occurred\n" : "");
  EXPECT_NE(block.data[0].find(response), std::string::npos) << block.data[0];
  if (c.kind.name == "stall") {
    // Given up by the time-out, not by the scanner closing the connection. The client's clock
    // may start a little before the scanner has read the whole request.
    const auto waited = block.at - faulted->received;
    EXPECT_GE(waited, 6500ms);
    EXPECT_LT(waited, std::chrono::milliseconds(kStallMs));
  }

  // Every image file holds what the scanner has for that image, whole; metadata files hold
  // the body the client was sent, whole.
  const auto images = Files(false);
  for (const auto& [n, paths] : images) {
    ASSERT_EQ(paths.size(), 1u) << "image " << n;
    EXPECT_TRUE(ReadFile(paths.front()) == sim_->ImageBytes(n)) << paths.front() << " is not image " << n;
  }
  for (const auto& [n, paths] : Files(true)) {
    ASSERT_EQ(paths.size(), 1u) << "metadata " << n;
    const std::string text = ReadFile(paths.front());
    if (IsStandIn("GetImageMetadata", n)) {
      EXPECT_EQ(text, StandInBody());
    } else {
      // The scanner forgets the metadata with its session: whole and of the right image is what is left to check.
      const sim::Json metadata = sim::Json::parse(text, nullptr, false);
      EXPECT_TRUE(metadata.is_object() && metadata.value("ImageNumber", 0L) == n) << paths.front() << ": " << text;
    }
  }
  // Deleted from the scanner only after its file was written.
  for (const auto& request : sim_->RequestsFor("DeleteImage")) {
    EXPECT_TRUE(images.count(ImageNumberOfPath(request.path))) << request.path << " deleted without a file";
  }
  if (expected.imageLeft) {
    EXPECT_FALSE(images.count(*c.image));
    for (const auto& request : sim_->RequestsFor("DeleteImage")) {
      EXPECT_NE(ImageNumberOfPath(request.path), *c.image);
    }
  }
  // A scanned image without a file is reported; with nothing reported, every scanned page is
  // on disk. After a stop, the job waits until the scanner has stopped, whether it heard the
  // stop or finished its pages on its own.
  for (long n = 1; n <= sim_->ScannedPageTotal(); ++n) {
    if (!images.count(n)) {
      EXPECT_EQ(popups.size(), 1u) << "image " << n << " was not saved and nobody was told";
    }
  }
  if (stopMidJob) {
    // Sent once more by the retry rule (no answer, a server fault), or again after a drain poll
    // that still said "Scanning" (a stand-in answer the scanner never acted on).
    const size_t stops = sim_->RequestsFor("StopScan").size();
    EXPECT_GE(stops, 1u);
    EXPECT_LE(stops, 2u);
    const Answer answer = AnswerOf(c.kind.name);
    if (answer == Answer::None || c.kind.name == "html_503") {
      EXPECT_EQ(stops, 2u);
    }
  }

  // A request that may go twice went twice exactly when its first answer was of no use.
  if (MayGoTwice(c.request)) {
    int sent = 0;
    for (const auto& request : sim_->RequestsFor(c.request)) {
      if (!c.image || ImageNumberOfPath(request.path) == *c.image) ++sent;
    }
    if (c.request != "GetStatus") {
      const bool twice = Repeated(c.request, c.kind.name);
      EXPECT_EQ(sent, (twice ? 2 : 1) + (expected.imageAskedAgain ? 1 : 0)) << "requests for image " << *c.image;
    }
    if (c.times == 2) {
      ASSERT_GE(blocks.size(), static_cast<size_t>(c.call + 1)) << line;
      EXPECT_NE(blocks[c.call]->data[0].find(response), std::string::npos) << blocks[c.call]->data[0];
    }
  }

  // No body is left behind half-written, under its own name or another.
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
  }

  // The session the job opened is ended, sent last: with one request, or two when the first
  // got no reply or a server fault, a second apart.
  const auto requests = sim_->Requests();
  const auto ends = sim_->RequestsFor("EndSession");
  EXPECT_LE(ends.size(), expected.endRetried ? 2u : 1u);
  if (expected.endRetried) {
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_GE(ends[1].received - ends[0].received, kTiming.endSessionRetryWait);
  }
  if (!ends.empty()) {
    EXPECT_EQ(requests.back().operation, "EndSession");
  }
  EXPECT_EQ(sim_->OpenSessionCount(), expected.orphanSession || expected.sessionKept ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Job, CapformEngineFaultMatrix, testing::ValuesIn(AllCases()), CaseName);

}  // namespace
