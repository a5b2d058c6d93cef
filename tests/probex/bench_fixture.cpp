/*
 * Runs a Probex window against an in-process scanner simulator, each test in a fresh temporary
 * folder. The constructor enters that folder and makes images/ in it; the destructor destroys the
 * frame, drains events and returns to the previous folder. A test calls StartSimulator before
 * WriteSettingsForSimulator, which needs the simulator's address, and writes the settings before
 * OpenFrame. Press sends button events straight to the handler. The remaining helpers read the
 * status bar, the log, text boxes and the requests the simulator recorded.
 */
#include "bench_fixture.h"

#include <filesystem>
#include <unistd.h>

#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "probex/log_panel.h"
#include "probex/probex_settings.h"
#include "tests/gui_support/gui_test.h"

namespace probex_test {

BenchTest::BenchTest() {
  previousFolder = std::filesystem::current_path().string();
  // The settings file lives in the working folder: each test gets its own.
  std::filesystem::current_path(folder.Path());
  images = folder.File("images") + "/";
  std::filesystem::create_directory(images);
}

BenchTest::~BenchTest() {
  // IsBeingDeleted guards against destroying a frame that is already going. Draining lets the
  // pending destruction finish before the working folder changes back.
  if (frame && !frame->IsBeingDeleted()) frame->Destroy();
  gui_test::DrainPending();
  std::filesystem::current_path(previousFolder);
}

sim::Scenario BenchTest::FastScenario(int pages) {
  sim::Scenario scenario;
  scenario.pages = pages;
  // A 5 ms interval keeps scans quick.
  scenario.interval = std::chrono::milliseconds(5);
  return scenario;
}

void BenchTest::StartSimulator(sim::Scenario scenario) {
  simulator = std::make_unique<sim::ScannerSimulator>(std::move(scenario));
  // Start must return a positive value for the simulator to count as started.
  ASSERT_GT(simulator->Start(0), 0);
}

void BenchTest::WriteSettingsForSimulator() {
  std::string error;
  // Saves the settings file into the working folder, so OpenFrame finds it there; the error text
  // is printed on failure.
  ASSERT_TRUE(probex::SaveProbexSettings(probex::PROBEX_SETTINGS_FILE,
                                         {simulator->Address(), "", "", "image-%T-", images}, error))
      << error;
}

void BenchTest::OpenFrame(bool realConfigTab) {
  frame = new probex::MyFrame(nullptr, probex::PROBEX_TITLE);
  frame->Show();
  bench = frame->nb->runCommandsPanel;
  // The recording tab replaces the real one after the frame is built, so the bench's later calls
  // reach configTab and can be counted.
  if (!realConfigTab) frame->nb->configPanel = &configTab;
  gui_test::DrainPending();
}

void BenchTest::Press(wxButton* button) {
  // A disabled button fails the check, as a user could not press it. HandleWindowEvent runs the
  // handler at once, so its effects are visible when Press returns.
  ASSERT_TRUE(button->IsEnabled()) << button->GetLabel().utf8_string() << " is disabled";
  wxCommandEvent press(wxEVT_BUTTON, button->GetId());
  press.SetEventObject(button);
  button->HandleWindowEvent(press);
}

std::string BenchTest::StatusText() const { return frame->GetStatusBar()->GetStatusText(0).utf8_string(); }

std::string BenchTest::LogText() const { return frame->nb->logPanel->logCtl->GetValue().utf8_string(); }

std::string BenchTest::Box(wxTextCtrl* box) const { return box->GetValue().utf8_string(); }

void BenchTest::StartSession() {
  Press(bench->startSessionBtn);
  // A session counts as started once sessionId is not empty; the status text is shown on failure.
  ASSERT_FALSE(bench->sessionId.empty()) << StatusText();
}

void BenchTest::ScanAll(int pages) {
  Press(bench->startScanningBtn);
  // The status is checked straight after the press, before any queued events run.
  ASSERT_EQ(StatusText(), "Starting Scanning");
  ASSERT_TRUE(gui_test::DrainUntil([&] { return simulator->ScannedPageTotal() >= pages; }));
}

std::vector<std::string> BenchTest::Targets(const std::string& operation) const {
  std::vector<std::string> out;
  // The simulator's requests for one operation, in its order, each as "METHOD target".
  for (const auto& r : simulator->RequestsFor(operation)) out.push_back(r.method + " " + r.target);
  return out;
}

std::vector<std::string> BenchTest::AllTargets() const {
  std::vector<std::string> out;
  for (const auto& r : simulator->Requests()) out.push_back(r.method + " " + r.target);
  return out;
}

}  // namespace probex_test
