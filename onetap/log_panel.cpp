/*
 * Builds the Log tab: a read-only text area, a Clear button, and two buttons that ask the run
 * panel's model for the scanner's log and meters. The run panel's entries arrive through WriteLog.
 * The scanner-log button saves the fetched text to a file the user picks in a save dialog. The
 * meters button only calls the model and leaves any output to it.
 */
#include "onetap/log_panel.h"

#include <filesystem>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "durable_files/whole_file.h"
#include "onetap/run_commands_panel.h"
#include "ui_support/accessibility.h"
#include "ui_support/outside_wx_text.h"

namespace onetap {

LogPanel::LogPanel(wxWindow* parent, RunCommandsPanel* runPanel) : wxPanel(parent, wxID_ANY), runPanel_(runPanel) {
  logTxt = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(500, 300), wxTE_MULTILINE | wxTE_READONLY);
  clearLogBtn = new wxButton(this, wxID_ANY, "Clear");
  getScannerLogsBtn = new wxButton(this, wxID_ANY, "Get Scanner Logs");
  getScannerMetersBtn = new wxButton(this, wxID_ANY, "Get Scanner Meters");
  ui_support::SetAccessibleName(logTxt, "Log");
  ui_support::SetAccessibleName(clearLogBtn, "Clear");
  ui_support::SetAccessibleName(getScannerLogsBtn, "Get Scanner Logs");
  ui_support::SetAccessibleName(getScannerMetersBtn, "Get Scanner Meters");

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(clearLogBtn);
  // The fixed spacer keeps the two scanner buttons well apart from Clear.
  buttons->AddSpacer(300);
  buttons->Add(getScannerLogsBtn);
  buttons->Add(getScannerMetersBtn);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(logTxt, 1, wxEXPAND);
  top->AddSpacer(10);
  top->Add(buttons, 2);
  SetSizer(top);

  clearLogBtn->Bind(wxEVT_BUTTON, &LogPanel::OnClearLogBtn, this);
  getScannerLogsBtn->Bind(wxEVT_BUTTON, &LogPanel::OnGetScannerLogsBtn, this);
  getScannerMetersBtn->Bind(wxEVT_BUTTON, &LogPanel::OnGetScannerMetersBtn, this);
}

// The line feed is added here, which is why log blocks and progress lines are built without a
// trailing one. FromOutside turns the text into the control's string type.
void LogPanel::WriteLog(const std::string& entry) { logTxt->AppendText(ui_support::FromOutside(entry + "\n")); }

void LogPanel::OnClearLogBtn(wxCommandEvent&) { logTxt->Clear(); }

void LogPanel::OnGetScannerLogsBtn(wxCommandEvent&) {
  std::optional<std::string> body = runPanel_->Model()->GetScannerLogs();
  // With no body there is nothing to save, so no dialog opens.
  if (!body) return;
  // The error code keeps current_path from throwing; on failure it gives an empty path as the
  // dialog's starting folder.
  std::error_code ec;
  wxFileDialog dialog(this, "Save file as ...", ui_support::FromOutside(std::filesystem::current_path(ec).string()),
                      ui_support::FromOutside(runPanel_->Model()->Settings().scannerName + ".log"),
                      "Log file (*.log)|*.log|All files (*.*)|*.*", wxFD_SAVE);
  dialog.SetFilterIndex(0);
  // Cancelling the dialog writes nothing.
  if (dialog.ShowModal() != wxID_OK) return;
  // The chosen path is passed on as UTF-8 to the file writer.
  const std::string path = dialog.GetPath().utf8_string();
  std::string error;
  // A failed write shows the path and the writer's error text; a successful one says nothing.
  if (!durable_files::WriteWholeFile(path, *body, error))
    wxMessageBox(ui_support::FromOutside("The scanner log could not be written to " + path + ":\n" + error),
                 "Log Save Failure!", wxOK | wxICON_INFORMATION, this);
}

// Any result is left to the model; this tab does nothing more with it.
void LogPanel::OnGetScannerMetersBtn(wxCommandEvent&) { runPanel_->Model()->GetScannerMeters(); }

}  // namespace onetap
