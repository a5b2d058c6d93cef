/*
 * Builds the bench's main window around the notebook and handles closing and the About box. The
 * Exit menu item and the window's close event both go to one handler. It saves the bench settings,
 * ends any open session through the bench's own End Session handler, and destroys the frame.
 */
#include "probex/my_frame.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/textwrapper.h>

#include "probex/my_nb.h"
#include "probex/run_commands_panel.h"
#include "ui_support/accessibility.h"
#include "ui_support/frame_parts.h"

namespace probex {

namespace {


const char* const DESCRIPTION_1 =
    "This program is intended to be used as a training tool for developers wishing to write a RESTful web API "
    "interface to a Trevalon network enabled scanner";
const char* const DESCRIPTION_2 =
    "The URLs are displayed for each command in order for the developer to achieve a quick understanding of how to "
    "write URLs to the device that are properly formatted and will ensure greater success for their own code. ";

}  // namespace

MyFrame::MyFrame(wxWindow* parent, const wxString& title)
    : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxSize(1050, 750)) {
  SetMenuBar(ui_support::MakeExitAboutMenuBar());

  nb = new MyNb(this);

  CreateStatusBar(1);
  SetStatusText("Welcome to the Trevalon Probex");
  ui_support::MirrorStatusBarText(GetStatusBar());

  Bind(wxEVT_MENU, &MyFrame::OnClose, this, wxID_EXIT);
  Bind(wxEVT_MENU, &MyFrame::OnAbout, this, wxID_ABOUT);
  Bind(wxEVT_CLOSE_WINDOW, &MyFrame::OnClose, this);
}

void MyFrame::OnClose(wxEvent&) {
  // The flag keeps a second close request from saving and ending the session again.
  if (closing) return;
  closing = true;
  RunCommandsPanel* bench = nb->runCommandsPanel;
  bench->SaveConfig();
  // An enabled End Session button means a session is held. Calling its handler sends the DELETE
  // and resets the bench as a click would.
  if (bench->endSessionBtn->IsEnabled()) {
    wxCommandEvent press(wxEVT_BUTTON, bench->endSessionBtn->GetId());
    bench->OnEndSessionBtn(press);
  }
  // The frame is destroyed even when the session could not be ended; the close is never vetoed.
  Destroy();
}

wxAboutDialogInfo MyFrame::MakeAboutInfo() {
  wxAboutDialogInfo info;
  info.SetName("Trevalon Probex");
  info.SetVersion(PROBEX_VERSION);
  // Both description paragraphs are wrapped together at 350 pixels, with a blank line between
  // them.
  info.SetDescription(ui_support::WordWrap(this, wxString(DESCRIPTION_1) + "\n\n" + DESCRIPTION_2, 350));
  info.SetCopyright("(C) Trevalon Imaging Corporation. All rights reserved.");
  info.SetWebSite("https://www.trevalon.example", "Trevalon home page");
  info.SetLicence(ui_support::WordWrap(this, "", 500));
  return info;
}

void MyFrame::OnAbout(wxCommandEvent&) { wxAboutBox(MakeAboutInfo(), this); }

}  // namespace probex
