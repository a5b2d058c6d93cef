#pragma once
// The "Log" tab: every request and reply of the bench, as appended blocks.
#include <string>

#include <wx/panel.h>

class wxButton;
class wxTextCtrl;

namespace probex {

class LogPanel : public wxPanel {
 public:
  explicit LogPanel(wxWindow* parent);

  // Appends exactly the text given; each block brings its own leading line feeds.
  void WriteLog(const std::string& text);
  void OnClearLogBtn(wxCommandEvent& event);

  wxTextCtrl* logCtl = nullptr;
  wxButton* clearLogBtn = nullptr;
};

}  // namespace probex
