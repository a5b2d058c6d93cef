#pragma once
// A Probex window against an in-process simulator, in a folder of its own.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <wx/button.h>

#include "probex/config_tab.h"
#include "probex/my_frame.h"
#include "probex/my_nb.h"
#include "probex/run_commands_panel.h"
#include "tests/client_common/python_peer.h"
#include "simulator/scanner_simulator.h"

namespace probex_test {

// Stands in for the configuration tab and records what the bench asks of it.
struct RecordingConfigTab : probex::ConfigTab {
  wxWindow* Window() override { return nullptr; }
  bool UpdateConfigPanel(const std::string& name, const std::string& dot, const std::string& domain,
                         const std::string& sessionId, const std::optional<scanner_api::Json>& jsonRsp) override {
    updates.push_back(name + "|" + dot + "|" + domain + "|" + sessionId + (jsonRsp ? "|json" : ""));
    return loads;
  }
  void EndSession() override { ++endSessions; }
  void DisableEverything() override { ++disables; }
  void EnableEverything() override { ++enables; }
  void MarkListsOutOfDate() override { ++outOfDate; }

  bool loads = true;
  std::vector<std::string> updates;
  int endSessions = 0, disables = 0, enables = 0, outOfDate = 0;
};

class BenchTest : public ::testing::Test {
 protected:
  BenchTest();
  ~BenchTest() override;

  // A simulator whose scans are quick.
  static sim::Scenario FastScenario(int pages = 3);
  void StartSimulator(sim::Scenario scenario = FastScenario());
  // Writes Probex.pkl pointing at the simulator (empty domain) and saving into images/.
  void WriteSettingsForSimulator();
  // The frame, shown, with the recording configuration tab in place of the real one
  // unless the real one is asked for.
  void OpenFrame(bool realConfigTab = false);

  void Press(wxButton* button);
  std::string StatusText() const;
  std::string LogText() const;
  std::string Box(wxTextCtrl* box) const;
  void StartSession();
  // Start Scanning, then waits until the simulator has scanned every page.
  void ScanAll(int pages);
  std::vector<std::string> Targets(const std::string& operation) const;  // "METHOD target"
  std::vector<std::string> AllTargets() const;

  TempFolder folder;
  std::string images;  // folder/images/
  std::unique_ptr<sim::ScannerSimulator> simulator;
  probex::MyFrame* frame = nullptr;
  probex::RunCommandsPanel* bench = nullptr;
  RecordingConfigTab configTab;

 private:
  std::string previousFolder;
};

}  // namespace probex_test
