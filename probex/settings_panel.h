#pragma once
// The "Settings" tab: the file-name prefix and output folder, handed to the bench on "Apply".
#include <string>

#include <wx/panel.h>

class wxButton;
class wxTextCtrl;

namespace probex {

class RunCommandsPanel;

class SettingsPanel : public wxPanel {
 public:
  // Reads the prefix and destination (values 4 and 5) of the settings file; the
  // destination defaults to the working folder.
  SettingsPanel(wxWindow* parent, RunCommandsPanel* runCommandsPanel);

  void OnFilenameCtl(wxCommandEvent& event);
  void OnDestinationCtl(wxCommandEvent& event);
  void OnBrowseBtn(wxCommandEvent& event);
  void OnApplyBtn(wxCommandEvent& event);

  std::string filename;
  std::string outputDestination;

  wxTextCtrl* filenameCtl = nullptr;
  wxTextCtrl* destinationCtl = nullptr;
  wxButton* browseBtn = nullptr;
  wxButton* applyBtn = nullptr;

 private:
  RunCommandsPanel* runCommandsPanel;
};

}  // namespace probex
