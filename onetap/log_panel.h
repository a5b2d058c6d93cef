#pragma once
// The "Log" tab: every request block and progress line, the scanner's own log and meters.
#include <wx/panel.h>

class wxButton;
class wxTextCtrl;

namespace onetap {

class RunCommandsPanel;

class LogPanel : public wxPanel {
 public:
  LogPanel(wxWindow* parent, RunCommandsPanel* runPanel);

  // Appends the entry and one line feed.
  void WriteLog(const std::string& entry);

  void OnClearLogBtn(wxCommandEvent& event);
  void OnGetScannerLogsBtn(wxCommandEvent& event);
  void OnGetScannerMetersBtn(wxCommandEvent& event);

  wxTextCtrl* logTxt = nullptr;
  wxButton* clearLogBtn = nullptr;
  wxButton* getScannerLogsBtn = nullptr;
  wxButton* getScannerMetersBtn = nullptr;

 private:
  RunCommandsPanel* runPanel_;
};

}  // namespace onetap
