#pragma once
// The bench's notebook: it owns the tabs and guards the configuration tab.
#include <string>

#include <wx/notebook.h>

namespace probex {

class BenchReporting;
class ConfigTab;
class LogPanel;
class MetaDataPanel;
class RunCommandsPanel;
class ScannerInfoPanel;
class SettingsPanel;

// The one place the configuration tab is made.
ConfigTab* MakeConfigTab(wxWindow* parent, BenchReporting& bench, const std::string& scannerName,
                         const std::string& dot, const std::string& domain);

class MyNb : public wxNotebook {
 public:
  explicit MyNb(wxWindow* parent);

  // Creates the "Meta Data" tab, appended last and not selected, the first time; returns it.
  MetaDataPanel* EnableMetaDataPanel();
  void OnTab(wxBookCtrlEvent& event);

  // A tab that does not exist yet is nullptr.
  RunCommandsPanel* runCommandsPanel = nullptr;
  ConfigTab* configPanel = nullptr;
  LogPanel* logPanel = nullptr;
  SettingsPanel* settingsPanel = nullptr;
  ScannerInfoPanel* scannerInfoPanel = nullptr;
  MetaDataPanel* metaDataPanel = nullptr;
};

}  // namespace probex
