#pragma once
// The main window: fixed size, menus, the notebook, the status bar the run panel writes.
#include <string>

#include <wx/aboutdlg.h>
#include <wx/frame.h>

#include "onetap/job_timing.h"
#include "onetap/onetap_settings.h"

namespace onetap {

class MyNb;

inline constexpr const char* FRAME_TITLE = "Trevalon \"Onetap\" Scanner App";
inline constexpr const char* VERSION_TEXT = "Version 2.4";

class MyFrame : public wxFrame {
 public:
  explicit MyFrame(const wxString& title, const std::string& settingsPath = SETTINGS_FILE_NAME,
                   JobTiming timing = {});

  void OnClose(wxCloseEvent& event);
  void OnExit(wxCommandEvent& event);
  void OnAbout(wxCommandEvent& event);

  // The About box's fields.
  wxAboutDialogInfo AboutInfo() const;

  MyNb* nb = nullptr;
};

}  // namespace onetap
