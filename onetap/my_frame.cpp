#include "onetap/my_frame.h"

#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/textwrapper.h>

#include "onetap/my_nb.h"
#include "onetap/run_commands_panel.h"
#include "ui_support/accessibility.h"
#include "ui_support/frame_parts.h"

namespace onetap {

MyFrame::MyFrame(const wxString& title, const std::string& settingsPath, JobTiming timing)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(1100, 880),
              wxDEFAULT_FRAME_STYLE & ~(wxMAXIMIZE_BOX | wxRESIZE_BORDER)) {
  SetMenuBar(ui_support::MakeExitAboutMenuBar());

  nb = new MyNb(this, settingsPath, timing);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(nb, 1, wxEXPAND);
  SetSizer(sizer);

  wxStatusBar* statusBar = CreateStatusBar(1);
  ui_support::SetStatusBarText(statusBar, "Please click Red \"Check Scanner Address\" button");
  ui_support::MirrorStatusBarText(statusBar);
  Centre();

  closeTimer_.SetOwner(this);
  Bind(wxEVT_TIMER, &MyFrame::OnCloseTimer, this, closeTimer_.GetId());
  Bind(wxEVT_CLOSE_WINDOW, &MyFrame::OnClose, this);
  Bind(wxEVT_MENU, &MyFrame::OnExit, this, wxID_EXIT);
  Bind(wxEVT_MENU, &MyFrame::OnAbout, this, wxID_ABOUT);
}

void MyFrame::OnClose(wxCloseEvent&) {
  RunCommandsPanel* runPanel = nb->runCommandsPanel;
  if (closing_) {
    CloseNow();  // asked again: the job goes on without the window, its note kept if it cannot end
    return;
  }
  runPanel->SaveConfig();
  const std::shared_ptr<RunCommandsModel>& model = runPanel->Model();
  if (!model->JobRunning()) {
    CloseNow();
    return;
  }
  // The job stops by itself (saving what the scanner reports) and ends its session; the window
  // stays meanwhile, so that what it has to say can still be said.
  closing_ = true;
  closeDeadline_ = std::chrono::steady_clock::now() + model->StopTimeBound();
  model->RequestStop(/*hurry=*/true);
  runPanel->ShowClosing();
  closeTimer_.Start(100);
}

void MyFrame::OnCloseTimer(wxTimerEvent&) {
  RunCommandsPanel* runPanel = nb->runCommandsPanel;
  if (runPanel->Asking()) return;  // a question of the job is answered first
  if (runPanel->Model()->JobRunning() && std::chrono::steady_clock::now() < closeDeadline_) return;
  CloseNow();
}

void MyFrame::CloseNow() {
  closeTimer_.Stop();
  // A job still running never touches the window again; if the process ends before it, its
  // session stays open and its note offers the pages at the next start.
  nb->runCommandsPanel->LetJobGoOnWithoutWindow();
  Destroy();
}

void MyFrame::OfferInterruptedScans() { nb->runCommandsPanel->OfferInterruptedScans(); }

void MyFrame::OnExit(wxCommandEvent&) { Close(true); }

wxAboutDialogInfo MyFrame::AboutInfo() const {
  wxAboutDialogInfo info;
  info.SetName("Trevalon \"Onetap\" scanning application");
  info.SetVersion(VERSION_TEXT);
  auto* self = const_cast<MyFrame*>(this);
  info.SetDescription(ui_support::WordWrap(self,
                               "This program is intended to allow anyone to use a Trevalon  network capable scanner "
                               "to create images using their PC, without having to install any drivers... all "
                               "through the magic of our web API",
                               350));
  info.SetCopyright("(C) 2024 Trevalon Imaging");
  info.SetWebSite("https://www.trevalon.example/");
  info.SetLicence(ui_support::WordWrap(self, "", 500));
  return info;
}

void MyFrame::OnAbout(wxCommandEvent&) { wxAboutBox(AboutInfo(), this); }

}  // namespace onetap
