/*
 * Runs the scan engine end to end against a scanner simulator, one job per test through the
 * EngineJob fixture. Start builds a simulator from a Scenario with injected faults and creates the
 * engine with short timings writing into a temporary folder. RunJob starts scanning, optionally
 * acts mid-job (usually AbortScan once a chosen status event has arrived), then waits for the
 * single completion event and for every engine thread. Checks read back the simulator's recorded
 * requests, the files in the folder and the recorded events: pop-ups, status lines, logs and
 * diagnostics. Table-driven tests reset the engine and simulator at the end of each case, because
 * Start replaces both.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "scan_engine/scan_engine.h"
#include "simulator/scanner_simulator.h"
#include "tests/scan_engine/event_recorder.h"
#include "tests/test_support/non_page_replies.h"

namespace scan_engine {
namespace {

namespace fs = std::filesystem;
using scanner_api::EVENT_POPUP_ERROR;
using scanner_api::EVENT_SCAN_COMPLETED;
using scanner_api::EVENT_STATUS_UPDATE;
using scanner_api::EVENT_UPDATE_LOG;
using test_support::EventRecorder;
using test_support::RecordedEvent;
using Popup = std::vector<std::string>;

// Reads the whole file in binary mode so image bytes compare exactly with what the simulator
// served.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Builds a fault for one request name and fault kind; call passes through unchanged and is 0 when
// not given.
sim::Fault MakeFault(const std::string& request, const std::string& kind, int call = 0) {
  sim::Fault f;
  f.request = request;
  f.kind = kind;
  f.call = call;
  return f;
}

// One job of the engine against a fresh simulator, with short poll periods.
class EngineJob : public testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id and the test name, so concurrent runs and different
    // tests never share files.
    dir_ = fs::temp_directory_path() /
           ("engine-job-" + std::to_string(::getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears whatever an earlier run with the same name left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "scan");
  }
  void TearDown() override {
    // The engine is dropped and its threads awaited before the simulator goes, so no job thread
    // still talks to a stopped simulator.
    engine_.reset();
    EXPECT_TRUE(ScanningApp::WaitForAllThreads(std::chrono::seconds(30)));
    sim_.reset();
    fs::remove_all(dir_);
  }

  void Start(sim::Scenario scenario, std::string destination = "", std::size_t downloadThreads = DOWNLOAD_THREADS,
             const std::string& pattern = "image-%T-%d", sim::RequestListener listener = nullptr) {
    // Each Start replaces the previous simulator and engine. Table tests must reset the old engine
    // and wait for its threads first.
    sim_ = std::make_unique<sim::ScannerSimulator>(std::move(scenario));
    // The listener is installed before Start so it sees the very first request.
    if (listener) sim_->SetRequestListener(std::move(listener));
    // A result not above 0 means the simulator did not start, and the test stops here.
    ASSERT_GT(sim_->Start(), 0);
    // An empty destination means the fixture's own scan folder; the error table passes a folder
    // that does not exist.
    if (destination.empty()) destination = (dir_ / "scan").string();
    // All three periods are 40 ms. The stop test below expects at least that gap between StopScan
    // and the next status.
    EngineTiming timing{std::chrono::milliseconds(40), std::chrono::milliseconds(40), std::chrono::milliseconds(40)};
    timing.downloadThreads = downloadThreads;
    // stopDrainLimit_ is read only here, so a test that changes it must do so before calling
    // Start.
    timing.stopDrainLimit = stopDrainLimit_;
    engine_ = ScanningApp::Create(sim_->Address(), destination, pattern, recorder_.Function(), timing);
    // These two settings become the SetConfiguration body that the first test checks verbatim.
    engine_->SetConfigSetting("ColorMode", "Color");
    engine_->SetConfigSetting("Resolution", 200);
  }

  // Runs a job to its completion event and until every thread of it has ended.
  void RunJob(bool saveMetadata = false, std::function<void()> whileRunning = nullptr) {
    engine_->StartScanning(saveMetadata);
    // whileRunning runs on the test thread during the job. An ASSERT inside it only returns from
    // the lambda, and RunJob still waits for completion.
    if (whileRunning) whileRunning();
    // One completion is waited for, then every thread; a second completion or any event after it
    // fails the checks below.
    ASSERT_TRUE(recorder_.WaitForCount(EVENT_SCAN_COMPLETED, 1));
    ASSERT_TRUE(ScanningApp::WaitForAllThreads(std::chrono::seconds(30)));
    const auto events = recorder_.Events();
    ASSERT_EQ(recorder_.Named(EVENT_SCAN_COMPLETED).size(), 1u);
    EXPECT_EQ(events.back().name, EVENT_SCAN_COMPLETED);
  }

  std::vector<Popup> Popups() const {
    std::vector<Popup> out;
    for (const auto& e : recorder_.Named(EVENT_POPUP_ERROR)) out.push_back(e.data);
    return out;
  }
  std::vector<std::string> StatusLines() const {
    std::vector<std::string> out;
    // The first data item of each status event is the status line.
    for (const auto& e : recorder_.Named(EVENT_STATUS_UPDATE)) out.push_back(e.data.at(0));
    return out;
  }
  std::vector<std::string> Operations() const {
    std::vector<std::string> out;
    for (const auto& r : sim_->Requests()) out.push_back(r.operation);
    return out;
  }
  // Takes the number after the last '/' of each request's path and sorts it, so concurrent
  // requests compare in a fixed order. Duplicates are kept, which is how retries show up.
  std::vector<long> Fetched(const std::string& operation) const {
    std::vector<long> numbers;
    for (const auto& r : sim_->RequestsFor(operation)) {
      numbers.push_back(std::stol(r.path.substr(r.path.rfind('/') + 1)));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
  }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    // Only names, in set order, from the fixture's scan folder.
    for (const auto& e : fs::directory_iterator(dir_ / "scan")) names.insert(e.path().filename().string());
    return names;
  }
  // Every event after the last request's log: [pop-up], EndSession's log, completion.
  std::vector<std::string> Ending() const {
    const auto events = recorder_.Events();
    std::vector<std::string> names;
    // The last three event names, or every event when fewer than three arrived.
    for (size_t i = events.size() >= 3 ? events.size() - 3 : 0; i < events.size(); ++i) names.push_back(events[i].name);
    return names;
  }

  // Starts at the library default; EndingsTable lowers it before each Start.
  std::chrono::milliseconds stopDrainLimit_ = request_rules::STOP_DRAIN_LIMIT;
  fs::path dir_;
  EventRecorder recorder_;
  std::unique_ptr<sim::ScannerSimulator> sim_;
  std::shared_ptr<ScanningApp> engine_;
};

// Inclusive on both ends; Range(1, 0) is empty.
std::vector<long> Range(long from, long to) {
  std::vector<long> v;
  for (long i = from; i <= to; ++i) v.push_back(i);
  return v;
}

// Checks request order, file contents, metadata as sent, deletes and the final status line for a
// clean four-page job with metadata.
TEST_F(EngineJob, WholeJobSavesEveryImageAndMetadataDeletesThemAndEndsTheSession) {
  sim::Scenario scenario;
  scenario.pages = 4;
  scenario.interval = std::chrono::milliseconds(30);
  Start(scenario);
  RunJob(true);

  const auto ops = Operations();
  ASSERT_GE(ops.size(), 4u);
  // The session is begun, configured and started before any status or image request.
  EXPECT_EQ(std::vector<std::string>(ops.begin(), ops.begin() + 3),
            (std::vector<std::string>{"BeginSession", "SetConfiguration", "StartScan"}));
  EXPECT_EQ(ops.back(), "EndSession");
  // The configuration is sent as one JSON object holding both settings set in Start.
  EXPECT_EQ(sim_->RequestsFor("SetConfiguration").at(0).body,
            R"({"Configuration": {"ColorMode": "Color", "Resolution": 200}})");
  // Each of the four pages is fetched, its metadata read and deleted exactly once.
  EXPECT_EQ(Fetched("GetImage"), Range(1, 4));
  EXPECT_EQ(Fetched("GetImageMetadata"), Range(1, 4));
  EXPECT_EQ(Fetched("DeleteImage"), Range(1, 4));
  EXPECT_TRUE(sim_->StoredImageNumbers().empty());
  EXPECT_FALSE(sim_->SessionOpen());

  // image-<14-digit stamp>-N.jpg and .json, the bytes as the scanner served them.
  const auto files = Files();
  // Eight files: one image and one metadata file per page.
  ASSERT_EQ(files.size(), 8u);
  const std::string first = *files.begin();
  // Only the length of the sample name matters, so %T must expand to exactly 14 characters.
  ASSERT_EQ(first.size(), std::string("image-20240101120000-1.jpg").size()) << first;
  // Skips the six characters of "image-" to get the stamp shared by all pages of the job.
  const std::string stamp = first.substr(6, 14);
  for (long n = 1; n <= 4; ++n) {
    const fs::path image = dir_ / "scan" / ("image-" + stamp + "-" + std::to_string(n) + ".jpg");
    const fs::path metadata = dir_ / "scan" / ("image-" + stamp + "-" + std::to_string(n) + ".json");
    EXPECT_TRUE(ReadFile(image) == sim_->ImageBytes(n)) << image;
    // The metadata reply is kept as sent (the simulator indents by two), not written again.
    const std::string text = ReadFile(metadata);
    scanner_api::Json parsed;
    ASSERT_TRUE(scanner_api::TryParseJson(text, parsed)) << metadata;
    EXPECT_EQ(parsed.value("ImageNumber", 0), n);
    // The metadata's byte count must match the size of the image file written for that page.
    EXPECT_EQ(parsed.value("ImageBytes", 0u), fs::file_size(image));
    // Prefix test: the file must start with the simulator's two-space indentation, proving the
    // reply was stored unchanged.
    EXPECT_EQ(text.rfind("{\n  \"ImageNumber\": ", 0), 0u) << text;
  }

  EXPECT_TRUE(Popups().empty());
  // A clean job ends with its last status line, EndSession's log and then the completion.
  EXPECT_EQ(Ending(), (std::vector<std::string>{EVENT_STATUS_UPDATE, EVENT_UPDATE_LOG, EVENT_SCAN_COMPLETED}));
  const std::string last = StatusLines().back();
  // rfind(prefix, 0) == 0 is a prefix test; the memory figure varies, so only the text before it
  // is fixed.
  EXPECT_EQ(last.rfind("Scanner State: Done Scanning" + TEXT_SPACER + "Images Available: 4" + TEXT_SPACER +
                           "Images Downloaded: 4" + TEXT_SPACER + "Images Stored in Scanner: 0" + TEXT_SPACER +
                           "Memory Available: ",
                       0),
            0u)
      << last;
}

TEST_F(EngineJob, ASlowImageHoldsBackNeitherThePollsNorTheOtherImages) {
  sim::Scenario scenario;
  scenario.pages = 3;
  scenario.interval = std::chrono::milliseconds(20);
  // Only image 1 is held for 600 ms, while pages arrive every 20 ms.
  sim::Fault slow = MakeFault("GetImage", "delay");
  slow.imageNumber = 1;
  slow.delayMs = 600;
  scenario.faults.push_back(slow);
  Start(scenario);
  RunJob();

  EXPECT_EQ(Fetched("GetImage"), Range(1, 3));
  EXPECT_EQ(Fetched("DeleteImage"), Range(1, 3));
  // While image 1 is held up, status polls go on and image 3 is fetched and deleted.
  const auto requests = sim_->Requests();
  // Index of the first matching request, or requests.size() when there is none.
  auto at = [&](const std::string& op, const std::string& path) {
    for (size_t i = 0; i < requests.size(); ++i) {
      if (requests[i].operation == op && requests[i].path == path) return i;
    }
    return requests.size();
  };
  const size_t get1 = at("GetImage", "/api/session/image/1");
  const size_t delete1 = at("DeleteImage", "/api/session/image/1");
  const size_t delete3 = at("DeleteImage", "/api/session/image/3");
  ASSERT_LT(delete1, requests.size());
  // Image 3 is deleted before image 1, so the slow download did not block later pages.
  EXPECT_LT(delete3, delete1);
  // Counts the status polls sent between image 1's request and its delete; at least 3 show the
  // polls never waited on it.
  const auto polls = std::count_if(requests.begin() + static_cast<long>(get1), requests.begin() + static_cast<long>(delete1),
                                   [](const sim::RecordedRequest& r) { return r.operation == "GetStatus"; });
  EXPECT_GE(polls, 3);
  // The job's final poll comes after the last delete.
  EXPECT_GT(sim_->RequestsFor("GetStatus").back().received, sim_->RequestsFor("DeleteImage").back().received);
  EXPECT_TRUE(Popups().empty());
}

TEST_F(EngineJob, ImagesOfOnePollStartTogetherAndTheDrainPollsUntilTheyEnd) {
  sim::Scenario scenario;
  scenario.pages = 3;
  scenario.interval = std::chrono::milliseconds(1);
  sim::Fault slow = MakeFault("GetImage", "delay");
  // No page number is set, so every image request is delayed 300 ms; pages come 1 ms apart.
  slow.delayMs = 300;
  scenario.faults.push_back(slow);
  Start(scenario);
  RunJob();

  const auto gets = sim_->RequestsFor("GetImage");
  const auto deletes = sim_->RequestsFor("DeleteImage");
  ASSERT_EQ(gets.size(), 3u);
  ASSERT_EQ(deletes.size(), 3u);
  // Every image request reached the scanner before any delete, so all three were in flight
  // together.
  for (const auto& get : gets) EXPECT_LT(get.received, deletes.front().received) << get.path;
  // Statuses keep coming while the images are on their way, and one more ends the job.
  const auto statuses = sim_->RequestsFor("GetStatus");
  const auto during = std::count_if(statuses.begin(), statuses.end(), [&](const sim::RecordedRequest& r) {
    return r.received > gets.back().received && r.received < deletes.front().received;
  });
  // At least three polls fall in the window between the last image request and the first delete.
  EXPECT_GE(during, 3);
  // One poll after the last delete confirms the finished state before the job ends.
  EXPECT_GT(statuses.back().received, deletes.back().received);
  EXPECT_EQ(StatusLines().back().rfind("Scanner State: Done Scanning" + TEXT_SPACER + "Images Available: 3" +
                                           TEXT_SPACER + "Images Downloaded: 3",
                                       0),
            0u);
}

TEST_F(EngineJob, StopSendsStopScanThenOneStatusAndStillFetchesWhatItReports) {
  sim::Scenario scenario;
  scenario.pages = 200;
  scenario.interval = std::chrono::milliseconds(30);
  Start(scenario);
  RunJob(false, [&] {
    // Waits for a status that still says Scanning and reports a non-zero count, so pages exist
    // when the stop is sent.
    ASSERT_TRUE(recorder_.WaitFor([](const RecordedEvent& e) {
      return e.name == EVENT_STATUS_UPDATE && e.data.at(0).find("Images Available: 0") == std::string::npos &&
             e.data.at(0).find("Scanner State: Scanning") == 0;
    }));
    engine_->AbortScan();
  });

  const auto requests = sim_->Requests();
  const auto stop = std::find_if(requests.begin(), requests.end(),
                                 [](const sim::RecordedRequest& r) { return r.operation == "StopScan"; });
  ASSERT_NE(stop, requests.end());
  // Exactly one StopScan reaches the scanner.
  EXPECT_EQ(sim_->RequestsFor("StopScan").size(), 1u);
  const auto status = std::find_if(stop, requests.end(),
                                   [](const sim::RecordedRequest& r) { return r.operation == "GetStatus"; });
  ASSERT_NE(status, requests.end());
  EXPECT_GE(status->received - stop->received, std::chrono::milliseconds(40));  // the stop wait
  const auto ops = Operations();
  const long scanned = sim_->ScannedPageTotal();
  // Fewer than 200 pages shows the scanner took the stop.
  EXPECT_LT(scanned, 200);
  // Every page the scanner scanned, and no other, is fetched and deleted once.
  EXPECT_EQ(Fetched("GetImage"), Range(1, scanned));
  EXPECT_EQ(Fetched("DeleteImage"), Range(1, scanned));
  EXPECT_EQ(Files().size(), static_cast<size_t>(scanned));
  EXPECT_EQ(ops.back(), "EndSession");
  EXPECT_TRUE(Popups().empty());
}

TEST_F(EngineJob, AStopBeforeTheScannerStartsSendsNoStartScanAndEndsTheSession) {
  sim::Scenario scenario;
  sim::Fault slow = MakeFault("SetConfiguration", "delay");
  // A 300 ms delay keeps the configuration in flight while the stop arrives.
  slow.delayMs = 300;  // the stop arrives while the configuration is on its way
  scenario.faults.push_back(slow);
  Start(scenario);
  RunJob(false, [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every 2 ms, for at most 10 s, until the configuration request has reached the
    // simulator.
    while (sim_->RequestsFor("SetConfiguration").empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(sim_->RequestsFor("SetConfiguration").empty());
    engine_->AbortScan();
  });

  // After a stop during configuration the job sends one status and ends the session; it never
  // starts the scanner.
  EXPECT_EQ(Operations(), (std::vector<std::string>{"BeginSession", "SetConfiguration", "GetStatus", "EndSession"}));
  EXPECT_EQ(sim_->ScannedPageTotal(), 0);
  EXPECT_TRUE(Popups().empty());
  EXPECT_FALSE(sim_->SessionOpen());
}

TEST_F(EngineJob, ConflictOnStartShowsThePageTextEndsTheSessionWithoutPopup) {
  sim::Scenario scenario;
  sim::Fault conflict = MakeFault("StartScan", "http-error");
  conflict.status = 409;
  // The body is an HTML error page, and the status line is expected to carry its text.
  conflict.body = "<html><head><title>409</title></head><body><h1>Conflict</h1>\n<p>Scanner busy</p></body></html>";
  scenario.faults.push_back(conflict);
  Start(scenario);
  RunJob();

  EXPECT_EQ(Operations(), (std::vector<std::string>{"BeginSession", "SetConfiguration", "StartScan", "EndSession"}));
  // The only status line is the page's text rather than a scanner status, and a conflict raises no
  // pop-up.
  EXPECT_EQ(StatusLines(), std::vector<std::string>{"409    Conflict \n Scanner busy"});
  EXPECT_TRUE(Popups().empty());
  EXPECT_FALSE(sim_->SessionOpen());
}

TEST_F(EngineJob, EachEndingShowsAtMostOnePopupByPrecedence) {
  const std::string noFolder = "missing-folder";
  // Fails the second status call and its retry, so that poll has no usable answer.
  sim::Fault badStatus = MakeFault("GetStatus", "http-error", 2);
  badStatus.times = 2;  // the poll and its second try
  // A status on the first call, and its retry, that has no State member.
  sim::Fault noState = MakeFault("GetStatus", "json", 1);
  noState.times = 2;
  noState.json = {{"Status", {{"ErrorNum", 0}, {"NumImagesScanned", 0}}}};
  // A count sent as text on both tries is unreadable, never "0 pages": the scanner is stopped
  // and emptied, and the job ends with the pop-up of a reply it cannot use.
  sim::Fault wrongTypes = MakeFault("GetStatus", "json", 1);
  wrongTypes.times = 2;
  wrongTypes.json = {{"Status", {{"State", "Scanning"}, {"NumImagesScanned", "2"}, {"PercentAvailable", nullptr}}}};
  // Appended to the pop-up when neither page's file could be written.
  const std::string twoLost =
      "2 scanned pages were not saved; they are still on the scanner, which discards them when the session ends.";
  // Each case runs a two-page job at 20 ms per page. The second value of errorAfterPages is the
  // scanner error number: 3 shows "Paper jam", 42 gets "Unknown error 42", and 0 shows nothing.
  const struct {
    const char* what;
    std::function<void(sim::Scenario&)> setUp;
    bool writable;
    std::vector<Popup> popups;
    std::optional<std::vector<long>> deleteRequests;  // none: depends on timing
  } cases[] = {
      {"clean job", [](sim::Scenario&) {}, true, {}, Range(1, 2)},
      {"scanner error 3", [](sim::Scenario& s) { s.errorAfterPages = std::make_pair(2, 3); }, true,
       {{"Scanner encountered an error", "Paper jam"}}, Range(1, 2)},
      {"scanner error outside the table", [](sim::Scenario& s) { s.errorAfterPages = std::make_pair(2, 42); }, true,
       {{"Scanner encountered an error", "Unknown error 42"}}, Range(1, 2)},
      {"error state with number 0", [](sim::Scenario& s) { s.errorAfterPages = std::make_pair(2, 0); }, true, {},
       Range(1, 2)},
      {"status request fails", [&](sim::Scenario& s) { s.pages = 2000; s.faults.push_back(badStatus); }, true,
       {{"Unable to complete scan", "Scanner returned an unknown GetStatus response"}}, std::nullopt},
      {"status without a state", [&](sim::Scenario& s) { s.faults.push_back(noState); }, true,
       {{"Unable to complete scan", "Scanner returned an unknown scanner state"}}, Range(1, 2)},
      {"status fields of the wrong type", [&](sim::Scenario& s) { s.faults.push_back(wrongTypes); }, true,
       {{"Unable to complete scan", "Scanner returned an unknown scanner state"}}, Range(1, 2)},
      // One more pass before the session ends gets the page.
      {"image request fails twice", [](sim::Scenario& s) { s.imageFailures[2] = 2; }, true, {}, Range(1, 2)},
      {"image request fails four times", [](sim::Scenario& s) { s.imageFailures[2] = 4; }, true,
       {{"Unable to complete scan",
         "Unable to get image from scanner\n\n1 scanned page was not saved; it is still on the scanner, which "
         "discards it when the session ends."}},
       Range(1, 1)},
      {"delete fails", [](sim::Scenario& s) { s.deleteFailures = {1}; }, true,
       {{"Unable to complete scan", "Unable to delete image from scanner"}}, std::vector<long>{1, 1, 2}},
      {"file cannot be written: the image stays on the scanner", [](sim::Scenario&) {}, false,
       {{"Unable to complete scan", "Unable to save image to disk\n\n" + twoLost}}, std::vector<long>{}},
      {"scanner error before a file error", [](sim::Scenario& s) { s.errorAfterPages = std::make_pair(2, 7); }, false,
       {{"Scanner encountered an error", "Cover Open\n\n" + twoLost}}, std::vector<long>{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Scenario scenario;
    scenario.pages = 2;
    scenario.interval = std::chrono::milliseconds(20);
    // setUp changes the scenario before Start copies it into the simulator.
    c.setUp(scenario);
    // The recorder is shared by every case, so the previous case's events are dropped first.
    recorder_.Clear();
    // Unwritable cases point the engine at a folder under dir_ that is never created.
    Start(scenario, c.writable ? "" : (dir_ / noFolder).string());
    RunJob();
    EXPECT_EQ(Popups(), c.popups);
    if (!c.popups.empty()) {
      // When a pop-up is shown it comes just before EndSession's log and the completion.
      EXPECT_EQ(Ending(), (std::vector<std::string>{EVENT_POPUP_ERROR, EVENT_UPDATE_LOG, EVENT_SCAN_COMPLETED}));
    }
    // nullopt skips the delete check; the failing-status case deletes a timing-dependent set.
    if (c.deleteRequests) {
      EXPECT_EQ(Fetched("DeleteImage"), *c.deleteRequests);
    }
    // The diagnostic lines leave through the event function, one per page that could not be written.
    const auto diagnostics = recorder_.Named(EVENT_DIAGNOSTIC);
    // Two diagnostics per unwritable case, one for each of its two pages.
    EXPECT_EQ(diagnostics.size(), c.writable ? 0u : 2u);
    for (const auto& e : diagnostics) EXPECT_EQ(e.data, std::vector<std::string>{"Error: Unable to write to disk"});
    EXPECT_EQ(Operations().back(), "EndSession");
    EXPECT_FALSE(sim_->SessionOpen());
    // Each case tears down its engine and simulator so the next Start begins fresh.
    engine_.reset();
    ASSERT_TRUE(ScanningApp::WaitForAllThreads(std::chrono::seconds(30)));
    sim_.reset();
  }
}

// Checks what the engine reports about saved pages through SavedPages, the per-page observer, the
// once-per-job hook and Progress, against the files and the scanner.
TEST_F(EngineJob, SavedPagesProgressObserverAndHookDescribeTheFilesOnDisk) {
  sim::Scenario scenario;
  scenario.pages = 5;
  scenario.interval = std::chrono::milliseconds(20);
  scenario.imageFailures[4] = 4;  // page 4 fails on both tries of both passes: it stays on the scanner
  Start(scenario);

  std::mutex lock;
  std::vector<SavedPage> observed;
  std::vector<std::string> observedOnDisk;  // each file as the observer found it
  std::optional<std::vector<SavedPage>> hooked;
  JobProgress atHook;
  size_t statusesAtHook = 0;
  size_t endsAtHook = 0;
  size_t completionsAtHook = 0;
  // Reading the file inside the observer proves it is complete on disk when the observer is told.
  engine_->SetPageSavedObserver([&](const SavedPage& page) {
    std::lock_guard<std::mutex> guard(lock);
    observed.push_back(page);
    observedOnDisk.push_back(ReadFile(page.path));
  });
  // Records the hook's view: pages, progress and how many statuses, session ends and completions
  // had happened by then.
  engine_->SetPagesSavedHook([&](ScanningApp& engine, const std::vector<SavedPage>& pages) {
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_FALSE(hooked.has_value()) << "the hook runs once per job";
    hooked = pages;
    atHook = engine.Progress();
    statusesAtHook = sim_->RequestsFor("GetStatus").size();
    endsAtHook = sim_->RequestsFor("EndSession").size();
    completionsAtHook = recorder_.Named(EVENT_SCAN_COMPLETED).size();
  });
  RunJob();

  // Page 4 is never saved, so the saved numbers skip it.
  const std::vector<long> savedNumbers{1, 2, 3, 5};
  const auto pages = engine_->SavedPages();
  std::vector<long> numbers;
  for (const auto& page : pages) {
    numbers.push_back(static_cast<long>(page.imageNumber));
    // Every saved page's file holds exactly the scanner's bytes, and its recorded size matches the
    // file.
    EXPECT_TRUE(ReadFile(page.path) == sim_->ImageBytes(page.imageNumber)) << page.path;
    EXPECT_EQ(page.bytes, fs::file_size(page.path)) << page.path;
  }
  EXPECT_EQ(numbers, savedNumbers);
  ASSERT_TRUE(hooked.has_value());
  ASSERT_EQ(hooked->size(), pages.size());
  // The hook receives the same pages, in the same order, as SavedPages returns afterwards.
  for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ((*hooked)[i].path, pages[i].path);
  // The hook comes after every page, the final status and the end of the session: a long
  // step (the PDF) never keeps the scanner in session. Completion follows it.
  EXPECT_EQ(statusesAtHook, sim_->RequestsFor("GetStatus").size());
  EXPECT_EQ(endsAtHook, 1u);
  EXPECT_EQ(completionsAtHook, 0u);
  // At the hook, four pages are saved and none is pending; page 4 was given up rather than left
  // owed.
  EXPECT_EQ(atHook.saved, 4);
  EXPECT_EQ(atHook.pending, 0);

  // The observer ran once for each of the four saved pages.
  ASSERT_EQ(observed.size(), 4u);
  for (size_t i = 0; i < observed.size(); ++i) {
    EXPECT_TRUE(observedOnDisk[i] == sim_->ImageBytes(observed[i].imageNumber)) << observed[i].path;
  }

  const JobProgress progress = engine_->Progress();
  EXPECT_EQ(progress.scanned, 5);
  EXPECT_EQ(progress.saved, 4);
  EXPECT_EQ(progress.pending, 0);
  std::uintmax_t bytes = 0;
  for (const auto& page : pages) bytes += page.bytes;
  // Progress bytes equal the sum of the saved pages' sizes.
  EXPECT_EQ(progress.bytes, bytes);
  // Page 4 failing four times ends the job with one pop-up naming one unsaved page.
  EXPECT_EQ(Popups(), (std::vector<Popup>{{"Unable to complete scan",
                                           "Unable to get image from scanner\n\n1 scanned page was not saved; it is "
                                           "still on the scanner, which discards it when the session ends."}}));
}

// Files ending in ".part" in the folder; the tests expect none to survive a job.
std::vector<fs::path> PartFiles(const fs::path& folder) {
  std::vector<fs::path> parts;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() == ".part") parts.push_back(e.path());
  }
  return parts;
}

// A close asks the job to stop; the job's own ending still saves every page the scanner scanned.
TEST_F(EngineJob, StopMidJobSavesAndDeletesEveryScannedPageWithPendingCountingDownThenEndsTheSession) {
  sim::Scenario scenario;
  scenario.pages = 10;
  scenario.interval = std::chrono::milliseconds(100);
  sim::Fault slow = MakeFault("GetImage", "delay");
  slow.delayMs = 120;  // downloads lag behind the scan, so pages are still owed when the stop comes
  scenario.faults.push_back(slow);
  // A single download thread makes downloads fall behind the 100 ms scan rate.
  Start(scenario, "", 1);

  std::mutex lock;
  std::vector<JobProgress> samples;  // as each page was saved
  engine_->SetPageSavedObserver([&](const SavedPage&) {
    // Progress is sampled inside the observer, before the test lock is taken.
    const JobProgress progress = engine_->Progress();
    std::lock_guard<std::mutex> guard(lock);
    samples.push_back(progress);
  });
  RunJob(false, [&] {
    ASSERT_TRUE(recorder_.WaitFor([](const RecordedEvent& e) {
      // Stops once a status has reported three available pages.
      return e.name == EVENT_STATUS_UPDATE && e.data.at(0).find("Images Available: 3") != std::string::npos;
    }));
    engine_->AbortScan();
  });

  const long scanned = sim_->ScannedPageTotal();
  ASSERT_LT(scanned, 10);
  // The stop took effect partway: at least 3 pages were scanned but not all 10.
  ASSERT_GE(scanned, 3);
  EXPECT_EQ(Fetched("DeleteImage"), Range(1, scanned));
  EXPECT_TRUE(sim_->StoredImageNumbers().empty());
  const auto pages = engine_->SavedPages();
  ASSERT_EQ(pages.size(), static_cast<size_t>(scanned));
  for (const auto& page : pages) EXPECT_TRUE(ReadFile(page.path) == sim_->ImageBytes(page.imageNumber)) << page.path;

  // StopScan, the status after it, the pages, then EndSession last.
  const auto ops = Operations();
  const auto stop = std::find(ops.begin(), ops.end(), "StopScan");
  ASSERT_NE(stop, ops.end());
  // After StopScan, the first request other than an image fetch or delete is a status.
  EXPECT_EQ(*std::find_if(stop + 1, ops.end(), [](const std::string& op) { return op != "GetImage" && op != "DeleteImage"; }),
            "GetStatus");
  EXPECT_EQ(ops.back(), "EndSession");
  // The session is ended once, as the very last request.
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "EndSession"), 1);
  EXPECT_FALSE(sim_->SessionOpen());
  EXPECT_TRUE(Popups().empty());

  // Once a status has reported every page, pending is what is left to save, down to 0.
  std::lock_guard<std::mutex> guard(lock);
  ASSERT_EQ(samples.size(), static_cast<size_t>(scanned));
  bool owed = false;
  for (const auto& p : samples) {
    // Only samples taken once a status had reported every page are checked.
    if (p.scanned != scanned) continue;
    // Pending is what is left to save: with 5 scanned and 3 saved, 2 are pending.
    EXPECT_EQ(p.pending, scanned - p.saved);
    owed = owed || p.pending > 0;
  }
  // At least one sample shows a page still owed, so the countdown was actually observed.
  EXPECT_TRUE(owed) << "no page was still owed after the last status";
  EXPECT_EQ(samples.back().pending, 0);
  EXPECT_EQ(engine_->Progress().pending, 0);
}

TEST_F(EngineJob, StopWhileTheScannerStopsAnsweringEndsAndDeletesNoPageWithoutItsFile) {
  sim::Scenario scenario;
  scenario.pages = 60;
  scenario.interval = std::chrono::milliseconds(15);
  // Large 256 KiB images make it likely that a transfer is cut off when the simulator stops.
  scenario.imageBytes = 256 * 1024;
  sim::Fault slow = MakeFault("GetImage", "delay");
  slow.delayMs = 80;
  scenario.faults.push_back(slow);
  Start(scenario, "", 2);
  RunJob(false, [&] {
    ASSERT_TRUE(recorder_.WaitFor([](const RecordedEvent& e) {
      return e.name == EVENT_STATUS_UPDATE && e.data.at(0).find("Images Available: 0") == std::string::npos &&
             e.data.at(0).find("Scanner State: Scanning") == 0;
    }));
    engine_->AbortScan();
    sim_->Stop();  // gone: every request from now on is refused or cut off
  });

  std::set<long> onDisk;
  for (const auto& page : engine_->SavedPages()) {
    EXPECT_TRUE(ReadFile(page.path) == sim_->ImageBytes(page.imageNumber)) << page.path;
    onDisk.insert(static_cast<long>(page.imageNumber));
  }
  // Every file in the folder belongs to a page the engine reports as saved.
  EXPECT_EQ(Files().size(), onDisk.size());
  // A download cut off by the simulator's shutdown leaves no ".part" file behind.
  EXPECT_TRUE(PartFiles(dir_ / "scan").empty());
  // Any page deleted from the scanner must have its file on disk.
  for (long n : Fetched("DeleteImage")) EXPECT_TRUE(onDisk.count(n)) << "page " << n << " deleted without its file";
  EXPECT_EQ(engine_->Progress().pending, 0);
}

TEST_F(EngineJob, APageCutOffMidBodyLeavesTheFileUnderItsNameUntouchedAndStaysOnTheScanner) {
  sim::Scenario scenario;
  scenario.pages = 2;
  scenario.interval = std::chrono::milliseconds(10);
  // A 512 KiB body gives the simulator room to drop the connection partway through.
  scenario.imageBytes = 512 * 1024;
  sim::Fault cut = MakeFault("GetImage", "drop-mid-body");
  cut.imageNumber = 2;
  scenario.faults.push_back(cut);
  Start(scenario, "", DOWNLOAD_THREADS, "page-%d");
  // A file from an earlier job already sits under page 2's name.
  std::ofstream(dir_ / "scan" / "page-2.jpg") << "the page of an earlier job";
  RunJob();

  // The cut-off download must not overwrite or truncate the existing file.
  EXPECT_EQ(ReadFile(dir_ / "scan" / "page-2.jpg"), "the page of an earlier job");
  EXPECT_TRUE(ReadFile(dir_ / "scan" / "page-1.jpg") == sim_->ImageBytes(1));
  EXPECT_TRUE(PartFiles(dir_ / "scan").empty());
  // Only page 1 is deleted; page 2 stays on the scanner.
  EXPECT_EQ(Fetched("DeleteImage"), Range(1, 1));
  const auto ledger = sim_->PageLedger();
  ASSERT_EQ(ledger.size(), 2u);
  EXPECT_FALSE(ledger[1].deleted);  // went with the session, as a page the job could not fetch
  EXPECT_EQ(Popups(), (std::vector<Popup>{{"Unable to complete scan",
                                           "Unable to get image from scanner\n\n1 scanned page was not saved; it is "
                                           "still on the scanner, which discards it when the session ends."}}));
}

// A feeder that finishes its sheets after the stop: the job polls until the scanner has
// stopped and saves every page it scanned, the ones after the stop included.
TEST_F(EngineJob, AfterAStopTheJobWaitsForTheScannerAndSavesEveryPageItScannedMeanwhile) {
  sim::Scenario scenario;
  scenario.pages = 200;
  scenario.interval = std::chrono::milliseconds(100);
  // After the stop, the simulated feeder keeps scanning for two more seconds.
  scenario.scanAfterStop = std::chrono::milliseconds(2000);
  Start(scenario);
  long scannedAtStop = 0;
  RunJob(false, [&] {
    ASSERT_TRUE(recorder_.WaitFor([](const RecordedEvent& e) {
      return e.name == EVENT_STATUS_UPDATE && e.data.at(0).find("Images Available: 2") != std::string::npos;
    }));
    scannedAtStop = sim_->ScannedPageTotal();
    engine_->AbortScan();
  });

  const long scanned = sim_->ScannedPageTotal();
  // At 100 ms a page, two seconds allow about 20 more pages; 15 leaves room for timing.
  EXPECT_GE(scanned, scannedAtStop + 15) << "the scanner went on for two seconds after the stop";
  EXPECT_LT(scanned, 200);
  // Pages scanned after the stop are fetched and deleted like the rest.
  EXPECT_EQ(Fetched("GetImage"), Range(1, scanned));
  EXPECT_EQ(Fetched("DeleteImage"), Range(1, scanned));
  EXPECT_EQ(Files().size(), static_cast<size_t>(scanned));
  EXPECT_TRUE(sim_->StoredImageNumbers().empty());
  // Asked again while it still said "Scanning": the first request may not have reached it.
  EXPECT_GE(sim_->RequestsFor("StopScan").size(), 2u);
  // The session ends after the status that said the scanner had stopped.
  const auto ops = Operations();
  EXPECT_EQ(ops.back(), "EndSession");
  const auto statuses = StatusLines();
  // At least one status line reports Done Scanning.
  EXPECT_NE(std::find_if(statuses.begin(), statuses.end(),
                         [](const std::string& line) { return line.rfind("Scanner State: Done Scanning", 0) == 0; }),
            statuses.end());
  EXPECT_TRUE(Popups().empty());
}

TEST_F(EngineJob, TheWaitForAStoppedScannerIsBounded) {
  sim::Scenario scenario;
  scenario.pages = 200;
  scenario.interval = std::chrono::milliseconds(50);
  // The scanner keeps scanning for a minute, longer than the job may wait.
  scenario.scanAfterStop = std::chrono::milliseconds(60000);  // never stops in time
  // Builds the engine directly so its drain limit is 400 ms; the fixture's Start would use the
  // member's value and set configuration.
  sim_ = std::make_unique<sim::ScannerSimulator>(scenario);
  ASSERT_GT(sim_->Start(), 0);
  EngineTiming timing{std::chrono::milliseconds(40), std::chrono::milliseconds(40), std::chrono::milliseconds(40)};
  timing.stopDrainLimit = std::chrono::milliseconds(400);
  engine_ = ScanningApp::Create(sim_->Address(), (dir_ / "scan").string(), "image-%T-%d", recorder_.Function(), timing);
  RunJob(false, [&] {
    ASSERT_TRUE(recorder_.WaitFor([](const RecordedEvent& e) {
      return e.name == EVENT_STATUS_UPDATE && e.data.at(0).find("Images Available: 0") == std::string::npos;
    }));
    engine_->AbortScan();
  });
  const auto stop = sim_->RequestsFor("StopScan").at(0).received;
  const auto end = sim_->RequestsFor("EndSession").at(0).received;
  // From the stop to the session end takes under 2 s despite the scanner never stopping.
  EXPECT_LT(end - stop, std::chrono::milliseconds(2000));
  for (const auto& status : sim_->RequestsFor("GetStatus")) {
    if (status.received > stop) {
      // No status is sent later than 1.5 s after the stop.
      EXPECT_LT(status.received - stop, std::chrono::milliseconds(1500));
    }
  }
  EXPECT_EQ(Operations().back(), "EndSession");
}

// One lost reply after a stop is a reply lost, not a silent scanner: the page is asked for
// again and every page after it is still fetched.
TEST_F(EngineJob, AfterAStopOneLostReplyIsAskedForAgainAndNoPageIsSkipped) {
  sim::Scenario scenario;
  scenario.pages = 40;
  scenario.interval = std::chrono::milliseconds(60);
  scenario.scanAfterStop = std::chrono::milliseconds(500);
  sim::Fault slow = MakeFault("GetImage", "delay");
  slow.delayMs = 50;
  scenario.faults.push_back(slow);
  // Drops the first request for image 6, so one reply is lost after the stop.
  sim::Fault lost = MakeFault("GetImage", "drop", 1);
  lost.imageNumber = 6;
  // Placed at the front of the fault list, ahead of the delay fault.
  scenario.faults.insert(scenario.faults.begin(), lost);
  Start(scenario, "", 1);
  RunJob(false, [&] {
    ASSERT_TRUE(recorder_.WaitFor([](const RecordedEvent& e) {
      return e.name == EVENT_STATUS_UPDATE && e.data.at(0).find("Images Available: 2") != std::string::npos;
    }));
    engine_->AbortScan();
  });

  const long scanned = sim_->ScannedPageTotal();
  ASSERT_GT(scanned, 6);
  std::vector<long> expectedGets = Range(1, scanned);
  // Range gives 1..n with 6 at index 5; inserting at index 6 adds the second request for 6,
  // matching the sorted list.
  expectedGets.insert(expectedGets.begin() + 6, 6);  // image 6 twice
  EXPECT_EQ(Fetched("GetImage"), expectedGets);
  EXPECT_EQ(Fetched("DeleteImage"), Range(1, scanned));
  // Despite the lost reply, every scanned page was saved.
  EXPECT_EQ(engine_->SavedPages().size(), static_cast<size_t>(scanned));
  EXPECT_TRUE(Popups().empty());
}

// Each page file and its metadata reach stable storage (file, rename, folder) before the
// request that deletes the page from the scanner goes out.
TEST_F(EngineJob, EveryPageAndMetadataFileIsSyncedBeforeItsDeleteIsSent) {
  sim::Scenario scenario;
  scenario.pages = 4;
  scenario.interval = std::chrono::milliseconds(20);
  Start(scenario, "", DOWNLOAD_THREADS, "page-%d");
  struct Sync {
    std::thread::id thread;
    std::string path;
    std::chrono::steady_clock::time_point at;
  };
  std::mutex lock;
  std::vector<Sync> syncs;
  // Wraps fsync, keeping its result and recording which thread synced which path and when.
  engine_->SetFileSync([&](int fd, const std::string& path) {
    const int result = ::fsync(fd);
    std::lock_guard<std::mutex> guard(lock);
    syncs.push_back({std::this_thread::get_id(), path, std::chrono::steady_clock::now()});
    return result;
  });
  RunJob(true);

  std::lock_guard<std::mutex> guard(lock);
  // Four pages with metadata, four syncs each.
  ASSERT_EQ(syncs.size(), 16u);  // per page: page file, folder, metadata file, folder
  for (long n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    const auto deletes = sim_->RequestsFor("DeleteImage");
    const auto del = std::find_if(deletes.begin(), deletes.end(), [&](const sim::RecordedRequest& r) {
      return r.path == "/api/session/image/" + std::to_string(n);
    });
    ASSERT_NE(del, deletes.end());
    // The synced file name extends the final name after a dot, so the data is synced under another
    // name before taking its own.
    for (const std::string extension : {".jpg.", ".json."}) {
      const std::string prefix = (dir_ / "scan" / ("page-" + std::to_string(n) + extension)).string();
      const auto file = std::find_if(syncs.begin(), syncs.end(), [&](const Sync& s) { return s.path.rfind(prefix, 0) == 0; });
      ASSERT_NE(file, syncs.end()) << prefix;
      // The next sync on the same thread is taken as that file's folder sync.
      const auto folder = std::find_if(file + 1, syncs.end(), [&](const Sync& s) { return s.thread == file->thread; });
      ASSERT_NE(folder, syncs.end());
      EXPECT_EQ(folder->path, (dir_ / "scan").string());
      // The folder sync finished before the scanner received that page's delete.
      EXPECT_LT(folder->at, del->received);
    }
  }
  EXPECT_TRUE(sim_->StoredImageNumbers().empty());
}

// The command line's way: a file already in the folder is never replaced; the page takes the
// next free name and says so.
TEST_F(EngineJob, KeepingExistingFilesGivesAPageTheNextFreeNameAndItsMetadataTheSame) {
  sim::Scenario scenario;
  scenario.pages = 2;
  scenario.interval = std::chrono::milliseconds(20);
  Start(scenario, "", DOWNLOAD_THREADS, "page-%d");
  // page-1.jpg and page-1-2.jpg are both taken, so page 1 must use page-1-3.
  std::ofstream(dir_ / "scan" / "page-1.jpg") << "an earlier page 1";
  std::ofstream(dir_ / "scan" / "page-1-2.jpg") << "an earlier page 1, again";
  engine_->KeepExistingFiles(true);
  RunJob(true);

  EXPECT_EQ(ReadFile(dir_ / "scan" / "page-1.jpg"), "an earlier page 1");
  EXPECT_EQ(ReadFile(dir_ / "scan" / "page-1-2.jpg"), "an earlier page 1, again");
  const auto pages = engine_->SavedPages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].path, (dir_ / "scan" / "page-1-3.jpg").string());
  // The metadata file takes the same free name as its image.
  EXPECT_EQ(pages[0].metadataPath, (dir_ / "scan" / "page-1-3.json").string());
  EXPECT_EQ(pages[1].path, (dir_ / "scan" / "page-2.jpg").string());
  EXPECT_EQ(pages[1].metadataPath, (dir_ / "scan" / "page-2.json").string());
  for (const auto& page : pages) EXPECT_TRUE(ReadFile(page.path) == sim_->ImageBytes(page.imageNumber)) << page.path;
  // Six files: the two planted ones plus an image and a metadata file for each page.
  EXPECT_EQ(Files().size(), 6u);
  EXPECT_TRUE(Popups().empty());
}

// A reply that is not the page is a failed try: it never becomes a file under the page's name,
// the page is not deleted on its strength, and the second try saves the page.
class EngineNonPageReply : public EngineJob, public testing::WithParamInterface<test_support::NonPageReply> {};

TEST_P(EngineNonPageReply, IsAFailedTryAndThePageIsSavedFromTheSecond) {
  const test_support::NonPageReply& c = GetParam();
  sim::Scenario scenario;
  scenario.pages = 3;
  scenario.interval = std::chrono::milliseconds(20);
  scenario.format = c.format;
  scenario.faults = {c.fault};
  Start(scenario);
  RunJob();

  // Image 2's requests in the order the scanner got them: two tries, then the delete.
  std::vector<std::string> image2;
  // Requests for image 2, in arrival order, matched by a path ending in "/2".
  for (const auto& r : sim_->Requests())
    if ((r.operation == "GetImage" || r.operation == "DeleteImage") && r.path.ends_with("/2")) image2.push_back(r.operation);
  EXPECT_EQ(image2, (std::vector<std::string>{"GetImage", "GetImage", "DeleteImage"}));
  const auto pages = engine_->SavedPages();
  ASSERT_EQ(pages.size(), 3u);
  for (const auto& page : pages) {
    // The stamped name is kept from an earlier file, so a bad first try would show as NAME-2.
    const std::string suffix = "-" + std::to_string(page.imageNumber) + fs::path(page.path).extension().string();
    EXPECT_TRUE(page.path.ends_with(suffix)) << page.path;
    EXPECT_TRUE(ReadFile(page.path) == sim_->ImageBytes(page.imageNumber)) << page.path;
  }
  EXPECT_EQ(Files().size(), 3u);
  EXPECT_TRUE(Popups().empty());
}

// Each parameter's own name becomes the test's name.
INSTANTIATE_TEST_SUITE_P(Replies, EngineNonPageReply, testing::ValuesIn(test_support::NonPageReplies(2)),
                         [](const auto& info) { return std::string(info.param.name); });

// Not a page on both tries, nor on both tries of the pass before the end: nothing under the
// page's name, the page stays on the scanner, and the job says so.
TEST_F(EngineJob, AReplyThatIsNotThePageOnBothTriesLeavesNoFileAndThePageOnTheScanner) {
  sim::Scenario scenario;
  scenario.pages = 2;
  scenario.interval = std::chrono::milliseconds(20);
  // cut-close on image 2 four times covers both tries of both passes.
  sim::Fault cut = test_support::FirstTryOfImage(2, "cut-close");
  cut.times = 4;
  scenario.faults = {cut};
  Start(scenario, "", DOWNLOAD_THREADS, "page-%d");
  RunJob();
  // Only page 1's file exists; nothing was written under page 2's name.
  EXPECT_EQ(Files(), (std::set<std::string>{"page-1.jpg"}));
  EXPECT_EQ(Fetched("DeleteImage"), Range(1, 1));
  EXPECT_EQ(Popups(), (std::vector<Popup>{{"Unable to complete scan",
                                           "Unable to get image from scanner\n\n1 scanned page was not saved; it is "
                                           "still on the scanner, which discards it when the session ends."}}));
}

// A pattern with the job's time stamp never replaces a file: a clock set back would otherwise
// put this job's pages over an earlier job's. Without the stamp the pattern overwrites.
TEST_F(EngineJob, AStampedNameNeverReplacesAFileAndAnUnstampedOneOverwrites) {
  for (const std::string pattern : {"page-%T-%d", "page-%d"}) {
    SCOPED_TRACE(pattern);
    sim::Scenario scenario;
    scenario.pages = 1;
    scenario.interval = std::chrono::milliseconds(20);
    Start(scenario, "", DOWNLOAD_THREADS, pattern);
    // The job's stamp is taken when it starts; files of "every" second around it stand ready.
    const std::string earlier = "a page of an earlier job";
    const auto now = std::chrono::system_clock::now();
    std::set<std::string> planted;
    // Plants one file per second from 1 s before to 3 s after now, so the job's stamp lands on a
    // planted name.
    for (int delta = -1; delta <= 3; ++delta) {
      const std::time_t t = std::chrono::system_clock::to_time_t(now + std::chrono::seconds(delta));
      std::tm local{};
      localtime_r(&t, &local);
      char stamp[32];
      std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
      // Without %T every planted name is page-1.jpg, which the job then overwrites.
      std::string name = pattern == "page-%d" ? "page-1.jpg" : "page-" + std::string(stamp) + "-1.jpg";
      std::ofstream(dir_ / "scan" / name) << earlier;
      planted.insert(name);
    }
    RunJob();
    const auto pages = engine_->SavedPages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(ReadFile(pages[0].path) == sim_->ImageBytes(1));
    if (pattern == "page-%d") {
      EXPECT_EQ(pages[0].path, (dir_ / "scan" / "page-1.jpg").string());
    } else {
      // The stamped pattern finds its name taken and uses the -2 variant.
      EXPECT_TRUE(pages[0].path.ends_with("-1-2.jpg")) << pages[0].path;
      // Every planted file keeps the text it was written with.
      for (const std::string& name : planted) EXPECT_EQ(ReadFile(dir_ / "scan" / name), earlier) << name;
    }
    engine_.reset();
    EXPECT_TRUE(ScanningApp::WaitForAllThreads(std::chrono::seconds(30)));
    recorder_.Clear();
    // A fresh folder for the next pattern, so its planted files start from nothing.
    fs::remove_all(dir_ / "scan");
    fs::create_directories(dir_ / "scan");
  }
}

TEST_F(EngineJob, DownloadsRunInParallelButNeverMoreThanThePoolAllows) {
  std::mutex lock;
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::chrono::steady_clock::time_point>> spans;
  sim::Scenario scenario;
  scenario.pages = 12;
  scenario.interval = std::chrono::milliseconds(1);
  sim::Fault slow = MakeFault("GetImage", "delay");
  slow.delayMs = 60;
  scenario.faults.push_back(slow);
  // Records each image request's span from its receipt to when the listener runs; every image
  // request is delayed 60 ms.
  Start(scenario, "", 3, "image-%T-%d", [&](const sim::RecordedRequest& request, int) {
    if (request.operation != "GetImage") return;
    std::lock_guard<std::mutex> guard(lock);
    spans.emplace_back(request.received, std::chrono::steady_clock::now());
  });
  RunJob();

  EXPECT_EQ(Fetched("DeleteImage"), Range(1, 12));
  std::lock_guard<std::mutex> guard(lock);
  ASSERT_EQ(spans.size(), 12u);
  size_t most = 0;
  // At each span's midpoint, counts how many spans cover it; the highest count is the peak
  // overlap.
  for (const auto& [from, to] : spans) {
    const auto at = from + (to - from) / 2;
    most = std::max<size_t>(most, std::count_if(spans.begin(), spans.end(), [&](const auto& other) {
                              return other.first <= at && at <= other.second;
                            }));
  }
  // Never more than the pool's 3 at once, and at least 2, so downloads did run in parallel.
  EXPECT_LE(most, 3u);
  EXPECT_GE(most, 2u);
}

TEST_F(EngineJob, JobKeepsItsEngineAliveAfterTheLastOutsideReferenceIsGone) {
  sim::Scenario scenario;
  scenario.pages = 3;
  scenario.interval = std::chrono::milliseconds(20);
  Start(scenario);
  std::weak_ptr<ScanningApp> watch = engine_;
  // Drops the test's reference while the job runs; the job still finishes every page.
  RunJob(false, [&] { engine_.reset(); });
  EXPECT_EQ(Fetched("DeleteImage"), Range(1, 3));
  EXPECT_EQ(Files().size(), 3u);
  // After the job's threads end, no reference to the engine remains.
  EXPECT_TRUE(watch.expired());
}


// How each ending leaves the pages, what it sends and what the user is told. A status the job
// cannot read or believe is never "0 pages", a stop the scanner did not take is told, a scanner
// that is gone holds the job for one page's tries, not every page's.
TEST_F(EngineJob, EndingsTable) {
  // A fault that changes one member of the status reply; form picks how, with value giving the new
  // content when used.
  const auto statusMember = [](const std::string& member, const std::string& form, const sim::Json& value = nullptr) {
    sim::Fault f = MakeFault("GetStatus", "status-member");
    f.member = member;
    f.form = form;
    f.json = value;
    return f;
  };
  // A status for the given call and number of times that says Scanning with the given count of
  // scanned and stored pages.
  const auto jsonStatus = [](int call, int times, long scanned) {
    sim::Fault f = MakeFault("GetStatus", "json", call);
    f.times = times;
    f.json = {{"Status",
               {{"State", "Scanning"}, {"ErrorNum", 0}, {"NumImagesScanned", scanned}, {"NumImagesStored", scanned},
                {"PercentAvailable", 90}}}};
    return f;
  };
  const std::string unknownState = "Scanner returned an unknown scanner state";
  const std::string threeLost =
      "3 scanned pages were not saved; they are still on the scanner, which discards them when the session ends.";
  // Each case sets up its scenario, optionally stops after two pages, and checks the outcome
  // itself.
  struct Case {
    const char* what;
    std::function<void(sim::Scenario&)> setUp;
    bool stopAfterTwoPages;
    // What is checked afterwards: files on disk, requests, pop-ups, the completion's coun
    std::function<void(const std::vector<Popup>&, const std::vector<std::string>& completion)> check;
  };
  // Cases default to three pages with no pause between them; setUp may change that.
  const Case cases[] = {
      {"mistyped count",
       [&](sim::Scenario& s) { s.faults = {statusMember("NumImagesScanned", "text")}; }, false,
       [&](const std::vector<Popup>& popups, const std::vector<std::string>& completion) {
         EXPECT_TRUE(Files().empty());
         EXPECT_EQ(sim_->RequestsFor("StopScan").size(), 1u);
         // An unreadable count fetches nothing, stops the scanner once, and leaves all three pages
         // on it.
         EXPECT_TRUE(sim_->RequestsFor("GetImage").empty());
         EXPECT_EQ(popups, (std::vector<Popup>{{"Unable to complete scan", unknownState + "\n\n" + threeLost}}));
         // The completion's data is the number of pages not saved.
         EXPECT_EQ(completion, std::vector<std::string>{"3"});
       }},
      {"missing count",
       [&](sim::Scenario& s) { s.faults = {statusMember("NumImagesScanned", "missing")}; }, false,
       [&](const std::vector<Popup>& popups, const std::vector<std::string>& completion) {
         EXPECT_TRUE(Files().empty());
         EXPECT_EQ(popups, (std::vector<Popup>{{"Unable to complete scan", unknownState + "\n\n" + threeLost}}));
         EXPECT_EQ(completion, std::vector<std::string>{"3"});
       }},
      {"huge count",
       [&](sim::Scenario& s) { s.faults = {statusMember("NumImagesScanned", "value", 4294967295LL)}; }, false,
       [&](const std::vector<Popup>& popups, const std::vector<std::string>& completion) {
         // A count far beyond the three pages scanned is not believed; no page is requested.
         EXPECT_TRUE(sim_->RequestsFor("GetImage").empty()) << "no page number beyond the scanner is asked for";
         EXPECT_EQ(popups, (std::vector<Popup>{{"Unable to complete scan", unknownState + "\n\n" + threeLost}}));
         EXPECT_EQ(completion, std::vector<std::string>{"3"});
       }},
      {"count going down",
       // Poll 1 says 2 pages, polls 2 and 3 (its retry) say 1, then the scanner's own "Done Scanning", 3.
       [&](sim::Scenario& s) { s.faults = {jsonStatus(1, 1, 2), jsonStatus(2, 2, 1)}; }, false,
       [&](const std::vector<Popup>& popups, const std::vector<std::string>& completion) {
         EXPECT_EQ(Files().size(), 3u);
         EXPECT_EQ(Fetched("DeleteImage"), Range(1, 3));
         EXPECT_EQ(sim_->RequestsFor("StopScan").size(), 1u);
         // All three pages are saved, so the pop-up has no lost-pages text and the completion is
         // empty.
         EXPECT_EQ(popups, (std::vector<Popup>{{"Unable to complete scan", unknownState}}));
         EXPECT_TRUE(completion.empty());
       }},
      {"StopScan lost once",
       [&](sim::Scenario& s) {
         s.pages = 200;
         s.interval = std::chrono::milliseconds(30);
         s.faults = {MakeFault("StopScan", "drop", 1)};
       },
       true,
       [&](const std::vector<Popup>& popups, const std::vector<std::string>& completion) {
         const long scanned = sim_->ScannedPageTotal();
         EXPECT_LT(scanned, 200);
         EXPECT_EQ(Files().size(), static_cast<size_t>(scanned));
         EXPECT_TRUE(sim_->StoredImageNumbers().empty());
         // The first StopScan is lost, so it is sent once more.
         EXPECT_EQ(sim_->RequestsFor("StopScan").size(), 2u);
         EXPECT_TRUE(popups.empty());
         EXPECT_TRUE(completion.empty());
       }},
      {"StopScan ignored past the limit",
       [&](sim::Scenario& s) {
         s.pages = 300;
         s.interval = std::chrono::milliseconds(30);
         s.ignoreStopScan = true;
       },
       true,
       [&](const std::vector<Popup>& popups, const std::vector<std::string>& completion) {
         EXPECT_GE(sim_->RequestsFor("StopScan").size(), 3u) << "asked again while it said Scanning";
         ASSERT_EQ(popups.size(), 1u);
         EXPECT_EQ(popups[0][0], "Unable to complete scan");
         EXPECT_EQ(popups[0][1].rfind("The scanner did not stop scanning. ", 0), 0u) << popups[0][1];
         ASSERT_EQ(completion.size(), 1u);
         // Pages it reported and the job could not fetch in time are counted; the ones it scans
         // after its last status cannot be.
         const long long notSaved = std::stoll(completion[0]);
         EXPECT_GE(notSaved, 0);
         if (notSaved > 1) {
           EXPECT_NE(popups[0][1].find(completion[0] + " scanned pages were not saved"), std::string::npos);
         }
         // Files saved plus pages reported not saved equal the pages the engine saw scanned.
         EXPECT_EQ(static_cast<long long>(Files().size()) + notSaved, engine_->Progress().scanned);
         // Told before the session ends.
         const auto events = recorder_.Events();
         const auto popup = std::find_if(events.begin(), events.end(),
                                         [](const RecordedEvent& e) { return e.name == EVENT_POPUP_ERROR; });
         const auto end = std::find_if(events.begin(), events.end(), [](const RecordedEvent& e) {
           return e.name == EVENT_UPDATE_LOG && e.data.at(0).find("DELETE ") != std::string::npos &&
                  e.data.at(0).find("/api/session?") != std::string::npos;
         });
         // The pop-up comes before the log of the DELETE request that ends the session.
         EXPECT_LT(popup - events.begin(), end - events.begin());
       }},
      {"scanner gone after Done Scanning",
       [&](sim::Scenario& s) {
         s.pages = 12;
         s.interval = std::chrono::milliseconds(0);
         // From the second status on, every status goes unanswered.
         sim::Fault gone = MakeFault("GetStatus", "drop", 2);
         gone.times = 1000;
         sim::Fault endGone = MakeFault("EndSession", "drop");
         s.faults = {gone, MakeFault("GetImage", "drop"), endGone};
       },
       false,
       [&](const std::vector<Popup>& popups, const std::vector<std::string>& completion) {
         EXPECT_TRUE(Files().empty());
         // The tries of the pages in flight when it fell silent, not two per page.
         EXPECT_LE(sim_->RequestsFor("GetImage").size(), 2 * DOWNLOAD_THREADS);
         // EndSession is tried twice: the first is dropped and the second is its repeat.
         EXPECT_EQ(sim_->RequestsFor("EndSession").size(), 2u);
         EXPECT_EQ(popups, (std::vector<Popup>{{"Unable to complete scan",
                                                 "Unable to get image from scanner\n\n12 scanned pages were not saved; "
                                                 "they are still on the scanner, which discards them when the "
                                                 "session ends."}}));
         // All twelve pages remain on the scanner.
         EXPECT_EQ(completion, std::vector<std::string>{"12"});
       }},
      {"unknown state",
       [&](sim::Scenario& s) { s.faults = {statusMember("State", "value", "Warming Up")}; }, false,
       [&](const std::vector<Popup>& popups, const std::vector<std::string>& completion) {
         EXPECT_EQ(Files().size(), 3u);
         EXPECT_EQ(sim_->RequestsFor("StopScan").size(), 1u);
         const auto ops = Operations();
         // The stop is sent before any page is fetched.
         EXPECT_LT(std::find(ops.begin(), ops.end(), "StopScan") - ops.begin(),
                   std::find(ops.begin(), ops.end(), "GetImage") - ops.begin());
         EXPECT_EQ(popups, (std::vector<Popup>{{"Unable to complete scan", unknownState}}));
         EXPECT_TRUE(completion.empty());
       }},
      {"a page that fails twice then answers",
       [&](sim::Scenario& s) { s.imageFailures[2] = 2; }, false,
       [&](const std::vector<Popup>& popups, const std::vector<std::string>& completion) {
         EXPECT_EQ(Files().size(), 3u);
         // Page 2 fails its two tries and is fetched on the final pass, so it is requested three
         // times.
         EXPECT_EQ(Fetched("GetImage"), (std::vector<long>{1, 2, 2, 2, 3}));
         EXPECT_TRUE(popups.empty());
         EXPECT_TRUE(completion.empty());
       }},
      {"StartScan answered half, the scanner started",
       [&](sim::Scenario& s) { s.faults = {MakeFault("StartScan", "drop-mid-body")}; }, false,
       [&](const std::vector<Popup>& popups, const std::vector<std::string>& completion) {
         EXPECT_EQ(Files().size(), 3u);
         EXPECT_TRUE(popups.empty());
         EXPECT_TRUE(completion.empty());
       }},
      {"StartScan lost, the scanner did not start",
       [&](sim::Scenario& s) { s.faults = {MakeFault("StartScan", "drop")}; }, false,
       [&](const std::vector<Popup>& popups, const std::vector<std::string>& completion) {
         // A lost StartScan is followed by one status and the session end, with no page requests.
         EXPECT_EQ(Operations(), (std::vector<std::string>{"BeginSession", "SetConfiguration", "StartScan",
                                                             "GetStatus", "EndSession"}));
         // This case shows the generic scanner error under its own title.
         EXPECT_EQ(popups, (std::vector<Popup>{{"Unable to start scan", GENERIC_SCANNER_ERROR}}));
         EXPECT_TRUE(completion.empty());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Scenario scenario;
    scenario.pages = 3;
    scenario.interval = std::chrono::milliseconds(0);
    c.setUp(scenario);
    recorder_.Clear();
    // A fresh folder per case, since Files checks count every file in it.
    fs::remove_all(dir_ / "scan");
    fs::create_directories(dir_ / "scan");
    // Set before Start, which passes it to the engine.
    stopDrainLimit_ = std::chrono::milliseconds(400);
    Start(scenario);
    RunJob(false, [&] {
      if (!c.stopAfterTwoPages) return;
      ASSERT_TRUE(recorder_.WaitFor([](const RecordedEvent& e) {
        return e.name == EVENT_STATUS_UPDATE && e.data.at(0).find("Images Available: 2") != std::string::npos;
      }));
      engine_->AbortScan();
    });
    // The data of the latest completion event.
    c.check(Popups(), recorder_.Named(EVENT_SCAN_COMPLETED).back().data);
    EXPECT_EQ(Operations().back(), "EndSession");
    engine_.reset();
    ASSERT_TRUE(ScanningApp::WaitForAllThreads(std::chrono::seconds(30)));
    sim_.reset();
  }
}

}  // namespace
}  // namespace scan_engine
