#pragma once
// A Capform window in a fresh working folder, talking to an in-process simulator on
// 127.0.0.1, with a short poll period and the desktop launcher replaced by a recorder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "capform/app_frame.h"
#include "capform/app_globals.h"
#include "capform/app_notebook.h"
#include "capform/tab_log_panel.h"
#include "capform/tab_scan_panel.h"
#include "capform/tab_settings_panel.h"
#include "platform/launcher.h"
#include "scanner_api/http_transport.h"
#include "simulator/scanner_simulator.h"
#include "tests/capform/work_folder.h"
#include "tests/gui_support/gui_test.h"

namespace capform_test {

using namespace std::chrono_literals;
using capform::Json;

class RecordingLauncher : public platform::Launcher {
 public:
  int RunAndWait(const std::vector<std::string>& argv) override {
    std::lock_guard lock(mutex_);
    started_.push_back(argv);
    return 0;
  }
  bool Start(const std::vector<std::string>& argv) override {
    std::lock_guard lock(mutex_);
    started_.push_back(argv);
    return true;
  }
  std::vector<std::vector<std::string>> Started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<std::string>> started_;
};

class CapformWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    scanner_api::InitHttpOnce();
    capform::EngineTimingForNewEngines = scan_engine::EngineTiming{50ms, 50ms};
    capform::ScannerWebApi.reset();
    capform::MakeProgramWideObjects();
    platform::SetLauncherForTests(&launcher);
  }

  void TearDown() override {
    if (frame) CloseWindow();
    EXPECT_TRUE(scan_engine::ScanningApp::WaitForAllThreads(20s)) << "engine threads still running";
    gui_test::DrainPending();
    capform::ScannerWebApi.reset();
    platform::SetLauncherForTests(nullptr);
  }

  void StartSimulator(sim::Scenario scenario = {}) {
    simulator = std::make_unique<sim::ScannerSimulator>(std::move(scenario));
    ASSERT_GT(simulator->Start(), 0);
  }
  std::string Base() const { return "http://" + simulator->Address(); }

  // settings.json pointing at the simulator, with extra members as JSON text.
  void WriteSettings(const std::string& extraMembers = "") {
    folder.Write("settings.json", "{\"ScannerAddress\": \"" + simulator->Address() + "\"" +
                                      (extraMembers.empty() ? "" : ", " + extraMembers) + "}");
  }

  void OpenWindow() {
    frame = new capform::AppFrame();
    frame->Show();
    notebook = frame->Notebook;
    scan = notebook->TabScan;
    settings = notebook->TabSettings;
    log = notebook->TabLog;
    // The start event has been applied once exactly one button row is visible.
    ASSERT_TRUE(gui_test::DrainUntil([this] {
      return scan->AutomaticStartScanButton->IsShown() != scan->ManualBeginSessionButton->IsShown();
    }));
    gui_test::DrainPending();
  }

  static void Click(wxButton* button) {
    ASSERT_TRUE(button->IsShown() && button->IsEnabled()) << button->GetLabel().utf8_string();
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
  }

  static void Tick(wxCheckBox* box, bool value) {
    ASSERT_TRUE(box->IsEnabled());
    box->SetValue(value);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(value ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
  }

  void Connect() {
    Click(settings->AddressButton);
    ASSERT_TRUE(gui_test::DrainUntil([this] { return scan->AutomaticStartScanButton->IsEnabled(); }));
  }

  void CloseWindow() {
    frame->Close(true);
    ASSERT_TRUE(gui_test::DrainUntil([this] { return !frame; }));
    notebook = nullptr;
    scan = nullptr;
    settings = nullptr;
    log = nullptr;
  }

  // Runs the queued events only, without painting: for checks of what a click queued,
  // before a busy display lets the job's own events overtake them.
  static void RunQueuedEvents() { wxTheApp->ProcessPendingEvents(); }

  std::string Status() const { return scan->StatusText->GetValue().utf8_string(); }
  std::string UrlLine() const { return scan->ManualModeUrl->GetValue().utf8_string(); }
  std::string LogText() const { return log->LogTextWindow->GetValue().utf8_string(); }

  // Replaces the current engine by one whose completions are counted; the configuration
  // the controls wrote is carried over.
  std::shared_ptr<std::atomic<int>> CountCompletions() {
    auto completions = std::make_shared<std::atomic<int>>(0);
    auto forward = notebook->UiEventFunction();
    UseEngineWithEvents([forward, completions](const std::string& event, const std::vector<std::string>& data) {
      if (event == scanner_api::EVENT_SCAN_COMPLETED) ++*completions;
      forward(event, data);
    });
    return completions;
  }

  // Replaces the current engine by one that sends its events to `events`; the configuration
  // the controls wrote is carried over.
  void UseEngineWithEvents(scanner_api::EventFunction events) {
    auto engine = scan_engine::ScanningApp::Create(simulator->Address(), settings->DestinationDirectory,
                                                   settings->DestinationFileName, std::move(events),
                                                   capform::EngineTimingForNewEngines);
    const Json current = capform::ScannerWebApi->ScanConfiguration()["Configuration"];
    for (auto it = current.begin(); it != current.end(); ++it) engine->SetConfigSetting(it.key(), it.value());
    capform::ScannerWebApi = engine;
  }

  WorkFolder folder;
  RecordingLauncher launcher;
  std::unique_ptr<sim::ScannerSimulator> simulator;
  wxWeakRef<capform::AppFrame> frame;
  capform::AppNotebook* notebook = nullptr;
  capform::TabScanPanel* scan = nullptr;
  capform::TabSettingsPanel* settings = nullptr;
  capform::TabLogPanel* log = nullptr;
};

}  // namespace capform_test
