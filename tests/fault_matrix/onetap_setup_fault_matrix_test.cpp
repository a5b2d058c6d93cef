// The address check's setup of the configuration controls, in the window, against every
// staged fault on its capabilities request: the window survives whatever document comes,
// the user sees the setup-failure pop-up unless the controls were set up, and the big
// button can start a job either way.
#include <gtest/gtest.h>

#include <ostream>

#include <wx/button.h>
#include <wx/statusbr.h>

#include "onetap/my_frame.h"
#include "onetap/my_nb.h"
#include "onetap/run_commands_panel.h"
#include "tests/fault_matrix/fault_kinds.h"
#include "tests/gui_support/gui_test.h"
#include "tests/onetap/job_fixture.h"
#include "ui_support/round_button.h"

namespace fault_matrix {
void PrintTo(const FaultKind& kind, std::ostream* os) { *os << kind.name; }
}  // namespace fault_matrix

namespace {

constexpr int kStallMs = 1500;  // Onetap waits as long as the connection stays open

std::string KindName(const testing::TestParamInfo<fault_matrix::FaultKind>& info) { return info.param.name; }

class OnetapSetupFaultMatrix : public testing::TestWithParam<fault_matrix::FaultKind> {
 protected:
  static void SetUpTestSuite() { scanner_api::InitHttpOnce(); }

  onetap_test::TempFolder folder_;
  std::unique_ptr<sim::ScannerSimulator> sim_;
  onetap_test::RecordingLauncher launcher_;  // the ping answers at once, with success
};

TEST_P(OnetapSetupFaultMatrix, CheckLeavesAUsableWindow) {
  sim::Fault fault = GetParam().fault;
  fault.request = "GetCapabilities";
  fault.call = 1;
  sim::Scenario scenario;
  scenario.faults = {fault};
  sim_ = std::make_unique<sim::ScannerSimulator>(scenario);
  ASSERT_GT(sim_->Start(), 0);
  const std::string settingsPath = (folder_.path / "Onetap.pkl").string();
  onetap::OnetapSettings settings;
  settings.scannerName = sim_->Address();
  settings.dot = "";
  settings.domain = "";
  settings.dpi = std::string("300");
  std::string error;
  ASSERT_TRUE(onetap::WriteOnetapSettings(settingsPath, settings, error)) << error;
  auto* frame = new onetap::MyFrame(onetap::FRAME_TITLE, settingsPath, onetap_test::FastTiming());
  frame->Show();
  onetap::RunCommandsPanel* run = frame->nb->runCommandsPanel;
  gui_test::DrainPending();

  // Set up only from the scanner's own reply, with extra headers; any other document is
  // no setup: unreadable, or without the DPI entries the controls need.
  const bool setUp = fault.kind == "headers";
  if (!setUp) gui_test::ExpectMessageBox("Failure setting up controls!", "You have a bug!");
  wxCommandEvent click(wxEVT_BUTTON, run->checkScannerAddrBtn->GetId());
  click.SetEventObject(run->checkScannerAddrBtn);
  run->checkScannerAddrBtn->GetEventHandler()->ProcessEvent(click);
  gui_test::DrainPending();
  gui_test::VerifyDialogsSeen();

  EXPECT_EQ(run->Model()->ControlsAreSetUp(), setUp);
  const std::string status = frame->GetStatusBar()->GetStatusText(0).utf8_string();
  const bool documentRead = fault.kind == "headers" || fault.kind == "json";
  // A document without DPI entries refuses the saved DPI.
  EXPECT_EQ(status, documentRead && !setUp ? "Saved DPI 300 is not offered by this scanner"
                                           : "Scanner Address Verification SUCCESSFUL");
  EXPECT_EQ(run->startBtn->GetLabel(), "Start Scanning");
  EXPECT_TRUE(run->startBtn->IsEnabled());
  EXPECT_EQ(sim_->Requests().size(), 1u);
  frame->Destroy();
  gui_test::DrainPending();
}

INSTANTIATE_TEST_SUITE_P(EveryFault, OnetapSetupFaultMatrix, testing::ValuesIn(fault_matrix::AllFaultKinds(kStallMs)),
                         KindName);

}  // namespace
