// The one-button job against the scanner simulator: files on disk, the requests as the
// scanner received them, log blocks, status texts and pop-ups.
#include <functional>
#include <map>
#include <regex>

#include <cerrno>
#include <cstring>

#include "onetap/log_block.h"
#include "session_notes/rescue_texts.h"
#include "durable_files/whole_file.h"
#include "onetap/scan_job.h"
#include "scanner_api/capabilities.h"
#include "simulator/known_text.h"
#include "tests/job_pdf/pdf_contents.h"
#include "tests/onetap/job_fixture.h"
#include "tests/test_support/non_page_replies.h"

namespace {

using onetap::NO_RESPONSE_TEXT;
using onetap_test::FastTiming;
using onetap_test::JobFixture;
using PopUps = std::vector<std::pair<std::string, std::string>>;

std::string ReadFile(const std::filesystem::path& path) {
  std::string bytes;
  durable_files::ReadWholeFile(path.string(), bytes);
  return bytes;
}

class OnetapJob : public JobFixture {
 protected:
  // Some program was started (waited for or not) with `path` in one of its arguments.
  bool Launched(const std::string& path) const {
    auto calls = launcher_.Waited();
    for (const auto& argv : launcher_.Started()) calls.push_back(argv);
    for (const auto& argv : calls)
      for (const std::string& arg : argv)
        if (arg.find(path) != std::string::npos) return true;
    return false;
  }
};

TEST_F(OnetapJob, PagesFetchedDuringAndAfterThePollThenFileBrowserOnImageOne) {
  sim::Scenario scenario;
  scenario.pages = 3;
  scenario.interval = std::chrono::milliseconds(150);
  StartScanner(scenario);
  panel_->OnImageFilePrefsRb("Open File Explorer");
  RunJob();

  // Three files named with the job's time stamp, each holding what the scanner served.
  std::vector<std::string> files = SavedFiles();
  ASSERT_EQ(files.size(), 3u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(files[0], m, std::regex(R"(image-(\d{14})-1\.jpg)"))) << files[0];
  const std::string stamp = m[1];
  for (int n = 1; n <= 3; ++n) {
    std::filesystem::path file = out_ / ("image-" + stamp + "-" + std::to_string(n) + ".jpg");
    EXPECT_EQ(ReadFile(file), sim_->ImageBytes(n)) << file;
  }

  // The requests in the job's order; images one after another, each deleted after its fetch,
  // some fetched while the scanner was still scanning.
  std::vector<std::string> ops = Operations();
  ASSERT_GE(ops.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(ops.begin(), ops.begin() + 4),
            (std::vector<std::string>{"BeginSession", "SetConfiguration", "StartScan", "GetStatus"}));
  EXPECT_EQ(std::vector<std::string>(ops.end() - 2, ops.end()), (std::vector<std::string>{"GetStatus", "EndSession"}));
  std::vector<std::string> images;
  for (const std::string& op : ops)
    if (op.rfind("GetImage", 0) == 0 || op.rfind("DeleteImage", 0) == 0) images.push_back(op);
  EXPECT_EQ(images, (std::vector<std::string>{"GetImage 1", "DeleteImage 1", "GetImage 2", "DeleteImage 2",
                                              "GetImage 3", "DeleteImage 3"}));
  auto first = std::find(ops.begin(), ops.end(), "GetImage 1");
  EXPECT_NE(std::find(first, ops.end(), "GetStatus"), ops.end() - 2) << "no poll after the first image";
  EXPECT_FALSE(sim_->SessionOpen());
  EXPECT_TRUE(sim_->StoredImageNumbers().empty());

  // Wire forms: the session body, the empty configuration record, bare queries.
  std::vector<sim::RecordedRequest> requests = sim_->Requests();
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/api/session");
  EXPECT_EQ(requests[0].body, "{\n\"OCPusername\":\"Trevalon\"\n}");
  EXPECT_EQ(requests[1].method, "PUT");
  EXPECT_EQ(requests[1].body, "{\"Configuration\":\n{}\n}");
  const std::string sessionId = requests[1].query.substr(std::string("SessionId=").size());
  EXPECT_EQ(requests[1].query, "SessionId=" + sessionId);
  EXPECT_EQ(requests.back().method, "DELETE");
  EXPECT_EQ(requests.back().path, "/api/session");
  EXPECT_EQ(requests.back().query, "SessionId=" + sessionId);

  // Status texts, window changes, no pop-up, the file browser on image 1.
  EXPECT_TRUE(std::regex_match(ui_->LastStatus(), std::regex(
      "Scanner State: Done Scanning     Images Scanned: 3     Images Retrieved: 3     "
      "Images Stored in Scanner: 0     Memory Available: \\d+%")))
      << ui_->LastStatus();
  std::vector<std::string> statuses = ui_->Statuses();
  EXPECT_EQ(std::vector<std::string>(statuses.begin(), statuses.begin() + 3),
            (std::vector<std::string>{"Starting Scanning", "Configuration Data Sent", "Starting Scanning"}));
  EXPECT_EQ(ui_->Events(), (std::vector<std::string>{"address disabled", "Abort Scanning", "address enabled",
                                                     "Start Scanning"}));
  EXPECT_TRUE(ui_->PopUps().empty());
  const std::string image1 = (out_ / ("image-" + stamp + "-1.jpg")).string();
  EXPECT_TRUE(Launched(image1)) << "the file browser was not given " << image1;
  EXPECT_EQ(panel_->Fields().firstImageInBatchFileName, image1);
  EXPECT_EQ(panel_->Fields().sessionId, "");
  EXPECT_FALSE(panel_->JobRunning());

  // The log: the first block whole up to its headers, then image 1's entries in order.
  const std::string log = ui_->Log();
  EXPECT_EQ(log.rfind("\n\nStart Session (POST):\nURL:\n" + Url("/api/session") +
                          "\nPayload:\n{\n\"OCPusername\":\"Trevalon\"\n}\nStatus Code:\n200\nStatus Text:\nNo Status\n"
                          "Response Headers:\n{\n",
                      0),
            0u)
      << log.substr(0, 400);
  const std::string imageUrl = Url("/api/session/image/1?SessionId=" + sessionId);
  size_t progress = log.find("\nOnGetImage #1\n");
  size_t writing = log.find("\nWriting to: " + image1 + "\n");
  size_t getBlock = log.find("\n\nGet Image (GET):\nURL:\n" + imageUrl + "\nPayload:\nNone\nStatus Code:\n200\n");
  size_t deleteBlock = log.find("\n\nDelete Image (Delete):\nURL:\n" + imageUrl + "\n");
  ASSERT_NE(progress, std::string::npos);
  EXPECT_LT(progress, writing);
  EXPECT_LT(writing, getBlock);
  EXPECT_LT(getBlock, deleteBlock);
  EXPECT_NE(deleteBlock, std::string::npos);
  EXPECT_NE(log.find("Response Encoding:\nNone\nResponse Data:\nNo JSON Available\n", getBlock), std::string::npos);
  EXPECT_NE(log.find("\n\nEnd Session (DELETE):\nURL:\n" + Url("/api/session?SessionId=" + sessionId)),
            std::string::npos);
}

TEST_F(OnetapJob, AbortStopsFetchesWhatWasReportedAndEndsTheSessionWithoutPopUp) {
  sim::Scenario scenario;
  scenario.pages = 200;
  scenario.interval = std::chrono::milliseconds(60);
  StartScanner(scenario);
  ASSERT_TRUE(panel_->OnStartTheMess());
  ASSERT_TRUE(onetap_test::WaitFor([&] { return CountOf("DeleteImage 1") == 1; }));
  EXPECT_FALSE(panel_->OnStartTheMess()) << "a click during a job must not start another";
  ASSERT_TRUE(panel_->WaitForJobEnd(std::chrono::seconds(30)));

  std::vector<std::string> ops = Operations();
  EXPECT_EQ(CountOf("BeginSession"), 1);
  auto stop = std::find(ops.begin(), ops.end(), "StopScan");
  ASSERT_NE(stop, ops.end());
  ASSERT_LT(stop + 1, ops.end());
  EXPECT_EQ(*(stop + 1), "GetStatus");
  EXPECT_EQ(ops.back(), "EndSession");
  EXPECT_EQ(*(ops.end() - 2), "GetStatus");
  // Every image fetched was saved and deleted; the numbers run from 1 without a gap.
  long fetched = 0;
  for (const std::string& op : ops) fetched += op.rfind("GetImage", 0) == 0;
  EXPECT_EQ(SavedFiles().size(), static_cast<size_t>(fetched));
  EXPECT_EQ(CountOf("GetImage " + std::to_string(fetched)), 1);
  EXPECT_EQ(CountOf("DeleteImage " + std::to_string(fetched)), 1);
  EXPECT_EQ(ui_->LastStatus().rfind("Scanner Error: Scan Aborted     Scanner State: ", 0), 0u) << ui_->LastStatus();
  std::vector<std::string> statuses = ui_->Statuses();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Stopping Scan"), statuses.end());
  EXPECT_TRUE(ui_->PopUps().empty());
  EXPECT_FALSE(sim_->SessionOpen());
  EXPECT_FALSE(panel_->JobRunning());
  EXPECT_FALSE(panel_->StopRequested());
}

struct ImageFailureCase {
  const char* name;
  std::map<long, int> imageFailures;
  std::vector<long> deleteFailures;
  long getImage2Calls;
  bool image2Saved;
  long deleteImage2Calls;
  std::string popUp;  // empty: none
  friend void PrintTo(const ImageFailureCase& c, std::ostream* os) { *os << c.name; }
};

class OnetapJobImageFailure : public OnetapJob, public ::testing::WithParamInterface<ImageFailureCase> {};

// A page that fails does not cost the others: every other page is fetched, saved and deleted
// before the session ends, and only then does "Scan Failure!" name the page that failed.
TEST_P(OnetapJobImageFailure, FetchesEveryOtherPageEndsTheSessionThenShowsTheErrorText) {
  const ImageFailureCase& c = GetParam();
  sim::Scenario scenario;
  scenario.pages = 5;
  scenario.interval = std::chrono::milliseconds(150);
  scenario.imageFailures = c.imageFailures;
  scenario.deleteFailures = c.deleteFailures;
  StartScanner(scenario);
  RunJob();

  EXPECT_EQ(ui_->PopUps(), c.popUp.empty() ? PopUps{} : (PopUps{{"Scan Failure!", c.popUp}}));
  EXPECT_EQ(CountOf("GetImage 2"), c.getImage2Calls);
  std::vector<std::string> files = SavedFiles();
  for (const int n : {1, 3, 4, 5}) {
    EXPECT_EQ(CountOf("GetImage " + std::to_string(n)), 1) << n;
    EXPECT_EQ(CountOf("DeleteImage " + std::to_string(n)), 1) << n;
    EXPECT_TRUE(std::any_of(files.begin(), files.end(),
                            [&](const std::string& f) { return f.ends_with("-" + std::to_string(n) + ".jpg"); }))
        << n;
  }
  bool saved2 = std::any_of(files.begin(), files.end(), [](const std::string& f) { return f.ends_with("-2.jpg"); });
  EXPECT_EQ(saved2, c.image2Saved);
  EXPECT_EQ(CountOf("DeleteImage 2"), c.deleteImage2Calls);
  EXPECT_EQ(Operations().back(), "EndSession");
  EXPECT_FALSE(sim_->SessionOpen());
  EXPECT_EQ(ui_->Events().back(), "Start Scanning");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OnetapJobImageFailure,
    ::testing::Values(
        // Each ask is a request and its second try: two in the poll, two in the pass after it.
        ImageFailureCase{"ImageKeepsFailing", {{2, 100}}, {}, 4, false, 0,
                         "Scanner returned a Status Code of 500\nFailed to retrieve image #2"},
        ImageFailureCase{"ImageArrivesInThePassAfterThePoll", {{2, 2}}, {}, 3, true, 1,
                         "Scanner returned a Status Code of 500\nFailed to retrieve image #2"},
        ImageFailureCase{"ImageArrivesOnItsSecondTry", {{2, 1}}, {}, 2, true, 1, ""},
        ImageFailureCase{"DeleteFails", {}, {2}, 1, true, 2,
                         "Scanner returned a Status Code of 500\nFailed to delete image #2"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ScannerErrorCase {
  const char* name;
  bool startLeavesInSession;
  std::vector<sim::Fault> faults;
  std::optional<std::pair<int, int>> errorAfterPages;
  std::string popUp;
  std::string lastStatusStart;
  friend void PrintTo(const ScannerErrorCase& c, std::ostream* os) { *os << c.name; }
};

class OnetapJobScannerError : public OnetapJob, public ::testing::WithParamInterface<ScannerErrorCase> {};

TEST_P(OnetapJobScannerError, ScanFailurePopUpAfterTheSessionEnded) {
  const ScannerErrorCase& c = GetParam();
  sim::Scenario scenario;
  scenario.pages = 4;
  scenario.interval = std::chrono::milliseconds(40);
  scenario.startLeavesInSession = c.startLeavesInSession;
  scenario.faults = c.faults;
  scenario.errorAfterPages = c.errorAfterPages;
  StartScanner(scenario);
  RunJob();

  EXPECT_EQ(ui_->PopUps(), (PopUps{{"Scan Failure!", c.popUp}}));
  EXPECT_EQ(ui_->LastStatus().rfind(c.lastStatusStart, 0), 0u) << ui_->LastStatus();
  EXPECT_EQ(Operations().back(), "EndSession");
  EXPECT_EQ(CountOf("EndSession"), 1);
  EXPECT_FALSE(sim_->SessionOpen());
}

sim::Fault StartScanRefused() {
  sim::Fault f;
  f.request = "StartScan";
  f.kind = "http-error";
  f.status = 503;
  return f;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OnetapJobScannerError,
    ::testing::Values(
        ScannerErrorCase{"StartLeavesInSession", true, {}, std::nullopt,
                         "Scanner did not transition to scanning state", "Scanner State: In Session"},
        ScannerErrorCase{"StartRefused", false, {StartScanRefused()}, std::nullopt,
                         "Scanner did not transition to scanning state", "Scanner State: "},
        ScannerErrorCase{"PaperJam", false, {}, std::make_pair(1, 3),
                         "Scanner reported an error code of Paper jam", "Scanner Error: Paper jam     Scanner State: Error"},
        ScannerErrorCase{"ErrorNumberZero", false, {}, std::make_pair(1, 0), "Scanner reported an error",
                         "Scanner State: Error"},
        ScannerErrorCase{"ErrorNumberOutsideTheTable", false, {}, std::make_pair(1, 42),
                         "Scanner reported an error code of Unknown error 42",
                         "Scanner Error: Unknown error 42     Scanner State: Error"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ConnectionCase {
  const char* name;
  sim::Fault fault;
  bool popUp;            // "Connection Failure!"
  bool sessionEnded;     // an EndSession request was sent
  std::string lastStatusStart;
  friend void PrintTo(const ConnectionCase& c, std::ostream* os) { *os << c.name; }
};

sim::Fault MakeFault(const char* request, const char* kind, int call = 0, long status = 500) {
  sim::Fault f;
  f.request = request;
  f.kind = kind;
  f.call = call;
  f.status = status;
  return f;
}

class OnetapJobConnection : public OnetapJob, public ::testing::WithParamInterface<ConnectionCase> {};

TEST_P(OnetapJobConnection, FailureReportedThenSessionEnded) {
  const ConnectionCase& c = GetParam();
  sim::Scenario scenario;
  scenario.pages = 3;
  scenario.interval = std::chrono::milliseconds(100);
  scenario.faults = {c.fault};
  StartScanner(scenario);
  RunJob();

  EXPECT_EQ(ui_->PopUps(), (c.popUp ? PopUps{{"Connection Failure!", NO_RESPONSE_TEXT}} : PopUps{}));
  EXPECT_EQ(ui_->LastStatus().rfind(c.lastStatusStart, 0), 0u) << ui_->LastStatus();
  EXPECT_EQ(CountOf("EndSession"), c.sessionEnded ? 1 : 0);
  EXPECT_FALSE(sim_->SessionOpen());
  for (const std::string& f : SavedFiles()) EXPECT_FALSE(f.ends_with(".part")) << f;
  EXPECT_EQ(ui_->Events().back(), "Start Scanning");
  EXPECT_FALSE(panel_->JobRunning());
}

// The same fault on a request and on its second try.
sim::Fault Twice(sim::Fault f) {
  f.times = 2;
  return f;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OnetapJobConnection,
    ::testing::Values(
        ConnectionCase{"StatusDropped", Twice(MakeFault("GetStatus", "drop", 2)), true, true, NO_RESPONSE_TEXT},
        ConnectionCase{"StatusNotJson", Twice(MakeFault("GetStatus", "not-json", 1)), true, true, NO_RESPONSE_TEXT},
        ConnectionCase{"StatusRefusedDuringThePoll", Twice(MakeFault("GetStatus", "http-error", 1, 503)), true, true,
                       NO_RESPONSE_TEXT},
        ConnectionCase{"ImageCutMidBody", Twice(MakeFault("GetImage", "drop-mid-body", 1)), true, true, NO_RESPONSE_TEXT},
        ConnectionCase{"SessionDropped", MakeFault("BeginSession", "drop"), true, false, NO_RESPONSE_TEXT},
        ConnectionCase{"SessionRefused", MakeFault("BeginSession", "http-error", 0, 503), false, false, "Status:"}),
    [](const auto& info) { return std::string(info.param.name); });

// A status that fails on both tries while the scanner scans: the scanner is stopped and every
// page it reports is fetched before "Connection Failure!" and the end of the session.
TEST_F(OnetapJob, AStatusThatFailsTwiceStopsTheScannerAndSavesWhatItHolds) {
  sim::Scenario scenario;
  scenario.pages = 100;
  scenario.interval = std::chrono::milliseconds(40);
  scenario.faults = {Twice(MakeFault("GetStatus", "http-error", 4, 503))};
  StartScanner(scenario);
  RunJob();

  EXPECT_EQ(ui_->PopUps(), (PopUps{{"Connection Failure!", NO_RESPONSE_TEXT}}));
  EXPECT_EQ(CountOf("StopScan"), 1);
  const long scanned = sim_->ScannedPageTotal();
  EXPECT_LT(scanned, 100);
  EXPECT_EQ(SavedFiles().size(), static_cast<size_t>(scanned));
  EXPECT_TRUE(sim_->StoredImageNumbers().empty());
  const auto ops = Operations();
  EXPECT_EQ(ops.back(), "EndSession");
  EXPECT_FALSE(sim_->SessionOpen());
}

// An image that gets no reply on either try ends the poll, but not its page: once the scanner
// answers again, that page is asked for once more with the others before the session ends.
TEST_F(OnetapJob, AnImageWithoutReplyOnBothTriesIsAskedForAgainBeforeTheSessionEnds) {
  sim::Scenario scenario;
  scenario.pages = 3;
  scenario.interval = std::chrono::milliseconds(100);
  scenario.faults = {Twice(MakeFault("GetImage", "drop", 1))};
  StartScanner(scenario);
  RunJob();

  EXPECT_EQ(ui_->PopUps(), (PopUps{{"Connection Failure!", NO_RESPONSE_TEXT}}));
  EXPECT_EQ(CountOf("GetImage 1"), 3);
  const std::vector<std::string> files = SavedFiles();
  EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const std::string& f) { return f.ends_with("-1.jpg"); }));
  EXPECT_EQ(files.size(), static_cast<size_t>(sim_->ScannedPageTotal()));
  EXPECT_TRUE(sim_->StoredImageNumbers().empty());
  EXPECT_EQ(Operations().back(), "EndSession");
}

// After a stop, a feeder that goes on for a while: the job polls until the scanner has
// stopped and saves the pages it scanned meanwhile.
TEST_F(OnetapJob, AfterAStopTheJobWaitsForTheScannerAndSavesEveryPage) {
  sim::Scenario scenario;
  scenario.pages = 100;
  scenario.interval = std::chrono::milliseconds(40);
  scenario.scanAfterStop = std::chrono::milliseconds(300);
  StartScanner(scenario);
  ASSERT_TRUE(panel_->OnStartTheMess());
  ASSERT_TRUE(onetap_test::WaitFor([&] { return CountOf("DeleteImage 1") == 1; }));
  long scannedAtStop = sim_->ScannedPageTotal();
  panel_->OnStartTheMess();
  ASSERT_TRUE(panel_->WaitForJobEnd(std::chrono::seconds(30)));

  const long scanned = sim_->ScannedPageTotal();
  EXPECT_GE(scanned, scannedAtStop + 5);
  EXPECT_EQ(SavedFiles().size(), static_cast<size_t>(scanned));
  EXPECT_TRUE(sim_->StoredImageNumbers().empty());
  EXPECT_EQ(CountOf("StopScan"), 1);
  EXPECT_EQ(Operations().back(), "EndSession");
  EXPECT_TRUE(ui_->PopUps().empty());
  EXPECT_EQ(ui_->LastStatus().rfind("Scanner Error: Scan Aborted     Scanner State: Done Scanning", 0), 0u)
      << ui_->LastStatus();
}

TEST_F(OnetapJob, EndSessionWithoutReplyOrWithAServerFaultIsSentOnceMoreAfterAPause) {
  const struct {
    const char* what;
    sim::Fault fault;
    long ends;
    bool sessionLeft;
    std::string lastStatusStart;
  } cases[] = {
      {"no reply", MakeFault("EndSession", "drop", 1), 2, false, "Scanner State: Done Scanning"},
      {"503", MakeFault("EndSession", "http-error", 1, 503), 2, false, "Scanner State: Done Scanning"},
      {"no reply twice", [] { auto f = MakeFault("EndSession", "drop", 1); f.times = 2; return f; }(), 2, true,
       NO_RESPONSE_TEXT},
      {"404: not a fault another try mends", MakeFault("EndSession", "http-error", 1, 404), 1, true, "Status:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Scenario scenario;
    scenario.pages = 1;
    scenario.interval = std::chrono::milliseconds(20);
    scenario.faults = {c.fault};
    StartScanner(scenario);
    RunJob();
    const auto ends = sim_->RequestsFor("EndSession");
    ASSERT_EQ(static_cast<long>(ends.size()), c.ends);
    if (ends.size() == 2) {
      EXPECT_GE(ends[1].received - ends[0].received, FastTiming().endSessionRetry);
    }
    EXPECT_EQ(Operations().back(), "EndSession");
    EXPECT_EQ(sim_->SessionOpen(), c.sessionLeft);
    EXPECT_EQ(ui_->LastStatus().rfind(c.lastStatusStart, 0), 0u) << ui_->LastStatus();
    EXPECT_TRUE(ui_->PopUps().empty());
    EXPECT_FALSE(panel_->JobRunning());
  }
}

TEST_F(OnetapJob, ReturnCodesGrowAcrossJobs) {
  sim::Scenario scenario;
  scenario.pages = 1;
  scenario.interval = std::chrono::milliseconds(20);
  scenario.deleteFailures = {1};
  StartScanner(scenario);
  RunJob();
  RunJob();
  const std::string text = "Scanner returned a Status Code of 500\nFailed to delete image #1";
  EXPECT_EQ(panel_->Errors().GetErrorString("OnDeleteImage", 1), text);
  EXPECT_EQ(panel_->Errors().GetErrorString("OnDeleteImage", 2), text);
  EXPECT_EQ(panel_->Errors().GetNextReturnCode(), 3);
  EXPECT_EQ(ui_->PopUps(), (PopUps{{"Scan Failure!", text}, {"Scan Failure!", text}}));
}

TEST_F(OnetapJob, ViewOpensEachImageAndEmptyDestinationMeansTheWorkingFolder) {
  sim::Scenario scenario;
  scenario.pages = 2;
  scenario.interval = std::chrono::milliseconds(20);
  scenario.format = "pdf";
  StartScanner(scenario);
  panel_->OnImageFilePrefsRb("View");
  panel_->UpdateSettings([](onetap::OnetapSettings& s) {
    s.outputDestination = "";
    s.filename = "page-";  // no time stamp: the next job overwrites
  });
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::create_directories(out_);
  std::filesystem::current_path(out_);
  RunJob();
  RunJob();
  std::filesystem::current_path(before);

  EXPECT_EQ(SavedFiles(), (std::vector<std::string>{"page-1.pdf", "page-2.pdf"}));
  EXPECT_EQ(ReadFile(out_ / "page-2.pdf"), sim_->ImageBytes(2));
  EXPECT_EQ(panel_->Settings().outputDestination, "");
  std::vector<std::vector<std::string>> started = launcher_.Started();
  ASSERT_EQ(started.size(), 4u);
  for (size_t i = 0; i < started.size(); ++i) {
    std::string file = (std::filesystem::canonical(out_) / ("page-" + std::to_string(i % 2 + 1) + ".pdf")).string();
    EXPECT_NE(std::find(started[i].begin(), started[i].end(), file), started[i].end()) << file;
  }
  EXPECT_TRUE(ui_->PopUps().empty());
}

TEST_F(OnetapJob, ViewerThatCannotStartIsASaveFailure) {
  sim::Scenario scenario;
  scenario.pages = 1;
  scenario.interval = std::chrono::milliseconds(20);
  StartScanner(scenario);
  panel_->OnImageFilePrefsRb("View");
  launcher_.SetStartSucceeds(false);
  RunJob();
  ASSERT_EQ(ui_->PopUps().size(), 1u);
  EXPECT_EQ(ui_->PopUps()[0].second.rfind("Failed to save image to file: " + out_.string() + "/image-", 0), 0u)
      << ui_->PopUps()[0].second;
  EXPECT_FALSE(sim_->SessionOpen());
}

TEST_F(OnetapJob, OutputFolderIsCreatedAndASeparatorKept) {
  sim::Scenario scenario;
  scenario.pages = 1;
  scenario.interval = std::chrono::milliseconds(20);
  StartScanner(scenario);
  RunJob();
  EXPECT_EQ(SavedFiles().size(), 1u);
  EXPECT_EQ(panel_->Settings().outputDestination, out_.string() + "/");

  // A folder whose parent is missing is not created: the page cannot be written, which the user
  // is asked about; Discard (what this stand-in answers) ends the session.
  panel_->UpdateSettings([&](onetap::OnetapSettings& s) { s.outputDestination = (out_ / "a" / "b").string(); });
  RunJob();
  EXPECT_EQ(ui_->PopUps(), (PopUps{{"Unable to Save Pages",
                                    session_notes::DiskFaultText((out_ / "a" / "b").string(), std::strerror(ENOENT), 1)}}));
  EXPECT_FALSE(std::filesystem::exists(out_ / "a"));
  EXPECT_FALSE(sim_->SessionOpen());
}

TEST_F(OnetapJob, SetupCopiesTheDefaultsWhichTheJobSends) {
  sim::Scenario scenario;
  scenario.pages = 1;
  scenario.interval = std::chrono::milliseconds(20);
  StartScanner(scenario);
  // A settings file for another scanner: the setup puts its prefix back, never its address.
  onetap::OnetapSettings saved;
  saved.scannerName = "elsewhere";
  saved.filename = "saved-";
  saved.ocpName = "Saved Name";
  saved.outputDestination = out_.string();
  std::string error;
  ASSERT_TRUE(onetap::WriteOnetapSettings(panel_->SettingsPath(), saved, error));

  ASSERT_TRUE(panel_->SetUpUiControls());
  EXPECT_EQ(panel_->Settings().scannerName, sim_->Address());
  EXPECT_EQ(panel_->Settings().filename, "saved-");
  EXPECT_EQ(panel_->BaseUrl(), Url("/api/session"));
  EXPECT_NE(ui_->Log().find("\n\nGet Capabilities (GET):\nURL:\n" + Url("/api/scanner/capabilities?V2") + "\n"),
            std::string::npos);

  RunJob();
  const scanner_api::Json defaults = sim::ScannerSimulator::BundledCapabilities()["Defaults"];
  EXPECT_EQ(sim_->LastConfiguration(), defaults);
  std::vector<sim::RecordedRequest> set = sim_->RequestsFor("SetConfiguration");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].body, scanner_api::ConfigurationBodyText(defaults));
  EXPECT_EQ(sim_->RequestsFor("BeginSession")[0].body, "{\n\"OCPusername\":\"Saved Name\"\n}");
  EXPECT_TRUE(ui_->PopUps().empty());

  // No scanner: the setup fails and can be tried again.
  sim_->Stop();
  EXPECT_FALSE(panel_->SetUpUiControls());
}

TEST_F(OnetapJob, ScannerLogAndMeters) {
  sim::Scenario scenario;
  sim::Fault meters = MakeFault("GetMeters", "http-error", 2, 500);
  scenario.faults = {meters};
  StartScanner(scenario);

  std::optional<std::string> log = panel_->GetScannerLogs();
  ASSERT_TRUE(log.has_value());
  EXPECT_FALSE(log->empty());
  EXPECT_EQ(ui_->Statuses(), (std::vector<std::string>{"Requesting Log; this could take a while. Please wait..",
                                                       "Log request Successful."}));
  EXPECT_NE(ui_->Log().find("\n\nGet Scanner Logs:\nURL:\n" + Url("/api/scanner/log") + "\nPayload:\nNone\n"),
            std::string::npos);

  panel_->GetScannerMeters();
  EXPECT_EQ(ui_->LastStatus(), "Scanner Meters Retrieved");
  panel_->GetScannerMeters();
  EXPECT_EQ(ui_->LastStatus().rfind("Status:", 0), 0u);
  std::vector<sim::RecordedRequest> sent = sim_->RequestsFor("GetMeters");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].target, "/api/session/meters");

  sim_->Stop();
  EXPECT_FALSE(panel_->GetScannerLogs().has_value());
  EXPECT_EQ(ui_->LastStatus(), NO_RESPONSE_TEXT);
  panel_->GetScannerMeters();
  EXPECT_EQ(ui_->LastStatus(), NO_RESPONSE_TEXT);
}

// "Save Job as One PDF": after the last page, one PDF of the job's pages in number order beside
// them, named from the prefix without the number; the pages stay.
TEST_F(OnetapJob, SaveJobAsOnePdfInEveryFormat) {
  for (const char* format : {"jpeg", "tiff", "pdf", "mixed"}) {
    SCOPED_TRACE(format);
    sim::Scenario scenario;
    scenario.pages = 4;
    scenario.interval = std::chrono::milliseconds(20);
    scenario.format = format;
    StartScanner(scenario);
    std::filesystem::remove_all(out_);
    panel_->UpdateSettings([](onetap::OnetapSettings& s) { s.saveJobAsPdf = true; });
    RunJob();

    std::vector<std::string> files = SavedFiles();
    ASSERT_EQ(files.size(), 5u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(files.back(), m, std::regex(R"(image-(\d{14})\.pdf)"))) << files.back();
    const std::string pdfPath = (out_ / files.back()).string();
    EXPECT_EQ(job_pdf_test::QpdfCheckProblems(pdfPath), "");
    job_pdf_test::WrittenPdf pdf(pdfPath);
    EXPECT_EQ(pdf.PageCount(), 4u);
    for (int n = 1; n <= 4; ++n) {
      const std::string page = (out_ / files[n - 1]).string();
      EXPECT_EQ(files[n - 1].rfind("image-" + std::string(m[1]) + "-" + std::to_string(n) + ".", 0), 0u);
      EXPECT_EQ(ReadFile(page), sim_->ImageBytes(n));
      EXPECT_EQ(job_pdf_test::PageShowsFile(pdf, n - 1, page), "");
    }
    // Written once the session has ended, so the scanner is not held while the PDF is made.
    const std::string log = ui_->Log();
    const size_t pdfLine = log.rfind("Writing to: " + pdfPath);
    EXPECT_NE(pdfLine, std::string::npos);
    EXPECT_LT(log.rfind("\n\nEnd Session (DELETE):\n"), pdfLine);
    EXPECT_TRUE(ui_->PopUps().empty());
  }
}

// "View" opens the PDF once instead of every page; "Open File Explorer" shows the PDF instead of
// page 1.
TEST_F(OnetapJob, ViewAndFileExplorerShowTheJobPdf) {
  for (const char* pref : {"View", "Open File Explorer"}) {
    SCOPED_TRACE(pref);
    sim::Scenario scenario;
    scenario.pages = 3;
    scenario.interval = std::chrono::milliseconds(20);
    StartScanner(scenario);
    std::filesystem::remove_all(out_);
    panel_->OnImageFilePrefsRb(pref);
    panel_->UpdateSettings([](onetap::OnetapSettings& s) { s.saveJobAsPdf = true; });
    launcher_.Clear();
    RunJob();
    std::vector<std::string> files = SavedFiles();
    ASSERT_EQ(files.size(), 4u);
    const std::string pdfPath = (out_ / files.back()).string();
    ASSERT_EQ(pdfPath.substr(pdfPath.size() - 4), ".pdf");
    EXPECT_TRUE(Launched(pdfPath));
    for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(Launched((out_ / files[i]).string())) << files[i];
    EXPECT_TRUE(ui_->PopUps().empty());
  }
}

// A reply that is not the page is a failed try: no file under the page's name, no delete on its
// strength, and the page saved from the second try with no pop-up.
class OnetapJobNonPageReply : public OnetapJob, public ::testing::WithParamInterface<test_support::NonPageReply> {};

TEST_P(OnetapJobNonPageReply, IsAFailedTryAndThePageIsSavedFromTheSecond) {
  const test_support::NonPageReply& c = GetParam();
  sim::Scenario scenario;
  scenario.pages = 3;
  scenario.interval = std::chrono::milliseconds(20);
  scenario.format = c.format;
  scenario.faults = {c.fault};
  StartScanner(scenario);
  RunJob();

  std::vector<std::string> image2;
  for (const std::string& op : Operations())
    if (op == "GetImage 2" || op == "DeleteImage 2") image2.push_back(op);
  EXPECT_EQ(image2, (std::vector<std::string>{"GetImage 2", "GetImage 2", "DeleteImage 2"}));
  const std::vector<std::string> files = SavedFiles();
  ASSERT_EQ(files.size(), 3u);
  std::smatch m;
  for (long n = 1; n <= 3; ++n) {
    // The stamped name keeps an earlier file, so a bad first try would show as NAME-2.
    ASSERT_TRUE(std::regex_match(files[n - 1], m, std::regex(R"(image-\d{14}-(\d+)\.(jpg|tif|pdf))"))) << files[n - 1];
    EXPECT_EQ(m[1], std::to_string(n));
    EXPECT_EQ(ReadFile(out_ / files[n - 1]), sim_->ImageBytes(n)) << files[n - 1];
  }
  EXPECT_TRUE(ui_->PopUps().empty());
}

INSTANTIATE_TEST_SUITE_P(Replies, OnetapJobNonPageReply, ::testing::ValuesIn(test_support::NonPageReplies(2)),
                         [](const auto& info) { return std::string(info.param.name); });

// Not the page on both tries: the job's image failure path, nothing under the page's name, and
// the page kept on the scanner until the pass after the poll, which saves it.
TEST_F(OnetapJob, AReplyThatIsNotThePageTwiceFailsTheFetchAndLeavesNoFile) {
  sim::Scenario scenario;
  scenario.pages = 3;
  scenario.interval = std::chrono::milliseconds(20);
  sim::Fault cut = test_support::FirstTryOfImage(2, "cut-close");
  cut.times = 4;  // both tries in the poll and both in the pass after it
  scenario.faults = {cut};
  StartScanner(scenario);
  RunJob();
  EXPECT_EQ(CountOf("GetImage 2"), 4);
  EXPECT_EQ(CountOf("DeleteImage 2"), 0);
  const std::vector<std::string> files = SavedFiles();
  EXPECT_EQ(files.size(), 2u);
  for (const std::string& f : files) EXPECT_FALSE(f.ends_with("-2.jpg") || f.ends_with(".part")) << f;
  EXPECT_EQ(ui_->PopUps(), (PopUps{{"Scan Failure!", "Scanner returned a Status Code of 200\nFailed to retrieve image #2"}}));
  EXPECT_FALSE(sim_->SessionOpen());
}

// A page saved only in the pass after the poll still takes its place by number in the job PDF.
TEST_F(OnetapJob, TheJobPdfListsPagesByNumberAfterARetriedPage) {
  sim::Scenario scenario;
  scenario.pages = 4;
  scenario.interval = std::chrono::milliseconds(150);
  scenario.imageFailures = {{2, 2}};  // both tries in the poll fail; the pass after it saves it
  StartScanner(scenario);
  panel_->UpdateSettings([](onetap::OnetapSettings& s) { s.saveJobAsPdf = true; });
  RunJob();

  const std::vector<std::string> ops = Operations();
  const auto last2 = std::find(ops.rbegin(), ops.rend(), "GetImage 2");
  const auto first4 = std::find(ops.begin(), ops.end(), "GetImage 4");
  ASSERT_TRUE(last2 != ops.rend() && first4 != ops.end());
  EXPECT_LT(first4 - ops.begin(), ops.rend() - last2 - 1);  // page 2 came after page 4
  std::vector<std::string> files = SavedFiles();
  ASSERT_EQ(files.size(), 5u);
  const std::string pdfPath = (out_ / files.back()).string();
  ASSERT_TRUE(pdfPath.ends_with(".pdf"));
  job_pdf_test::WrittenPdf pdf(pdfPath);
  ASSERT_EQ(pdf.PageCount(), 4u);
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(job_pdf_test::PageShowsFile(pdf, n - 1, (out_ / files[n - 1]).string()), "") << n;
}

// The stamp is the job's own from its start: a scanner that answers the start request with
// something other than 200 but scans all the same does not write over the previous job.
TEST_F(OnetapJob, AStartAnsweredOtherThan200KeepsThePreviousJobsFiles) {
  sim::Scenario scenario;
  scenario.pages = 2;
  scenario.interval = std::chrono::milliseconds(20);
  sim::Fault accepted = MakeFault("StartScan", "other-status", 2, 202);
  scenario.faults = {accepted};
  StartScanner(scenario);
  RunJob();
  const std::vector<std::string> first = SavedFiles();
  ASSERT_EQ(first.size(), 2u);
  std::map<std::string, std::filesystem::file_time_type> written;
  for (const std::string& f : first) written[f] = std::filesystem::last_write_time(out_ / f);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  RunJob();

  EXPECT_EQ(sim_->RequestsFor("StartScan").size(), 2u);
  const std::vector<std::string> both = SavedFiles();
  EXPECT_EQ(both.size(), 4u);
  for (const std::string& f : first) {
    ASSERT_TRUE(std::filesystem::exists(out_ / f)) << f;
    EXPECT_EQ(std::filesystem::last_write_time(out_ / f), written[f]) << f;
  }
}

// A job that saved no page writes no PDF.
TEST_F(OnetapJob, NoPdfWithoutAPage) {
  sim::Scenario scenario;
  scenario.pages = 0;
  scenario.interval = std::chrono::milliseconds(20);
  StartScanner(scenario);
  panel_->UpdateSettings([](onetap::OnetapSettings& s) { s.saveJobAsPdf = true; });
  RunJob();
  EXPECT_TRUE(SavedFiles().empty());
  EXPECT_EQ(ui_->Log().find("Writing to: "), std::string::npos);
}

// "Make PDF Searchable": a job of text pages at `dpi` with both options on.
class OnetapSearchablePdf : public OnetapJob {
 protected:
  void StartTextPages(int pages, int dpi) {
    sim::Scenario scenario;
    scenario.pages = pages;
    scenario.interval = std::chrono::milliseconds(20);
    scenario.content.kind = "text";
    StartScanner(scenario);
    panel_->Config().Set("DPI", dpi);
    panel_->UpdateSettings([dpi](onetap::OnetapSettings& s) {
      s.dpi = std::to_string(dpi);
      s.saveJobAsPdf = true;
      s.makePdfSearchable = true;
    });
  }

  std::string JobPdf() const {
    for (const std::string& name : SavedFiles())
      if (std::regex_match(name, std::regex(R"(image-\d{14}\.pdf)"))) return (out_ / name).string();
    return "";
  }

  std::vector<std::string> RecognitionProgress() const {
    std::vector<std::string> progress;
    for (const std::string& status : ui_->Statuses())
      if (status.rfind("Recognising text: ", 0) == 0) progress.push_back(status);
    return progress;
  }
};

// The job PDF is found by the words of its pages, which stay byte for byte; the status bar
// shows the progress and then the job's last line again.
TEST_F(OnetapSearchablePdf, TheJobPdfIsFoundByItsWords) {
  StartTextPages(2, 100);
  RunJob();
  const std::string pdfPath = JobPdf();
  ASSERT_FALSE(pdfPath.empty());
  EXPECT_EQ(SavedFiles().size(), 3u) << "two pages and the PDF, no part file";
  const std::string text = job_pdf_test::PdfText(pdfPath);
  for (long page : {1L, 2L})
    for (const std::string& line : sim::KnownTextLines(page)) EXPECT_NE(text.find(line), std::string::npos) << line;
  job_pdf_test::WrittenPdf pdf(pdfPath);
  ASSERT_EQ(pdf.PageCount(), 2u);
  const std::vector<std::string> files = SavedFiles();
  for (int n = 1; n <= 2; ++n) {
    EXPECT_EQ(ReadFile(out_ / files[n - 1]), sim_->ImageBytes(n));
    EXPECT_EQ(job_pdf_test::PageShowsFile(pdf, n - 1, (out_ / files[n - 1]).string()), "");
  }
  EXPECT_EQ(RecognitionProgress(),
            (std::vector<std::string>{"Recognising text: page 1 of 2...", "Recognising text: page 2 of 2..."}));
  EXPECT_EQ(ui_->LastStatus().rfind("Scanner State: Done Scanning", 0), 0u) << ui_->LastStatus();
  EXPECT_NE(ui_->Log().find("PDF made searchable: 2 pages with text"), std::string::npos) << ui_->Log();
  EXPECT_TRUE(ui_->PopUps().empty());
}

// The big button's abort while the pages are recognised (large ones, so it is still under way)
// keeps the image-only PDF and ends the job.
TEST_F(OnetapSearchablePdf, AnAbortDuringRecognitionKeepsTheImageOnlyPdf) {
  StartTextPages(3, 300);
  ASSERT_TRUE(panel_->OnStartTheMess());
  ASSERT_TRUE(onetap_test::WaitFor([&] { return !RecognitionProgress().empty(); }, std::chrono::seconds(60)));
  EXPECT_EQ(ui_->Events().back(), "Abort Scanning") << "the big button can abort it";
  EXPECT_FALSE(panel_->OnStartTheMess()) << "a click asks the job to stop";
  ASSERT_TRUE(panel_->WaitForJobEnd(std::chrono::seconds(30)));
  const std::string pdfPath = JobPdf();
  ASSERT_FALSE(pdfPath.empty());
  EXPECT_EQ(SavedFiles().size(), 4u) << "three pages and the PDF, no part file";
  job_pdf_test::WrittenPdf pdf(pdfPath);
  EXPECT_EQ(pdf.PageCount(), 3u);
  EXPECT_EQ(job_pdf_test::PdfText(pdfPath).find(sim::KnownTextLines(1).back()), std::string::npos);
  EXPECT_NE(ui_->Log().find("Text recognition cancelled: the PDF keeps its pages without text"), std::string::npos);
  EXPECT_EQ(ui_->LastStatus().rfind("Scanner State: Done Scanning", 0), 0u) << ui_->LastStatus();
  EXPECT_EQ(ui_->Events().back(), "Start Scanning");
}

// ---- How each ending of a job treats the pages the scanner holds ----

// The scanner's own status reply, with one member of its "Status" in another form.
sim::Fault StatusMember(int call, int times, const char* member, const char* form, sim::Json value = nullptr) {
  sim::Fault f = MakeFault("GetStatus", "status-member", call);
  f.times = times;
  f.member = member;
  f.form = form;
  f.json = std::move(value);
  return f;
}

// What the pages come to at the end.
enum class Pages {
  EveryScanned,  // every page the scanner scanned is on disk; it holds none
  None,          // no file
  AsTold,        // the pages reported are on disk but those the pop-up counts
};

struct EndingCase {
  const char* name;
  int pages;
  int intervalMs;
  std::vector<sim::Fault> faults;
  std::map<long, int> imageFailures;
  bool ignoreStopScan;
  int presses;  // presses of the big button once the scanner scans: 1 stops, 2 hurries the stop
  std::function<void(onetap::JobTiming&)> timing;
  // What the user is told: pop-up titles and texts (a regular expression).
  std::vector<std::pair<std::string, std::string>> popUps;
  Pages pagesOnDisk;
  std::vector<std::string> order;        // requests sent in this order, others between them
  std::map<std::string, long> counts;    // how often these were sent
  std::string logLine;                   // a line the log holds; empty: none asked for
  friend void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }
};

// Presses the big button when the job first shows the scanner scanning, and again (to hurry
// the stop) once it shows "Stopping Scan".
class PressingPort : public onetap_test::RecordingUiPort {
 public:
  std::function<void()> press;
  int presses = 0;
  void ReportStatus(const std::string& text) override {
    RecordingUiPort::ReportStatus(text);
    if (!press) return;
    if ((pressed_ == 0 && text.rfind("Scanner State: Scanning", 0) == 0) || (pressed_ == 1 && text == "Stopping Scan")) {
      if (pressed_ < presses) {
        ++pressed_;
        press();
      }
    }
  }

 private:
  int pressed_ = 0;  // only the job's thread reports these
};

class OnetapJobEnding : public OnetapJob, public ::testing::WithParamInterface<EndingCase> {};

const char* const kCountUnreadable = "Get Status (GET): the status cannot be read: ";
const std::string kConnectionFailure = NO_RESPONSE_TEXT;
const std::string kDidNotStop = "The scanner did not stop scanning(: \\d+ scanned pages? (is|are) not saved)?\\. "
                                "Ending the session discards (them and )?any page it scans from now on\\.";

TEST_P(OnetapJobEnding, PagesRequestsAndWhatTheUserIsTold) {
  const EndingCase& c = GetParam();
  sim::Scenario scenario;
  scenario.pages = c.pages;
  scenario.interval = std::chrono::milliseconds(c.intervalMs);
  scenario.faults = c.faults;
  scenario.imageFailures = c.imageFailures;
  scenario.ignoreStopScan = c.ignoreStopScan;
  onetap::JobTiming timing = FastTiming();
  if (c.timing) c.timing(timing);
  auto port = std::make_shared<PressingPort>();
  port->presses = c.presses;
  ui_ = port;
  StartScanner(scenario, timing);
  if (c.presses > 0) port->press = [panel = panel_.get()] { panel->OnStartTheMess(); };
  RunJob();

  // Told.
  const auto popUps = ui_->PopUps();
  ASSERT_EQ(popUps.size(), c.popUps.size()) << testing::PrintToString(popUps);
  for (size_t i = 0; i < popUps.size(); ++i) {
    EXPECT_EQ(popUps[i].first, c.popUps[i].first);
    EXPECT_TRUE(std::regex_match(popUps[i].second, std::regex(c.popUps[i].second))) << popUps[i].second;
  }
  if (!c.logLine.empty()) {
    EXPECT_NE(ui_->Log().find(c.logLine), std::string::npos) << c.logLine;
  }

  // Pages.
  const std::vector<std::string> files = SavedFiles();
  for (const std::string& f : files) EXPECT_TRUE(std::regex_match(f, std::regex(R"(image-\d{14}-\d+\.jpg)"))) << f;
  switch (c.pagesOnDisk) {
    case Pages::EveryScanned:
      EXPECT_GT(sim_->ScannedPageTotal(), 0);
      EXPECT_EQ(files.size(), static_cast<size_t>(sim_->ScannedPageTotal()));
      EXPECT_TRUE(sim_->StoredImageNumbers().empty());
      break;
    case Pages::None:
      EXPECT_TRUE(files.empty());
      break;
    case Pages::AsTold: {
      // The pop-up counts the pages the last status reported that are not on disk.
      std::smatch reported, counted;
      const std::string last = ui_->LastStatus();
      ASSERT_TRUE(std::regex_search(last, reported, std::regex(R"(Images Scanned: (\d+))"))) << last;
      const long notSaved = std::stol(reported[1]) - static_cast<long>(files.size());
      ASSERT_FALSE(popUps.empty());
      const std::string& text = popUps.front().second;
      if (std::regex_search(text, counted, std::regex(R"((\d+) scanned page)")))
        EXPECT_EQ(std::stol(counted[1]), notSaved) << text;
      else
        EXPECT_EQ(notSaved, 0) << text;
      break;
    }
  }

  // Requests.
  const std::vector<std::string> ops = Operations();
  auto at = ops.begin();
  for (const std::string& op : c.order) {
    at = std::find(at, ops.end(), op);
    ASSERT_NE(at, ops.end()) << op << " missing or out of order in " << testing::PrintToString(ops);
    ++at;
  }
  for (const auto& [op, n] : c.counts) EXPECT_EQ(CountOf(op), n) << op;
  EXPECT_EQ(ops.back(), "EndSession");
  EXPECT_EQ(ui_->Events().back(), "Start Scanning");
  EXPECT_FALSE(panel_->JobRunning());
}

std::vector<EndingCase> EndingCases() {
  using std::chrono::milliseconds;
  // The first poll comes once the scanner has a few pages.
  const auto startLate = [](onetap::JobTiming& t) { t.afterStart = milliseconds(100); };
  const auto startLateResendSoon = [](onetap::JobTiming& t) {
    t.afterStart = milliseconds(100);
    t.stopResend = milliseconds(100);
  };
  // Calls 6 and 7 (the request and its second try) come well after the scanner has counted
  // a few of its fifty pages.
  const auto countTwice = [](const char* form, sim::Json value = nullptr) {
    return std::vector<sim::Fault>{StatusMember(6, 2, "NumImagesScanned", form, std::move(value))};
  };
  const std::vector<std::pair<std::string, std::string>> connectionFailure = {{"Connection Failure!", kConnectionFailure}};
  const std::vector<std::string> stoppedAndDrained = {"GetStatus", "StopScan", "GetStatus", "EndSession"};
  const std::string unreadable = kCountUnreadable;
  sim::Fault stopInItsStead = MakeFault("StopScan", "json", 1);
  stopInItsStead.json = sim::Json::object();

  return {
      // An unreadable count on both tries: the scanner is stopped and emptied, then the
      // connection failure; never "0 pages".
      {"MistypedCount", 50, 40, countTwice("text"), {}, false, 0, {}, connectionFailure, Pages::EveryScanned,
       stoppedAndDrained, {{"StopScan", 1}}, unreadable + "\"NumImagesScanned\" is not a whole number: \""},
      {"MissingCount", 50, 40, countTwice("missing"), {}, false, 0, {}, connectionFailure, Pages::EveryScanned,
       stoppedAndDrained, {{"StopScan", 1}}, unreadable + "\"NumImagesScanned\" is missing"},
      {"HugeCount", 50, 40, countTwice("value", 4294967295LL), {}, false, 0, {}, connectionFailure,
       Pages::EveryScanned, stoppedAndDrained, {{"StopScan", 1}},
       unreadable + "\"NumImagesScanned\" 4294967295 is more than the scanner can hold"},
      {"CountGoingDown", 50, 40, countTwice("value", 1), {}, false, 0, {}, connectionFailure, Pages::EveryScanned,
       stoppedAndDrained, {{"StopScan", 1}}, unreadable + "\"NumImagesScanned\" went down from "},
      // On the first try only: the second try is read and the job ends as usual.
      {"MistypedCountOnce", 5, 40, {StatusMember(2, 1, "NumImagesScanned", "text")}, {}, false, 0, {}, {},
       Pages::EveryScanned, {"GetStatus", "GetStatus", "GetStatus", "EndSession"}, {{"StopScan", 0}},
       "Get Status (GET): no usable reply, sending it once more"},
      // Stopping: a stop with no reply goes once more at once; one answered in the scanner's
      // stead is sent again while the drain still sees it scanning.
      {"StopScanLostOnce", 200, 60, {MakeFault("StopScan", "drop", 1)}, {}, false, 1, startLate, {},
       Pages::EveryScanned, {"StopScan", "StopScan", "GetStatus", "EndSession"}, {{"StopScan", 2}},
       "Stop Scan (POST): no reply, sending it once more"},
      {"StopScanNotCarriedOut", 200, 60, {stopInItsStead}, {}, false, 1, startLateResendSoon, {}, Pages::EveryScanned,
       {"StopScan", "GetStatus", "StopScan", "GetStatus", "EndSession"}, {{"StopScan", 2}}, ""},
      // A scanner that never stops: at the drain limit the user learns what is not saved,
      // before the session ends.
      {"StopScanIgnoredPastTheLimit", 200, 60, {}, {}, true, 1, startLateResendSoon,
       {{"Scanner Did Not Stop!", kDidNotStop}}, Pages::AsTold,
       {"StopScan", "GetStatus", "StopScan", "GetStatus", "EndSession"}, {}, ""},
      // Pressed again while it stops: the drain ends long before its limit.
      {"StopIgnoredAndPressedAgain", 400, 60, {}, {}, true, 2,
       [](onetap::JobTiming& t) {
         t.stopDrainLimit = std::chrono::seconds(60);
         t.hurriedDrainLimit = milliseconds(200);
       },
       {{"Scanner Did Not Stop!", kDidNotStop}}, Pages::AsTold, {"StopScan", "GetStatus", "EndSession"}, {}, ""},
      // Gone after "Done Scanning" with pages queued: one more page is tried, not every one.
      {"ScannerGoneAfterDoneScanning", 5, 1,
       {Twice(MakeFault("GetImage", "drop", 1)), Twice(MakeFault("GetImage", "drop", 3)),
        [] { auto f = MakeFault("GetStatus", "drop", 2); f.times = 100; return f; }(),
        Twice(MakeFault("EndSession", "drop", 1))},
       {}, false, 0, startLate, connectionFailure, Pages::None, {"GetStatus", "GetImage 1", "GetImage 2", "EndSession"},
       {{"GetImage 1", 2}, {"GetImage 2", 2}, {"GetImage 3", 0}, {"EndSession", 2}}, ""},
      // A state the job does not know: stopped and drained, then a pop-up naming it.
      {"UnknownState", 50, 20, {StatusMember(1, 1, "State", "value", "Warming Up")}, {}, false, 0, startLate,
       {{"Scan Failure!", "Scanner returned an unknown scanner state: Warming Up"}}, Pages::EveryScanned,
       {"StartScan", "GetStatus", "StopScan", "GetStatus", "EndSession"}, {{"StopScan", 1}}, ""},
      {"LowerCaseStateIsUnknownToo", 50, 20, {StatusMember(1, 1, "State", "value", "scanning")}, {}, false, 0,
       startLate, {{"Scan Failure!", "Scanner returned an unknown scanner state: scanning"}}, Pages::EveryScanned,
       {"StartScan", "GetStatus", "StopScan", "EndSession"}, {{"StopScan", 1}}, ""},
      // A page that fails twice, then answers in the pass after the poll: saved, and named.
      {"PageFailsTwiceThenAnswers", 5, 150, {}, {{2, 2}}, false, 0, {},
       {{"Scan Failure!", "Scanner returned a Status Code of 500\nFailed to retrieve image #2"}}, Pages::EveryScanned,
       {"GetImage 2", "GetImage 2", "GetImage 3", "GetImage 2", "DeleteImage 2", "EndSession"}, {{"GetImage 2", 3}}, ""},
      // A start whose reply was lost: the status says whether the scan started.
      {"StartReplyLostButScanning", 5, 40, {MakeFault("StartScan", "drop-mid-body", 1)}, {}, false, 0, {}, {},
       Pages::EveryScanned, {"StartScan", "GetStatus", "GetStatus", "GetImage 1", "EndSession"}, {{"StartScan", 1}},
       "Start Scan (POST): asking the scanner whether it started"},
      {"StartReplyLostNotStarted", 5, 40, {MakeFault("StartScan", "drop", 1)}, {}, false, 0, {}, connectionFailure,
       Pages::None, {"StartScan", "GetStatus", "EndSession"}, {{"GetStatus", 1}, {"GetImage 1", 0}}, ""},
      {"StartRefused503NotStarted", 5, 40, {MakeFault("StartScan", "http-error", 1, 503)}, {}, false, 0, {},
       {{"Scan Failure!", "Scanner did not transition to scanning state"}}, Pages::None,
       {"StartScan", "GetStatus", "GetStatus", "EndSession"}, {{"GetStatus", 3}}, ""},
  };
}

INSTANTIATE_TEST_SUITE_P(Endings, OnetapJobEnding, ::testing::ValuesIn(EndingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Closing the window asks the job to stop in a hurry: a scanner that ignores the stop holds it
// for the short wait only, well within the program's wait for the job, and the session ends.
TEST_F(OnetapJob, ClosingTheWindowShortensTheWaitForAScannerThatDoesNotStop) {
  sim::Scenario scenario;
  scenario.pages = 400;
  scenario.interval = std::chrono::milliseconds(60);
  scenario.ignoreStopScan = true;
  onetap::JobTiming timing = FastTiming();
  timing.stopDrainLimit = std::chrono::seconds(60);
  timing.hurriedDrainLimit = std::chrono::milliseconds(200);
  StartScanner(scenario, timing);
  ASSERT_TRUE(panel_->OnStartTheMess());
  ASSERT_TRUE(onetap_test::WaitFor([&] { return CountOf("DeleteImage 1") == 1; }));
  panel_->RequestStop(/*hurry=*/true);  // what the window does as it closes
  ASSERT_TRUE(panel_->WaitForJobEnd(std::chrono::seconds(10)));
  EXPECT_EQ(CountOf("StopScan"), 1);
  EXPECT_EQ(Operations().back(), "EndSession");
  EXPECT_FALSE(sim_->SessionOpen());
  ASSERT_EQ(ui_->PopUps().size(), 1u);
  EXPECT_EQ(ui_->PopUps()[0].first, "Scanner Did Not Stop!");
  EXPECT_FALSE(panel_->Hurried()) << "the next job starts unhurried";
}

}  // namespace
