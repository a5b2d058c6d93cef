/*
 * Builds the four tabs and links the run panel to the log and pages tabs it writes to. The
 * settings and log tabs receive the run panel when they are constructed, so it must be created
 * first.
 */
#include "onetap/my_nb.h"

#include "onetap/log_panel.h"
#include "onetap/run_commands_panel.h"
#include "onetap/settings_panel.h"
#include "pages_tab/pages_panel.h"

namespace onetap {

MyNb::MyNb(wxWindow* parent, const std::string& settingsPath, JobTiming timing) : wxNotebook(parent, wxID_ANY) {
  runCommandsPanel = new RunCommandsPanel(this, settingsPath, timing);
  settingsPanel = new SettingsPanel(this, runCommandsPanel);
  logPanel = new LogPanel(this, runCommandsPanel);
  // Nothing is logged before this: the log tab is the last one built.
  runCommandsPanel->SetLogPanel(logPanel);
  pagesPanel = new pages_tab::PagesPanel(this);
  // The pages panel is handed over before any tab is added, so the run panel can reach it from the
  // start.
  runCommandsPanel->SetPagesPanel(pagesPanel);
  // The order of AddPage calls sets the order of the tabs.
  AddPage(runCommandsPanel, "Run Commands");
  AddPage(settingsPanel, "Settings");
  AddPage(logPanel, "Log");
  AddPage(pagesPanel, pages_tab::PAGES_TAB_LABEL);
}

}  // namespace onetap
