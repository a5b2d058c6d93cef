#pragma once
// The "Scan" page: status line, automatic and manual buttons, the manual URL line and the
// grid of setting controls built from the scanner's capabilities document.
#include <string>
#include <vector>

#include <wx/clntdata.h>
#include <wx/scrolwin.h>

#include "scanner_api/capabilities.h"
#include "scanner_api/rest_request.h"

class wxBoxSizer;
class wxButton;
class wxFlexGridSizer;
class wxSpinCtrl;
class wxComboBox;
class wxTextCtrl;

namespace capform {

class AppNotebook;
class TabSettingsPanel;
class TabLogPanel;

using scanner_api::Json;

// What a setting control carries besides its window name (the setting's name).
struct ConfigControlData : public wxClientData {
  ConfigControlData(scanner_api::ApiType apiType, wxEventType controlEventType)
      : ApiType(apiType), ControlEventType(controlEventType) {}
  scanner_api::ApiType ApiType;
  wxEventType ControlEventType;
  // The defaults pass's value, written by the next change notification in place of the
  // widget's own: a number box shows at most an int, the configuration holds the exact value.
  Json AppliedValue;
};

class TabScanPanel : public wxScrolledWindow {
 public:
  explicit TabScanPanel(AppNotebook* parent);

  // Asks the current engine for the capabilities and builds the grid; false when the
  // request failed (the grid stays empty).
  bool AutoPopulateUI();
  void SetStatus(const std::string& text);
  void SetUrlText(const std::string& text);

  // The setting control of that name, or nullptr. Only setting controls are looked at, so a
  // setting can never be confused with another widget that happens to share its name.
  wxWindow* FindConfigControl(const std::string& name) const;
  std::vector<wxWindow*> ConfigControls() const;  // in grid order

  AppNotebook* Notebook;
  TabSettingsPanel* SettingsTab = nullptr;
  TabLogPanel* LoggingTab = nullptr;

  wxTextCtrl* StatusText = nullptr;
  wxButton* AutomaticStartScanButton = nullptr;
  wxButton* AutomaticStopScanButton = nullptr;
  wxButton* ManualBeginSessionButton = nullptr;
  wxButton* ManualSetConfigButton = nullptr;
  wxButton* ManualGetStatusButton = nullptr;
  wxButton* ManualStartScanButton = nullptr;
  wxButton* ManualGetImageButton = nullptr;
  wxButton* ManualGetMetadataButton = nullptr;
  wxButton* ManualDeleteImageButton = nullptr;
  wxButton* ManualStopScanButton = nullptr;
  wxButton* ManualEndSessionButton = nullptr;
  wxTextCtrl* ManualModeUrl = nullptr;
  wxBoxSizer* AutoScanButtonsBox = nullptr;
  wxBoxSizer* ManualScanButtonsBox = nullptr;
  wxFlexGridSizer* GridForControls = nullptr;
  wxBoxSizer* AllControls = nullptr;

 private:
  void AddControl(const scanner_api::ControlDefinition& definition);
  wxSpinCtrl* AddNumberBox(const scanner_api::ControlDefinition& definition);
  wxComboBox* AddDropDown(const scanner_api::ControlDefinition& definition);
  void AddToGrid(const std::string& caption, wxWindow* control);
  void SetDefaults(const Json& capabilities, const std::vector<scanner_api::ControlDefinition>& definitions);
  void ShowValue(wxWindow* control, const Json& value);
  void RaiseChange(wxWindow* control);
  void ControlChanged(wxCommandEvent& event);

  void AutomaticStartScan(wxCommandEvent& event);
  void AutomaticStopScan(wxCommandEvent& event);
  void ManualBeginSession(wxCommandEvent& event);
  void ManualSetConfig(wxCommandEvent& event);
  void ManualGetStatus(wxCommandEvent& event);
  void ManualStartScan(wxCommandEvent& event);
  void ManualGetImage(wxCommandEvent& event);
  void ManualGetMetadataImage(wxCommandEvent& event);
  void ManualDeleteImage(wxCommandEvent& event);
  void ManualStopScan(wxCommandEvent& event);
  void ManualEndSession(wxCommandEvent& event);

  // The image number from the number-entry dialog; below 1 when cancelled or out of range.
  long AskImageNumber(const wxString& caption);
  // The failure report (when not a success) and the URL line every manual request ends with.
  void ReportManualFailure(const scanner_api::RestResponse& response);
  void ShowManualUrl(const scanner_api::RestResponse& response);
  wxButton* MakeButton(const wxString& caption, void (TabScanPanel::*handler)(wxCommandEvent&));
};

}  // namespace capform
