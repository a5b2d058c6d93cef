/*
 * Builds the Log tab: a read-only scrolling text box over a centred Clear button. WriteLog
 * converts and appends text to the box, and the button empties it.
 */
#include "probex/log_panel.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "ui_support/accessibility.h"
#include "ui_support/outside_wx_text.h"

namespace probex {

LogPanel::LogPanel(wxWindow* parent) : wxPanel(parent) {
  logCtl = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                          wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
  clearLogBtn = new wxButton(this, wxID_ANY, "Clear");
  ui_support::SetAccessibleName(logCtl, "Log");
  ui_support::SetAccessibleName(clearLogBtn, "Clear");

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // Proportion 1 lets the log take all spare height while the button keeps its natural size.
  sizer->Add(logCtl, 1, wxEXPAND);
  sizer->AddSpacer(10);
  sizer->Add(clearLogBtn, 0, wxALIGN_CENTER_HORIZONTAL);
  SetSizer(sizer);

  clearLogBtn->Bind(wxEVT_BUTTON, &LogPanel::OnClearLogBtn, this);
}

// Nothing is inserted between calls, so consecutive blocks run together unless their text
// separates them.
void LogPanel::WriteLog(const std::string& text) { logCtl->AppendText(ui_support::FromOutside(text)); }

void LogPanel::OnClearLogBtn(wxCommandEvent&) { logCtl->Clear(); }

}  // namespace probex
