#pragma once
// The "Log" page: the log block of every request, "Clear", and the two requests whose only
// output is their log block.
#include <string>

#include <wx/panel.h>

#include "capform/log_text_ctrl.h"

class wxBookCtrlEvent;
class wxButton;

namespace capform {

class AppNotebook;

class TabLogPanel : public wxPanel {
 public:
  explicit TabLogPanel(AppNotebook* parent);

  void AddToLog(const std::string& text);

  AppNotebook* Notebook;
  LogTextCtrl* LogTextWindow = nullptr;
  wxButton* ClearButton = nullptr;
  wxButton* GetMetersButton = nullptr;
  wxButton* GetScannerInfoButton = nullptr;

 private:
  void ClearLog(wxCommandEvent& event);
  void GetMeters(wxCommandEvent& event);
  void GetScannerInfo(wxCommandEvent& event);
  void OnPageChanged(wxBookCtrlEvent& event);
  void HoldLogWhileHidden();
};

}  // namespace capform
