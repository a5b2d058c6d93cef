#include "probex/my_frame.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/textwrapper.h>

#include "probex/my_nb.h"
#include "probex/run_commands_panel.h"
#include "ui_support/accessibility.h"

namespace probex {

namespace {

// Breaks a text into lines no wider than the width given, in the window's font.
class LineCollector : public wxTextWrapper {
 public:
  wxString Wrap(wxWindow* window, const wxString& text, int width) {
    wxTextWrapper::Wrap(window, text, width);
    return wrapped;
  }

 protected:
  void OnOutputLine(const wxString& line) override { wrapped += line; }
  void OnNewLine() override { wrapped += '\n'; }

 private:
  wxString wrapped;
};

wxString WordWrap(wxWindow* window, const wxString& text, int width) {
  return LineCollector().Wrap(window, text, width);
}

const char* const DESCRIPTION_1 =
    "This program is intended to be used as a training tool for developers wishing to write a RESTful web API "
    "interface to a Trevalon network enabled scanner";
const char* const DESCRIPTION_2 =
    "The URLs are displayed for each command in order for the developer to achieve a quick understanding of how to "
    "write URLs to the device that are properly formatted and will ensure greater success for their own code. ";

}  // namespace

MyFrame::MyFrame(wxWindow* parent, const wxString& title)
    : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxSize(1050, 750)) {
  auto* fileMenu = new wxMenu;
  fileMenu->Append(wxID_EXIT, "E&xit\tAlt-X", "Close window and exit program.");
  auto* helpMenu = new wxMenu;
  helpMenu->Append(wxID_ABOUT, "&About", "Information about this program");
  auto* menuBar = new wxMenuBar;
  menuBar->Append(fileMenu, "&File");
  menuBar->Append(helpMenu, "&Help");
  SetMenuBar(menuBar);

  nb = new MyNb(this);

  CreateStatusBar(1);
  SetStatusText("Welcome to the Trevalon Probex");
  ui_support::MirrorStatusBarText(GetStatusBar());

  Bind(wxEVT_MENU, &MyFrame::OnClose, this, wxID_EXIT);
  Bind(wxEVT_MENU, &MyFrame::OnAbout, this, wxID_ABOUT);
  Bind(wxEVT_CLOSE_WINDOW, &MyFrame::OnClose, this);
}

void MyFrame::OnClose(wxEvent&) {
  if (closing) return;
  closing = true;
  RunCommandsPanel* bench = nb->runCommandsPanel;
  bench->SaveConfig();
  if (bench->endSessionBtn->IsEnabled()) {
    wxCommandEvent press(wxEVT_BUTTON, bench->endSessionBtn->GetId());
    bench->OnEndSessionBtn(press);
  }
  Destroy();
}

wxAboutDialogInfo MyFrame::MakeAboutInfo() {
  wxAboutDialogInfo info;
  info.SetName("Trevalon Probex");
  info.SetVersion(PROBEX_VERSION);
  info.SetDescription(WordWrap(this, wxString(DESCRIPTION_1) + "\n\n" + DESCRIPTION_2, 350));
  info.SetCopyright("(C) Trevalon Imaging Corporation. All rights reserved.");
  info.SetWebSite("https://www.trevalon.example", "Trevalon home page");
  info.SetLicence(WordWrap(this, "", 500));
  return info;
}

void MyFrame::OnAbout(wxCommandEvent&) { wxAboutBox(MakeAboutInfo(), this); }

}  // namespace probex
