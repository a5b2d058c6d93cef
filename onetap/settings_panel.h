#pragma once
// The "Settings" tab: the user name shown on the scanner, the file-name prefix and the
// output folder, and the job PDF's options. Its copy of them reaches the run panel (and the
// settings file) on "Apply".
#include <string>

#include <wx/panel.h>

#include "onetap/onetap_settings.h"

class wxButton;
class wxCheckBox;
class wxTextCtrl;

namespace onetap {

class RunCommandsPanel;

class SettingsPanel : public wxPanel {
 public:
  SettingsPanel(wxWindow* parent, RunCommandsPanel* runPanel);

  // Reads values 4, 5 and 10 of the settings file over the defaults.
  void LoadConfig();

  void OnOcpNameCtl(wxCommandEvent& event);
  void OnFilenameCtl(wxCommandEvent& event);
  void OnDestinationCtl(wxCommandEvent& event);
  void OnBrowseBtn(wxCommandEvent& event);
  void OnSaveJobAsPdfCb(wxCommandEvent& event);
  void OnMakePdfSearchableCb(wxCommandEvent& event);
  void OnApplyBtn(wxCommandEvent& event);

  const SettingsTabValues& Values() const { return values_; }

  wxTextCtrl* ocpNameCtl = nullptr;
  wxTextCtrl* filenameCtl = nullptr;
  wxTextCtrl* destinationCtl = nullptr;
  wxButton* browseBtn = nullptr;
  wxCheckBox* saveJobAsPdfCb = nullptr;
  wxCheckBox* makePdfSearchableCb = nullptr;  // usable while saveJobAsPdfCb is ticked
  wxButton* applyBtn = nullptr;

 private:
  void EnableMakePdfSearchable();

  RunCommandsPanel* runPanel_;
  SettingsTabValues values_;
};

}  // namespace onetap
