// Automatic jobs through the window: start, stop, and closing the window during a job.
#include <filesystem>
#include <regex>

#include "tests/capform/capform_window_fixture.h"

namespace capform_test {
namespace {

namespace fs = std::filesystem;

const std::string kDone = "Scanner State: Done Scanning" + capform::TEXT_SPACER;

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

  ASSERT_TRUE(capform::ScanningApp::WaitForAllThreads(10s));
  gui_test::DrainPending();
  EXPECT_EQ(*completions, 1);
}

TEST_F(CapformWindowTest, StopShowsStoppingDisablesStopAndEndsTheSession) {
  // A long poll period keeps the "Stopping Scan..." text on screen long enough to be read.
  capform::EngineTimingForNewEngines = capform::EngineTiming{400ms, 50ms};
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

TEST_F(CapformWindowTest, ClosingDuringAJobEndsTheSessionAtOnceAndSavesTheConfiguration) {
  StartSimulator(Pages(100, 100ms));
  WriteSettings();
  OpenWindow();
  Connect();
  Click(scan->AutomaticStartScanButton);
  ASSERT_TRUE(gui_test::DrainUntil([this] { return Status().rfind("Scanner State: Scanning", 0) == 0; }, 20s));
  const Json configuration = capform::ScannerWebApi->ScanConfiguration()["Configuration"];

  frame->Close(true);
  // The end-session request went out on the closing itself, before any job ending.
  EXPECT_EQ(simulator->RequestsFor("EndSession").size(), 1u);
  EXPECT_FALSE(simulator->SessionOpen());
  ASSERT_TRUE(gui_test::DrainUntil([this] { return !frame; }));

  Json saved;
  ASSERT_TRUE(scanner_api::TryParseJson(folder.Read("settings.json"), saved));
  EXPECT_EQ(saved["Configuration"], configuration);
  EXPECT_EQ(saved["ScannerAddress"], simulator->Address());

  // The job still goes through its own ending, and nothing it reports reaches a window.
  ASSERT_TRUE(capform::ScanningApp::WaitForAllThreads(20s));
  gui_test::DrainPending();
  EXPECT_EQ(simulator->RequestsFor("StopScan").size(), 1u);
}

}  // namespace
}  // namespace capform_test
