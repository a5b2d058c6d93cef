// Automatic jobs through the window: start, stop, failures at once and pop-ups.
#include <filesystem>
#include <regex>

#include "tests/capform/capform_window_fixture.h"

namespace capform_test {
namespace {

namespace fs = std::filesystem;

const std::string kDone = "Scanner State: Done Scanning" + scan_engine::TEXT_SPACER;

sim::Scenario Pages(int pages, std::chrono::milliseconds interval) {
  sim::Scenario scenario;
  scenario.pages = pages;
  scenario.interval = interval;
  return scenario;
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(CapformWindowTest, AnAutomaticJobSavesEveryImageAndEndsReadyWithOneCompletion) {
  StartSimulator(Pages(3, 30ms));
  WriteSettings();
  OpenWindow();
  Connect();
  Tick(settings->GetMetadataCheckBox, true);
  auto completions = CountCompletions();

  Click(scan->AutomaticStartScanButton);
  RunQueuedEvents();
  EXPECT_EQ(Status(), "Scanning...");
  ASSERT_TRUE(gui_test::DrainUntil([&] {
    return *completions == 1 && scan->AutomaticStartScanButton->IsEnabled() && Status().rfind(kDone, 0) == 0;
  }, 30s)) << "status: " << Status() << "; completions: " << *completions
           << "; start enabled: " << scan->AutomaticStartScanButton->IsEnabled() << "\n" << LogText();

  // Files on disk: three images and their metadata, named from the pattern.
  const std::vector<std::string> files = FilesIn(folder.File("scan"));
  ASSERT_EQ(files.size(), 6u);
  const std::regex name(R"(image-(\d{14})-([123])\.(jpg|json))");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(files[0], m, name)) << files[0];
  const std::string stamp = m[1];
  for (long n = 1; n <= 3; ++n) {
    const std::string image = "scan/image-" + stamp + "-" + std::to_string(n) + ".jpg";
    EXPECT_EQ(folder.Read(image), simulator->ImageBytes(n)) << image;
    EXPECT_TRUE(fs::exists(folder.File("scan/image-" + stamp + "-" + std::to_string(n) + ".json")));
  }

  EXPECT_NE(Status().find("Images Downloaded: 3"), std::string::npos) << Status();
  EXPECT_FALSE(scan->AutomaticStopScanButton->IsEnabled());
  for (wxWindow* w : scan->ConfigControls()) EXPECT_TRUE(w->IsEnabled()) << w->GetName();
  EXPECT_TRUE(settings->AddressText->IsEnabled());
  EXPECT_TRUE(settings->AddressButton->IsEnabled());
  EXPECT_TRUE(settings->GetMetadataCheckBox->IsEnabled());
  EXPECT_TRUE(settings->ManualModeCheckBox->IsEnabled());
  EXPECT_FALSE(simulator->SessionOpen());
  EXPECT_NE(LogText().find("POST " + Base() + "/api/session/StartScan?SessionId="), std::string::npos);
  // The configuration the controls wrote is the one the job sent.
  EXPECT_EQ(simulator->LastConfiguration(), capform::ScannerWebApi->ScanConfiguration()["Configuration"]);

  ASSERT_TRUE(scan_engine::ScanningApp::WaitForAllThreads(10s));
  gui_test::DrainPending();
  EXPECT_EQ(*completions, 1);
}

TEST_F(CapformWindowTest, StopShowsStoppingDisablesStopAndEndsTheSession) {
  // A long poll period keeps the "Stopping Scan..." text on screen long enough to be read.
  capform::EngineTimingForNewEngines = scan_engine::EngineTiming{400ms, 50ms};
  StartSimulator(Pages(100, 100ms));
  WriteSettings();
  OpenWindow();
  Connect();

  Click(scan->AutomaticStartScanButton);
  ASSERT_TRUE(gui_test::DrainUntil([this] { return Status().rfind("Scanner State: Scanning", 0) == 0; }, 20s));
  // The job's state: start off, stop on, address, connect, both boxes and the settings off.
  EXPECT_FALSE(scan->AutomaticStartScanButton->IsEnabled());
  EXPECT_TRUE(scan->AutomaticStopScanButton->IsEnabled());
  EXPECT_FALSE(settings->AddressText->IsEnabled());
  EXPECT_FALSE(settings->AddressButton->IsEnabled());
  EXPECT_FALSE(settings->GetMetadataCheckBox->IsEnabled());
  EXPECT_FALSE(settings->ManualModeCheckBox->IsEnabled());
  for (wxWindow* w : scan->ConfigControls()) EXPECT_FALSE(w->IsEnabled()) << w->GetName();

  Click(scan->AutomaticStopScanButton);
  RunQueuedEvents();
  EXPECT_EQ(Status(), "Stopping Scan...");
  EXPECT_FALSE(scan->AutomaticStopScanButton->IsEnabled());

  ASSERT_TRUE(gui_test::DrainUntil([this] {
    EXPECT_FALSE(scan->AutomaticStopScanButton->IsEnabled());
    return scan->AutomaticStartScanButton->IsEnabled();
  }, 30s));
  EXPECT_EQ(Status().rfind(kDone, 0), 0u) << Status();
  EXPECT_EQ(simulator->RequestsFor("StopScan").size(), 1u);
  EXPECT_EQ(simulator->RequestsFor("EndSession").size(), 1u);
  EXPECT_FALSE(simulator->SessionOpen());
  EXPECT_LT(simulator->ScannedPageTotal(), 100);
}

// A job that fails at once ends with its own text, however its events and the click's
// interleave; and Start Scan is off from inside its own click.
TEST_F(CapformWindowTest, AJobThatFailsAtOnceEndsWithItsOwnTextEveryTime) {
  constexpr int kRounds = 20;
  struct Case {
    std::string name;
    bool scannerOff;  // no reply to BeginSession
    std::string status;
  };
  const Case cases[] = {
      {"no reply to BeginSession", true, ""},
      {"StartScan refused with 409", false, "Conflict  The scanner is busy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Scenario scenario;
    sim::Fault busy;
    busy.request = "StartScan";
    busy.call = 0;
    busy.kind = "http-error";
    busy.status = 409;
    busy.body = "<html><body><h1>Conflict</h1><p>The scanner is busy</p></body></html>";
    scenario.faults.push_back(busy);
    StartSimulator(scenario);
    WriteSettings();
    OpenWindow();
    Connect();
    auto completions = CountCompletions();
    if (c.scannerOff) simulator->Stop();

    for (int round = 1; round <= kRounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      if (c.scannerOff) gui_test::ExpectMessageBox("Unable to start scan", scan_engine::GENERIC_SCANNER_ERROR);
      Click(scan->AutomaticStartScanButton);
      EXPECT_FALSE(scan->AutomaticStartScanButton->IsEnabled()) << "off inside its own click";
      // A second click already on its way finds the job running and starts nothing.
      wxCommandEvent again(wxEVT_BUTTON, scan->AutomaticStartScanButton->GetId());
      again.SetEventObject(scan->AutomaticStartScanButton);
      scan->AutomaticStartScanButton->GetEventHandler()->ProcessEvent(again);
      ASSERT_TRUE(gui_test::DrainUntil([&] {
        return *completions == round && scan->AutomaticStartScanButton->IsEnabled();
      })) << "status: " << Status();
      gui_test::DrainPending();
      EXPECT_EQ(Status(), c.status);
      EXPECT_EQ(*completions, round);
    }
    gui_test::VerifyDialogsSeen();
    if (!c.scannerOff) {
      EXPECT_EQ(simulator->RequestsFor("BeginSession").size(), static_cast<size_t>(kRounds));
      EXPECT_EQ(simulator->RequestsFor("EndSession").size(), static_cast<size_t>(kRounds)) << "each session is ended";
      EXPECT_FALSE(simulator->SessionOpen());
    }
    CloseWindow();
    ASSERT_TRUE(scan_engine::ScanningApp::WaitForAllThreads(10s));
    gui_test::ClearShownDialogs();
  }
}

// While a pop-up of the job is up, the window behind it does not change: the events that
// arrive meanwhile are applied once it is closed, in their order.
TEST_F(CapformWindowTest, APopUpHoldsTheEventsThatArriveWhileItIsUp) {
  sim::Scenario scenario = Pages(5, 30ms);
  scenario.errorAfterPages = std::make_pair(2, 3);  // a paper jam after two pages
  StartSimulator(scenario);
  WriteSettings();
  OpenWindow();
  Connect();
  auto completions = CountCompletions();

  std::string statusUnderBox;
  gui_test::ExpectDialog({"Scanner encountered an error", "Paper jam", wxID_OK, [&](wxDialog*) {
                            statusUnderBox = Status();
                            // What the box's own event loop does: run what is queued meanwhile,
                            // here the end of the session and the job's completion.
                            EXPECT_TRUE(gui_test::DrainUntil([&] { return *completions == 1; }));
                            gui_test::DrainPending();
                            EXPECT_EQ(Status(), statusUnderBox);
                            EXPECT_FALSE(scan->AutomaticStartScanButton->IsEnabled());
                            EXPECT_TRUE(scan->AutomaticStopScanButton->IsEnabled());
                          }});
  Click(scan->AutomaticStartScanButton);
  ASSERT_TRUE(gui_test::DrainUntil([this] { return scan->AutomaticStartScanButton->IsEnabled(); }, 30s)) << Status();
  gui_test::VerifyDialogsSeen();
  gui_test::DrainPending();
  // Once the box is closed, the held events are applied: the job's end shows.
  EXPECT_EQ(Status().rfind(kDone, 0), 0u) << Status();
  EXPECT_NE(Status().find("Last Error: Paper jam"), std::string::npos) << Status();
  EXPECT_NE(Status(), statusUnderBox);
  EXPECT_FALSE(scan->AutomaticStopScanButton->IsEnabled());
  EXPECT_EQ(*completions, 1);
}

// The engine's diagnostic lines reach the window as events; the window prints each on
// standard output at once, as a line of its own, and shows nothing of it.
TEST_F(CapformWindowTest, EngineDiagnosticsArePrintedOnStandardOutput) {
  StartSimulator();
  WriteSettings();
  OpenWindow();
  const std::string before = Status();
  testing::internal::CaptureStdout();
  notebook->UiEventFunction()(scan_engine::EVENT_DIAGNOSTIC, {"Error: Unable to write to disk"});
  notebook->UiEventFunction()(scan_engine::EVENT_DIAGNOSTIC, {"Error: Unable to get image metadata"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: Unable to write to disk\nError: Unable to get image metadata\n");
  gui_test::DrainPending();
  EXPECT_EQ(Status(), before);
}

}  // namespace
}  // namespace capform_test
