/*
 * Builds the Settings page and keeps the program's settings in Settings, a JSON object loaded from
 * settings.json in the working folder at construction. Each control writes its value into Settings
 * as soon as it changes, and writing to disk happens only through SaveSettings. Connect, or Enter
 * in the address field, replaces the global engine with one built from these settings and fills
 * the Scan page. Whether the searchable PDF controls are enabled depends on three things:
 * jobPdfAllowed_, the Save Job as PDF check box and the installed recognition languages.
 */
#include "capform/tab_settings_panel.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "capform/app_globals.h"
#include "capform/app_notebook.h"
#include "capform/job_pdf_step.h"
#include "capform/page_saved_events.h"
#include "capform/searchable_pdf_step.h"
#include "scan_engine/settings_file.h"
#include "capform/tab_scan_panel.h"
#include "platform/launcher.h"
#include "scanner_api/outside_text.h"
#include "text_recognition/installed_languages.h"
#include "ui_support/accessibility.h"
#include "ui_support/outside_wx_text.h"

namespace capform {

namespace fs = std::filesystem;

TabSettingsPanel::TabSettingsPanel(AppNotebook* parent) : wxPanel(parent), Notebook(parent) {
  // The error_code overloads do not throw. If the working folder cannot be read, the path is empty
  // and the settings file becomes a bare relative name.
  std::error_code ec;
  const fs::path workingFolder = fs::current_path(ec);
  SettingsPath = (workingFolder / "settings.json").string();
  // Settings holds the defaults before the file is loaded over it.
  Settings = scan_engine::DefaultSettings();
  LoadSettings();

  DestinationDirectory = (workingFolder / "scan").string();
  // A folder that cannot be created is only reported on the console, and the path is kept anyway.
  if (!fs::is_directory(DestinationDirectory, ec)) {
    fs::create_directory(DestinationDirectory, ec);
    if (ec) std::cout << "Error: Unable to make folder '" << scanner_api::TextFromOutside(DestinationDirectory) << "'" << std::endl;
  }
  DestinationFileName = "image-%T-%d";
  BuildPage();
}

void TabSettingsPanel::LoadSettings() {
  const scan_engine::SettingsLoadResult result = scan_engine::LoadSettingsFile(SettingsPath, Settings);
  // Only a damaged file is reported to the user; every other outcome is silent.
  if (result.outcome != scan_engine::SettingsLoadResult::Outcome::Damaged) return;
  wxString message = wxString::Format(
      "The settings file \"%s\" could not be read or does not hold a JSON object.\n", ui_support::FromOutside(SettingsPath));
  // An empty keptAs means the damaged file could not be moved aside.
  if (!result.keptAs.empty()) {
    message += wxString::Format("It was kept as \"%s\". ", ui_support::FromOutside(result.keptAs));
  } else {
    message += "It could not be moved aside. ";
  }
  message += "The default settings are used.";
  wxMessageBox(message, "Settings not loaded", wxOK | wxICON_INFORMATION, this);
}

// Nothing on this page calls this method; Settings reaches disk only when something else calls it.
void TabSettingsPanel::SaveSettings() { scan_engine::SaveSettingsFile(SettingsPath, Settings); }

void TabSettingsPanel::BuildPage() {
  // A width of -1 lets the label take its natural width.
  auto label = [this](const wxString& text, int width = -1) {
    return new wxStaticText(this, wxID_ANY, text, wxDefaultPosition, wxSize(width, -1));
  };
  // Each block is a two-by-two grid, title on the first row and field on the second. Column 0
  // grows so the field stretches, and an empty cell fills the button's place when there is none.
  auto block = [](wxWindow* title, wxWindow* field, wxWindow* button) {
    auto* grid = new wxFlexGridSizer(2, 2, EMPTY_SPACE, DEFAULT_SPACER);
    grid->AddGrowableCol(0);
    grid->Add(title);
    grid->Add(EMPTY_SPACE, EMPTY_SPACE);
    grid->Add(field, 0, wxEXPAND);
    if (button) {
      grid->Add(button);
    } else {
      grid->Add(EMPTY_SPACE, EMPTY_SPACE);
    }
    return grid;
  };

  DestinationText = new wxTextCtrl(this, wxID_ANY, ui_support::FromOutside(DestinationDirectory), wxDefaultPosition,
                                   wxDefaultSize, wxTE_READONLY);
  OpenFolderButton = new wxButton(this, wxID_ANY, "Open Folder");
  FileNameText = new wxTextCtrl(this, wxID_ANY, ui_support::FromOutside(DestinationFileName), wxDefaultPosition,
                                wxDefaultSize, wxTE_READONLY);
  AddressText = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
  // ChangeValue sends no wxEVT_TEXT, so filling the field does not run UpdateScannerAddress.
  AddressText->ChangeValue(ui_support::FromOutside(Settings.value("ScannerAddress", std::string())));
  AddressButton = new wxButton(this, wxID_ANY, "Connect");
  GetMetadataCheckBox = new wxCheckBox(this, wxID_ANY, "");
  GetMetadataCheckBox->SetValue(Settings.value("SaveImageMetadata", false));
  ManualModeCheckBox = new wxCheckBox(this, wxID_ANY, "");
  ManualModeCheckBox->SetValue(Settings.value("ManualMode", false));
  SaveJobAsPdfCheckBox = new wxCheckBox(this, wxID_ANY, "");
  SaveJobAsPdfCheckBox->SetValue(SaveJobAsPdfSetting(Settings));
  MakePdfSearchableCheckBox = new wxCheckBox(this, wxID_ANY, "");
  MakePdfSearchableCheckBox->SetValue(MakePdfSearchableSetting(Settings));
  RecognitionLanguageChoice = new wxChoice(this, wxID_ANY);
  for (const std::string& language : text_recognition::InstalledLanguages())
    RecognitionLanguageChoice->Append(ui_support::FromOutside(language));
  // A saved language that is not installed leaves the choice with no selection.
  RecognitionLanguageChoice->SetStringSelection(ui_support::FromOutside(RecognitionLanguageSetting(Settings)));

  ui_support::SetAccessibleName(DestinationText, "Destination Path");
  ui_support::SetAccessibleName(OpenFolderButton, "Open Folder");
  ui_support::SetAccessibleName(FileNameText, "Filename Prefix (Time Stamp)");
  ui_support::SetAccessibleName(AddressText, "Scanner Address");
  ui_support::SetAccessibleName(AddressButton, "Connect");
  ui_support::SetAccessibleName(GetMetadataCheckBox, "Save Image Metadata");
  ui_support::SetAccessibleName(ManualModeCheckBox, "Perform Manual Scan");
  ui_support::SetAccessibleName(SaveJobAsPdfCheckBox, SAVE_JOB_AS_PDF_LABEL);
  ui_support::SetAccessibleName(MakePdfSearchableCheckBox, MAKE_PDF_SEARCHABLE_LABEL);
  ui_support::SetAccessibleName(RecognitionLanguageChoice, RECOGNITION_LANGUAGE_LABEL);

  auto* metadataRow = new wxBoxSizer(wxHORIZONTAL);
  metadataRow->Add(label("Save Image Metadata", 150), 0, wxALIGN_CENTER_VERTICAL);
  metadataRow->AddSpacer(DEFAULT_SPACER);
  metadataRow->Add(GetMetadataCheckBox, 0, wxALIGN_CENTER_VERTICAL);
  auto* manualRow = new wxBoxSizer(wxHORIZONTAL);
  manualRow->Add(label("Perform Manual Scan", 150), 0, wxALIGN_CENTER_VERTICAL);
  manualRow->AddSpacer(DEFAULT_SPACER);
  manualRow->Add(ManualModeCheckBox, 0, wxALIGN_CENTER_VERTICAL);
  auto* pdfRow = new wxBoxSizer(wxHORIZONTAL);
  pdfRow->Add(label(SAVE_JOB_AS_PDF_LABEL, 150), 0, wxALIGN_CENTER_VERTICAL);
  pdfRow->AddSpacer(DEFAULT_SPACER);
  pdfRow->Add(SaveJobAsPdfCheckBox, 0, wxALIGN_CENTER_VERTICAL);
  auto* searchableRow = new wxBoxSizer(wxHORIZONTAL);
  searchableRow->Add(label(MAKE_PDF_SEARCHABLE_LABEL, 150), 0, wxALIGN_CENTER_VERTICAL);
  searchableRow->AddSpacer(DEFAULT_SPACER);
  searchableRow->Add(MakePdfSearchableCheckBox, 0, wxALIGN_CENTER_VERTICAL);
  searchableRow->AddSpacer(2 * DEFAULT_SPACER);
  searchableRow->Add(label(RECOGNITION_LANGUAGE_LABEL), 0, wxALIGN_CENTER_VERTICAL);
  searchableRow->AddSpacer(DEFAULT_SPACER);
  searchableRow->Add(RecognitionLanguageChoice, 0, wxALIGN_CENTER_VERTICAL);

  auto* page = new wxBoxSizer(wxVERTICAL);
  const int sides = wxLEFT | wxRIGHT;
  page->AddSpacer(DEFAULT_SPACER);
  page->Add(block(label("Destination Path"), DestinationText, OpenFolderButton), 0, wxEXPAND | sides, DEFAULT_SPACER);
  page->AddSpacer(DEFAULT_SPACER);
  page->Add(block(label("Filename Prefix (Time Stamp)"), FileNameText, nullptr), 0, wxEXPAND | sides, DEFAULT_SPACER);
  page->AddSpacer(DEFAULT_SPACER);
  page->Add(block(label("Scanner Address"), AddressText, AddressButton), 0, wxEXPAND | sides, DEFAULT_SPACER);
  page->AddSpacer(DEFAULT_SPACER);
  page->Add(metadataRow, 0, sides, DEFAULT_SPACER);
  page->AddSpacer(DEFAULT_SPACER);
  page->Add(manualRow, 0, sides, DEFAULT_SPACER);
  page->AddSpacer(DEFAULT_SPACER);
  page->Add(pdfRow, 0, sides, DEFAULT_SPACER);
  page->AddSpacer(DEFAULT_SPACER);
  page->Add(searchableRow, 0, sides, DEFAULT_SPACER);
  SetSizer(page);
  // This runs once before any handler is bound, to set the starting enabled state.
  EnableSearchableControls();

  OpenFolderButton->Bind(wxEVT_BUTTON, &TabSettingsPanel::OnOpenFolderBtn, this);
  // Every keystroke in the address field rewrites the setting, even before Connect is pressed.
  AddressText->Bind(wxEVT_TEXT, &TabSettingsPanel::UpdateScannerAddress, this);
  AddressText->Bind(wxEVT_TEXT_ENTER, &TabSettingsPanel::OnAddressTxtEnter, this);
  AddressButton->Bind(wxEVT_BUTTON, &TabSettingsPanel::OnAddressBtn, this);
  GetMetadataCheckBox->Bind(wxEVT_CHECKBOX, &TabSettingsPanel::UpdateMetadataSetting, this);
  ManualModeCheckBox->Bind(wxEVT_CHECKBOX, &TabSettingsPanel::UpdateManualModeSetting, this);
  SaveJobAsPdfCheckBox->Bind(wxEVT_CHECKBOX, &TabSettingsPanel::UpdateSaveJobAsPdfSetting, this);
  MakePdfSearchableCheckBox->Bind(wxEVT_CHECKBOX, &TabSettingsPanel::UpdateMakePdfSearchableSetting, this);
  RecognitionLanguageChoice->Bind(wxEVT_CHOICE, &TabSettingsPanel::UpdateRecognitionLanguageSetting, this);
}

void TabSettingsPanel::ConnectToScanner() {
  // The old setting controls are removed first, so AutoPopulateUI builds a fresh grid for the new
  // engine.
  Notebook->RemoveAllConfigControls();
  // The new engine replaces the global one and uses the address in Settings, not the text typed
  // since.
  ScannerWebApi = scan_engine::ScanningApp::Create(Settings.value("ScannerAddress", std::string()), DestinationDirectory,
                                      DestinationFileName, Notebook->UiEventFunction(), EngineTimingForNewEngines);
  ScannerWebApi->SetPageSavedObserver(PageSavedEvents(Notebook->UiEventFunction()));
  // A page that cannot be written stops the job and asks; the note beside the pages keeps them
  // reachable after a crash.
  ScannerWebApi->SetDiskFaultHandler(Notebook->DiskFaultHandler());
  ScannerWebApi->SetSessionNoteProgram("Capform");
  // With no Scan page, or when the capabilities request fails, the app returns to its start state
  // and an error popup is raised.
  if (ScanningTab && ScanningTab->AutoPopulateUI()) {
    Notebook->NotifyUI(scanner_api::EVENT_SCANNER_CONNECTED);
    // Page 0 is selected after a successful connection.
    Notebook->SetSelection(0);
  } else {
    Notebook->NotifyUI(scanner_api::EVENT_APP_STARTED);
    Notebook->NotifyUI(scanner_api::EVENT_POPUP_ERROR, {"Unable to connect to scanner", scan_engine::GENERIC_SCANNER_ERROR});
  }
}

void TabSettingsPanel::OpenOutputFolder() { platform::OpenFolder(DestinationDirectory); }

void TabSettingsPanel::UpdateScannerAddress(wxCommandEvent&) {
  Settings["ScannerAddress"] = AddressText->GetValue().utf8_string();
}

void TabSettingsPanel::UpdateMetadataSetting(wxCommandEvent&) {
  Settings["SaveImageMetadata"] = GetMetadataCheckBox->GetValue();
}

void TabSettingsPanel::UpdateManualModeSetting(wxCommandEvent&) {
  Settings["ManualMode"] = ManualModeCheckBox->GetValue();
  // The UI is notified at once so it can switch the Scan page's buttons to the new mode.
  Notebook->NotifyUI(scanner_api::EVENT_SCAN_MODE_UPDATE);
}

// Kept as a member of its own after the four; it takes effect at the next "Start Scan".
void TabSettingsPanel::UpdateSaveJobAsPdfSetting(wxCommandEvent&) {
  Settings[SAVE_JOB_AS_PDF_KEY] = SaveJobAsPdfCheckBox->GetValue();
  EnableSearchableControls();
}

// Like "SaveJobAsPdf": members of their own, written once the user has made a choice.
void TabSettingsPanel::UpdateMakePdfSearchableSetting(wxCommandEvent&) {
  Settings[MAKE_PDF_SEARCHABLE_KEY] = MakePdfSearchableCheckBox->GetValue();
  EnableSearchableControls();
}

void TabSettingsPanel::UpdateRecognitionLanguageSetting(wxCommandEvent&) {
  const wxString language = RecognitionLanguageChoice->GetStringSelection();
  // With no selection, the stored language is left as it was.
  if (!language.empty()) Settings[RECOGNITION_LANGUAGE_KEY] = language.utf8_string();
}

// The flag is stored because EnableSearchableControls reads it later, including from the check box
// handlers.
void TabSettingsPanel::EnableJobPdfControls(bool allowed) {
  jobPdfAllowed_ = allowed;
  SaveJobAsPdfCheckBox->Enable(allowed);
  EnableSearchableControls();
}

void TabSettingsPanel::EnableSearchableControls() {
  // The searchable box needs the job PDF allowed, the PDF box checked and at least one installed
  // language. The language choice also needs the searchable box checked. Disabling a control does
  // not change its value in Settings.
  const bool searchable =
      jobPdfAllowed_ && SaveJobAsPdfCheckBox->GetValue() && RecognitionLanguageChoice->GetCount() > 0;
  MakePdfSearchableCheckBox->Enable(searchable);
  RecognitionLanguageChoice->Enable(searchable && MakePdfSearchableCheckBox->GetValue());
}

void TabSettingsPanel::OnAddressBtn(wxCommandEvent&) { ConnectToScanner(); }

void TabSettingsPanel::OnAddressTxtEnter(wxCommandEvent&) { ConnectToScanner(); }

void TabSettingsPanel::OnOpenFolderBtn(wxCommandEvent&) { OpenOutputFolder(); }

}  // namespace capform
