/*
 * Builds the Log page: a log text control over a Clear button and two request buttons. Text enters
 * through AddToLog, and ClearLog empties the control; both hold logLock, so an append and a clear
 * never run at the same time. The two request buttons only forward to the global engine. Whether
 * the log control holds its layout follows the notebook's current page, and it is checked again on
 * every page change and on every idle event of this panel.
 */
#include "capform/tab_log_panel.h"

#include <mutex>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/sizer.h>

#include "capform/app_globals.h"
#include "capform/app_notebook.h"
#include "ui_support/accessibility.h"
#include "ui_support/outside_wx_text.h"

namespace capform {

TabLogPanel::TabLogPanel(AppNotebook* parent) : wxPanel(parent), Notebook(parent) {
  LogTextWindow = new LogTextCtrl(this, wxID_ANY);
  // The blocks are laid out in columns of hyphens: a fixed-width face keeps them aligned.
  LogTextWindow->SetFont(wxFontInfo().Family(wxFONTFAMILY_TELETYPE));
  ClearButton = new wxButton(this, wxID_ANY, "Clear");
  GetMetersButton = new wxButton(this, wxID_ANY, "Get Meters");
  GetScannerInfoButton = new wxButton(this, wxID_ANY, "Get Scanner Info");
  ui_support::SetAccessibleName(LogTextWindow, "Log");
  ui_support::SetAccessibleName(ClearButton, "Clear");
  ui_support::SetAccessibleName(GetMetersButton, "Get Meters");
  ui_support::SetAccessibleName(GetScannerInfoButton, "Get Scanner Info");

  auto* page = new wxBoxSizer(wxVERTICAL);
  page->AddSpacer(DEFAULT_SPACER);
  page->Add(LogTextWindow, 1, wxEXPAND);
  page->AddSpacer(DEFAULT_SPACER);
  // Clear sits on the right and the two request buttons on the left, each on a row of its own.
  page->Add(ClearButton, 0, wxALIGN_RIGHT);
  page->Add(GetMetersButton, 0, wxALIGN_LEFT);
  page->AddSpacer(DEFAULT_SPACER);
  page->Add(GetScannerInfoButton, 0, wxALIGN_LEFT);
  page->AddSpacer(DEFAULT_SPACER);
  SetSizer(page);

  ClearButton->Bind(wxEVT_BUTTON, &TabLogPanel::ClearLog, this);
  GetMetersButton->Bind(wxEVT_BUTTON, &TabLogPanel::GetMeters, this);
  GetScannerInfoButton->Bind(wxEVT_BUTTON, &TabLogPanel::GetScannerInfo, this);
  // A hidden log is laid out only once it is shown; idle also catches a page chosen without an
  // event.
  parent->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &TabLogPanel::OnPageChanged, this);
  // Skip on both events lets the notebook and any other handlers still process them.
  Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
    HoldLogWhileHidden();
    event.Skip();
  });
}

void TabLogPanel::OnPageChanged(wxBookCtrlEvent& event) {
  HoldLogWhileHidden();
  event.Skip();
}

void TabLogPanel::HoldLogWhileHidden() {
  // The hold is true whenever another page is current and false while this page is showing.
  LogTextWindow->HoldLayout(Notebook->GetCurrentPage() != this);
}

void TabLogPanel::AddToLog(const std::string& text) {
  // The null check covers a call that comes before the control has been created.
  std::lock_guard<std::mutex> guard(logLock);
  if (LogTextWindow) LogTextWindow->AppendText(ui_support::FromOutside(text));
}

void TabLogPanel::ClearLog(wxCommandEvent&) {
  std::lock_guard<std::mutex> guard(logLock);
  if (LogTextWindow) LogTextWindow->Clear();
}

// Both request handlers go straight to the global engine, and nothing is written to the log here.
void TabLogPanel::GetMeters(wxCommandEvent&) { ScannerWebApi->GetMeters(); }

void TabLogPanel::GetScannerInfo(wxCommandEvent&) { ScannerWebApi->GetScannerInfo(); }

}  // namespace capform
