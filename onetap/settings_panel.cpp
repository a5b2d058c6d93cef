/*
 * Builds the Settings tab's controls from a copy of the settings kept in values_, and keeps that
 * copy in step as the user types, browses or ticks. The copy starts with the current directory as
 * destination, then takes what the settings file holds, then the two PDF options from the run
 * panel's model. Edits stay in values_ until Apply hands all five values to the run panel at once.
 */
#include "onetap/settings_panel.h"

#include <filesystem>
#include <iostream>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "onetap/run_commands_panel.h"
#include "scanner_api/outside_text.h"
#include "text_recognition/installed_languages.h"
#include "ui_support/accessibility.h"
#include "ui_support/outside_wx_text.h"

namespace onetap {

SettingsPanel::SettingsPanel(wxWindow* parent, RunCommandsPanel* runPanel)
    : wxPanel(parent, wxID_ANY), runPanel_(runPanel) {
  // With the error_code overload a failing current_path gives an empty path instead of throwing.
  std::error_code ec;
  values_.outputDestination = std::filesystem::current_path(ec).string();
  // Runs after the default above, so a destination from the settings file wins over the current
  // directory. A read failure is only printed, and the defaults stay.
  LoadConfig();
  // Read after LoadConfig, so for the two PDF options the model's current settings win.
  values_.saveJobAsPdf = runPanel_->Model()->Settings().saveJobAsPdf;
  values_.makePdfSearchable = runPanel_->Model()->Settings().makePdfSearchable;

  // Each text box shows its value converted by FromOutside and gets its caption's accessible name.
  auto box = [this](const std::string& value, const char* name) {
    auto* ctl = new wxTextCtrl(this, wxID_ANY, ui_support::FromOutside(value), wxDefaultPosition, wxSize(300, -1));
    ui_support::SetAccessibleName(ctl, name);
    return ctl;
  };
  auto caption = [this](const char* text) {
    auto* label = new wxStaticText(this, wxID_ANY, text);
    ui_support::SetAccessibleName(label, text);
    return label;
  };
  ocpNameCtl = box(values_.ocpName, "Displayed User Name");
  filenameCtl = box(values_.filename, "Filename Prefix");
  destinationCtl = box(values_.outputDestination, "Output Destination");
  browseBtn = new wxButton(this, wxID_ANY, "Browse");
  saveJobAsPdfCb = new wxCheckBox(this, wxID_ANY, SAVE_JOB_AS_PDF);
  saveJobAsPdfCb->SetValue(values_.saveJobAsPdf);
  ui_support::SetAccessibleName(saveJobAsPdfCb, SAVE_JOB_AS_PDF);
  makePdfSearchableCb = new wxCheckBox(this, wxID_ANY, MAKE_PDF_SEARCHABLE);
  makePdfSearchableCb->SetValue(values_.makePdfSearchable);
  ui_support::SetAccessibleName(makePdfSearchableCb, MAKE_PDF_SEARCHABLE);
  // Runs once the checkbox holds its loaded value, so the searchable option starts greyed out when
  // no PDF is saved or no recognition language is installed.
  EnableMakePdfSearchable();
  applyBtn = new wxButton(this, wxID_ANY, "Apply");
  ui_support::SetAccessibleName(browseBtn, "Browse");
  ui_support::SetAccessibleName(applyBtn, "Apply");

  // Three columns, so each row is caption, box and a third cell. That cell holds the Browse button
  // in the destination row and a 10 by 10 spacer in the other two.
  auto* grid = new wxFlexGridSizer(3, 5, 5);
  grid->Add(caption("Displayed User Name"));
  grid->Add(ocpNameCtl);
  grid->Add(10, 10);
  grid->Add(caption("Filename Prefix"));
  grid->Add(filenameCtl);
  grid->Add(10, 10);
  grid->Add(caption("Output Destination"));
  grid->Add(destinationCtl);
  grid->Add(browseBtn);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->AddSpacer(10);
  top->Add(grid);
  top->AddSpacer(10);
  top->Add(saveJobAsPdfCb);
  top->AddSpacer(5);
  top->Add(makePdfSearchableCb, 0, wxLEFT, 20);  // indented: it belongs to the PDF
  top->AddSpacer(10);
  top->Add(applyBtn, 0, wxALIGN_CENTER_HORIZONTAL);
  SetSizer(top);

  // The handlers are bound only after every control holds its initial value.
  ocpNameCtl->Bind(wxEVT_TEXT, &SettingsPanel::OnOcpNameCtl, this);
  filenameCtl->Bind(wxEVT_TEXT, &SettingsPanel::OnFilenameCtl, this);
  destinationCtl->Bind(wxEVT_TEXT, &SettingsPanel::OnDestinationCtl, this);
  browseBtn->Bind(wxEVT_BUTTON, &SettingsPanel::OnBrowseBtn, this);
  saveJobAsPdfCb->Bind(wxEVT_CHECKBOX, &SettingsPanel::OnSaveJobAsPdfCb, this);
  makePdfSearchableCb->Bind(wxEVT_CHECKBOX, &SettingsPanel::OnMakePdfSearchableCb, this);
  applyBtn->Bind(wxEVT_BUTTON, &SettingsPanel::OnApplyBtn, this);
}

void SettingsPanel::LoadConfig() {
  SettingsReadResult result = ReadSettingsTabValues(runPanel_->Model()->SettingsPath(), values_);
  if (!result.error.empty())
    std::cout << "SettingsPanel: Unable to load the settings: " << scanner_api::TextFromOutside(result.error) << std::endl;
}

void SettingsPanel::OnOcpNameCtl(wxCommandEvent&) { values_.ocpName = ocpNameCtl->GetValue().utf8_string(); }

void SettingsPanel::OnFilenameCtl(wxCommandEvent&) { values_.filename = filenameCtl->GetValue().utf8_string(); }

void SettingsPanel::OnDestinationCtl(wxCommandEvent&) {
  values_.outputDestination = destinationCtl->GetValue().utf8_string();
}

void SettingsPanel::OnBrowseBtn(wxCommandEvent&) {
  wxDirDialog dialog(this, "Choose a directory:");
  // Cancelling leaves both the box and values_ as they were.
  if (dialog.ShowModal() != wxID_OK) return;
  destinationCtl->SetValue(dialog.GetPath());  // runs OnDestinationCtl
}

void SettingsPanel::OnSaveJobAsPdfCb(wxCommandEvent&) {
  values_.saveJobAsPdf = saveJobAsPdfCb->GetValue();
  // Unticking the PDF option greys out the searchable option, but the searchable box keeps its own
  // tick and values_.makePdfSearchable is unchanged.
  EnableMakePdfSearchable();
}

void SettingsPanel::OnMakePdfSearchableCb(wxCommandEvent&) {
  values_.makePdfSearchable = makePdfSearchableCb->GetValue();
}

// Only a PDF can be made searchable, and only with a recognition language installed.
void SettingsPanel::EnableMakePdfSearchable() {
  makePdfSearchableCb->Enable(saveJobAsPdfCb->GetValue() && !text_recognition::DefaultLanguage().empty());
}

void SettingsPanel::OnApplyBtn(wxCommandEvent&) {
  // This is the only place the tab's values reach the run panel. makePdfSearchable is passed as
  // stored, even while its box is disabled.
  runPanel_->SetSettings(values_.ocpName, values_.filename, values_.outputDestination, values_.saveJobAsPdf,
                         values_.makePdfSearchable);
}

}  // namespace onetap
