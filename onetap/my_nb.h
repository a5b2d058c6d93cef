#pragma once
// The notebook: "Run Commands", "Settings", "Log", created in this order, then "Pages", which
// shows the last job's files.
#include <string>

#include <wx/notebook.h>

#include "onetap/job_timing.h"
#include "onetap/onetap_settings.h"

namespace pages_tab {
class PagesPanel;
}

namespace onetap {

class LogPanel;
class RunCommandsPanel;
class SettingsPanel;

class MyNb : public wxNotebook {
 public:
  MyNb(wxWindow* parent, const std::string& settingsPath = SETTINGS_FILE_NAME, JobTiming timing = {});

  RunCommandsPanel* runCommandsPanel = nullptr;
  SettingsPanel* settingsPanel = nullptr;
  LogPanel* logPanel = nullptr;
  pages_tab::PagesPanel* pagesPanel = nullptr;
};

}  // namespace onetap
