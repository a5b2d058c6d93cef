#pragma once
// The main window: fixed size, menus, the notebook, the status bar the run panel writes.
#include <string>

#include <wx/aboutdlg.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <chrono>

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

  // During a job the window stays, saying so, until the job's own stop has ended (at most as
  // long as that can take); a second close goes at once, leaving the session's note behind.
  void OnClose(wxCloseEvent& event);
  // At start, once shown: the sessions an earlier run left open are offered for fetching.
  void OfferInterruptedScans();
  void OnExit(wxCommandEvent& event);
  void OnAbout(wxCommandEvent& event);

  // The About box's fields.
  wxAboutDialogInfo AboutInfo() const;

  MyNb* nb = nullptr;

 private:
  void OnCloseTimer(wxTimerEvent& event);
  void CloseNow();

  bool closing_ = false;
  wxTimer closeTimer_;
  std::chrono::steady_clock::time_point closeDeadline_;
};

}  // namespace onetap
