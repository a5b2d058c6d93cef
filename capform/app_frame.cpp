#include "capform/app_frame.h"

#include <wx/panel.h>
#include <wx/sizer.h>

#include "capform/app_globals.h"
#include "capform/app_notebook.h"
#include "capform/tab_settings_panel.h"

namespace capform {

AppFrame::AppFrame(const wxString& title, const wxSize& size) : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, size) {
  Bind(wxEVT_CLOSE_WINDOW, &AppFrame::CloseApp, this);
  auto* panel = new wxPanel(this);
  Notebook = new AppNotebook(panel);
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(Notebook, 1, wxALL | wxEXPAND, 5);
  panel->SetSizer(box);
  Centre();
}

void AppFrame::CloseApp(wxCloseEvent&) {
  if (auto engine = ScannerWebApi) {
    engine->AbortScan();
    engine->EndScan();
    const Json configuration = engine->ScanConfiguration();
    auto settings = configuration.find("Configuration");
    if (settings != configuration.end() && settings->is_object() && !settings->empty()) {
      Notebook->TabSettings->Settings["Configuration"] = *settings;
    }
  }
  Notebook->TabSettings->SaveSettings();
  Destroy();
}

}  // namespace capform
