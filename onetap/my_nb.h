#pragma once
// The notebook: "Run Commands", "Settings", "Log", created in this order.
#include <string>

#include <wx/notebook.h>

#include "onetap/job_timing.h"
#include "onetap/onetap_settings.h"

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
};

}  // namespace onetap
