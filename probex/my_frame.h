#pragma once
// The bench's main window: menus, notebook, status bar, close and About.
#include <wx/aboutdlg.h>
#include <wx/frame.h>

namespace probex {

class MyNb;

inline constexpr const char* PROBEX_TITLE = "Trevalon  Probex";
inline constexpr const char* PROBEX_VERSION = "Version 2.4";

class MyFrame : public wxFrame {
 public:
  MyFrame(wxWindow* parent, const wxString& title);

  // The Exit item and the close box: settings written, an open session ended, window gone.
  void OnClose(wxEvent& event);
  void OnAbout(wxCommandEvent& event);
  // What the About box shows.
  wxAboutDialogInfo MakeAboutInfo();

  MyNb* nb = nullptr;

 private:
  bool closing = false;
};

}  // namespace probex
