#pragma once
// Capform's main window: a panel holding the notebook; closing stops a job, ends an open
// session, keeps the configuration and saves the settings.
#include <wx/frame.h>

namespace capform {

class AppNotebook;

class AppFrame : public wxFrame {
 public:
  AppFrame(const wxString& title = "Trevalon Scanning App", const wxSize& size = wxSize(1200, 750));

  void CloseApp(wxCloseEvent& event);

  AppNotebook* Notebook = nullptr;
};

}  // namespace capform
