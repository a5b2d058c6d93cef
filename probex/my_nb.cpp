/*
 * Builds the notebook's tabs and gates the configuration tab on a held session. The bench tab is
 * made first because the configuration and scanner info tabs are given its scanner name, dot and
 * domain. The Meta Data tab is added only on first use, and each tab change enables or disables
 * the configuration tab's controls.
 */
#include "probex/my_nb.h"

#include "probex/config/config_panel.h"
#include "probex/log_panel.h"
#include "probex/meta_data_panel.h"
#include "probex/run_commands_panel.h"
#include "probex/scanner_info_panel.h"
#include "probex/settings_panel.h"

namespace probex {

ConfigTab* MakeConfigTab(wxWindow* parent, BenchReporting& bench, const std::string& scannerName,
                         const std::string& dot, const std::string& domain) {
  return new ConfigPanel(parent, bench, scannerName, dot, domain);
}

MyNb::MyNb(wxWindow* parent) : wxNotebook(parent, wxID_ANY) {
  // The bench comes first: it reads the settings file the other tabs start from.
  runCommandsPanel = new RunCommandsPanel(this);
  AddPage(runCommandsPanel, "Run Commands");
  configPanel = MakeConfigTab(this, *runCommandsPanel, runCommandsPanel->scannerName, runCommandsPanel->dot,
                              runCommandsPanel->domain);
  // Window() gives the panel behind the interface, which is what the notebook shows.
  AddPage(configPanel->Window(), "Configure Scanner");
  logPanel = new LogPanel(this);
  AddPage(logPanel, "Log");
  settingsPanel = new SettingsPanel(this, runCommandsPanel);
  AddPage(settingsPanel, "Settings");
  scannerInfoPanel = new ScannerInfoPanel(this, *runCommandsPanel, runCommandsPanel->scannerName,
                                          runCommandsPanel->dot, runCommandsPanel->domain);
  AddPage(scannerInfoPanel, "Scanner Info");

  Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &MyNb::OnTab, this);
}

MetaDataPanel* MyNb::EnableMetaDataPanel() {
  if (!metaDataPanel) {
    metaDataPanel = new MetaDataPanel(this);
    AddPage(metaDataPanel, "Meta Data", false);
  }
  return metaDataPanel;
}

void MyNb::OnTab(wxBookCtrlEvent& event) {
  // Skip lets the notebook's default handling of the change still run.
  event.Skip();
  // Page changes that arrive before the configuration tab exists are ignored.
  if (!configPanel) return;
  // Index 1 is the configuration tab only because it is the second page added; reordering the
  // AddPage calls would break this check.
  if (event.GetSelection() == 1 && runCommandsPanel->sessionId.empty()) {
    // The tab is still shown, only with its controls disabled.
    runCommandsPanel->PopUp("Change to Configuration Tab Failure",
                            "Session ID is required prior to accessing configuration data.\n"
                            "Perform a Start Session to acquire a Session ID");
    configPanel->DisableEverything();
  } else {
    configPanel->EnableEverything();
  }
}

}  // namespace probex
