/*
 * Builds the Settings tab, which shows the file-name prefix and output folder from the settings
 * file in two text controls. Text events keep the two string members equal to what the controls
 * hold. Browse writes its choice into the destination control, and Apply hands both members to the
 * run-commands panel.
 */
#include "probex/settings_panel.h"

#include <filesystem>

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "probex/probex_settings.h"
#include "probex/run_commands_panel.h"
#include "ui_support/accessibility.h"
#include "ui_support/outside_wx_text.h"

namespace probex {

SettingsPanel::SettingsPanel(wxWindow* parent, RunCommandsPanel* runCommandsPanel)
    : wxPanel(parent), runCommandsPanel(runCommandsPanel) {
  ProbexSettings settings;
  std::error_code ec;
  // The working folder is filled in as the default before loading. The error-code form does not
  // throw; if it fails, the default is an empty path.
  settings.outputDestination = std::filesystem::current_path(ec).string();
  LoadProbexSettings(PROBEX_SETTINGS_FILE, settings);
  filename = settings.filename;
  outputDestination = settings.outputDestination;

  auto* filenameLbl = new wxStaticText(this, wxID_ANY, "Filename Prefix");
  filenameCtl = new wxTextCtrl(this, wxID_ANY, ui_support::FromOutside(filename), wxDefaultPosition, wxSize(300, -1));
  auto* destinationLbl = new wxStaticText(this, wxID_ANY, "Output Destination");
  destinationCtl =
      new wxTextCtrl(this, wxID_ANY, ui_support::FromOutside(outputDestination), wxDefaultPosition, wxSize(300, -1));
  browseBtn = new wxButton(this, wxID_ANY, "Browse");
  applyBtn = new wxButton(this, wxID_ANY, "Apply");
  ui_support::SetAccessibleName(filenameCtl, "Filename Prefix");
  ui_support::SetAccessibleName(destinationCtl, "Output Destination");
  ui_support::SetAccessibleName(browseBtn, "Browse");
  ui_support::SetAccessibleName(applyBtn, "Apply");

  // Three columns with 5-pixel gaps. The spacer fills the third cell of the first row, so Browse
  // lines up beside the destination control on the second row.
  auto* grid = new wxFlexGridSizer(3, 5, 5);
  grid->Add(filenameLbl, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(filenameCtl);
  grid->AddSpacer(10);
  grid->Add(destinationLbl, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(destinationCtl);
  grid->Add(browseBtn);

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->AddSpacer(10);
  sizer->Add(grid, 0, wxALIGN_CENTER_HORIZONTAL);
  sizer->AddSpacer(10);
  sizer->Add(applyBtn, 0, wxALIGN_CENTER_HORIZONTAL);
  SetSizer(sizer);

  // Handlers are bound only after every control exists, because each handler reads a control
  // through its member pointer.
  filenameCtl->Bind(wxEVT_TEXT, &SettingsPanel::OnFilenameCtl, this);
  destinationCtl->Bind(wxEVT_TEXT, &SettingsPanel::OnDestinationCtl, this);
  browseBtn->Bind(wxEVT_BUTTON, &SettingsPanel::OnBrowseBtn, this);
  applyBtn->Bind(wxEVT_BUTTON, &SettingsPanel::OnApplyBtn, this);
}

// Stored as UTF-8, the form the settings and the bench use.
void SettingsPanel::OnFilenameCtl(wxCommandEvent&) { filename = filenameCtl->GetValue().utf8_string(); }

void SettingsPanel::OnDestinationCtl(wxCommandEvent&) {
  outputDestination = destinationCtl->GetValue().utf8_string();
}

void SettingsPanel::OnBrowseBtn(wxCommandEvent&) {
  wxDirDialog dialog(this, "Choose a directory:");
  if (dialog.ShowModal() == wxID_OK) destinationCtl->SetValue(dialog.GetPath());  // SetValue runs OnDestinationCtl
}

// Only values current at the moment of Apply reach the bench, since typing alone changes just this
// panel. `runCommandsPanel` is dereferenced without a check, so the panel must be built with a
// live one.
void SettingsPanel::OnApplyBtn(wxCommandEvent&) { runCommandsPanel->SetSettings(filename, outputDestination); }

}  // namespace probex
