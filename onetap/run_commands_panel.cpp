/*
 * Builds the run tab's widgets and relays their events to a RunCommandsModel it owns, while the
 * model and its job reach the widgets through a PanelUiPort made from this panel. The start button
 * begins in Waiting and becomes usable only after a successful address check. That check also sets
 * up the configuration controls, once per scanner name. On destruction the panel detaches the port
 * and leaves any running job to stop in a hurry without a window. asking_ counts the modal dialogs
 * open at a time.
 */
#include "onetap/run_commands_panel.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "onetap/config_controls.h"
#include "onetap/log_panel.h"
#include "onetap/panel_ui_port.h"
#include "session_notes/rescue_texts.h"
#include "pages_tab/pages_panel.h"
#include "ui_support/accessibility.h"
#include "ui_support/outside_wx_text.h"
#include "ui_support/round_button.h"

namespace onetap {
namespace {

const wxColour GREEN(0, 128, 0), GREEN_HOVER(0, 160, 0);
const wxColour DARK_RED(128, 0, 0), DARK_RED_HOVER(160, 0, 0);
const wxColour CHECK_RED(255, 0, 0);
// This order is the radio box's item order, and the three texts are the ones IsImageFilePref
// accepts.
const char* const FILE_PREFS[] = {SAVE_ONLY, OPEN_FILE_EXPLORER, VIEW};

wxStaticText* Caption(wxWindow* parent, const char* text) {
  auto* caption = new wxStaticText(parent, wxID_ANY, text);
  // The accessible name is the caption's own text.
  ui_support::SetAccessibleName(caption, text);
  return caption;
}

}  // namespace

RunCommandsPanel::RunCommandsPanel(wxWindow* parent, const std::string& settingsPath, JobTiming timing)
    : wxPanel(parent, wxID_ANY), model_(std::make_shared<RunCommandsModel>(settingsPath, timing)) {
  port_ = std::make_shared<PanelUiPort>(this);
  model_->SetUiPort(port_);
  // The model has already read the settings file in its constructor, so the widgets start from the
  // saved values.
  const OnetapSettings settings = model_->Settings();

  scannerNameTxt = new wxTextCtrl(this, wxID_ANY, ui_support::FromOutside(settings.scannerName), wxDefaultPosition,
                                  wxSize(250, -1));
  domainTxt = new wxTextCtrl(this, wxID_ANY, ui_support::FromOutside(settings.domain), wxDefaultPosition, wxSize(250, -1));
  checkScannerAddrBtn = new wxButton(this, wxID_ANY, "Check Scanner Address");
  // The system colour is kept before the button is painted red, so a successful check can restore
  // it.
  checkBtnColour = checkScannerAddrBtn->GetBackgroundColour();
  checkScannerAddrBtn->SetBackgroundColour(CHECK_RED);
  ui_support::SetAccessibleName(scannerNameTxt, "Scanner Name or IP Address");
  ui_support::SetAccessibleName(domainTxt, "Domain");
  ui_support::SetAccessibleName(checkScannerAddrBtn, "Check Scanner Address");

  wxArrayString prefs;
  for (const char* pref : FILE_PREFS) prefs.Add(pref);
  imageFilePrefsRb = new wxRadioBox(this, wxID_ANY, "Image File Preferences", wxDefaultPosition, wxDefaultSize, prefs,
                                    3, wxRA_SPECIFY_COLS);
  // The settings reader turns any unknown preference into "Save Only", so the saved text always
  // matches one of the three items.
  imageFilePrefsRb->SetStringSelection(ui_support::FromOutside(settings.imageFilePrefs));
  ui_support::SetAccessibleName(imageFilePrefsRb, "Image File Preferences");

  startBtn = new ui_support::RoundButton(this, wxID_ANY, "Start Scanning", wxDefaultPosition, wxSize(200, 100));
  startBtn->SetFont(wxFont(16, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Courier New"));
  startBtn->SetForegroundColour(*wxBLACK);
  startBtn->SetBackgroundColour(GREEN);
  startBtn->SetHoverColour(GREEN_HOVER);
  // Until an address check succeeds, the button is disabled and labelled Waiting.
  ShowBigButton(BigButtonState::Waiting);

  LayOut();

  // Handlers are bound last, so setting the start values above does not feed them back to the
  // model.
  scannerNameTxt->Bind(wxEVT_TEXT, &RunCommandsPanel::OnScannerNameTxt, this);
  domainTxt->Bind(wxEVT_TEXT, &RunCommandsPanel::OnDomainTxt, this);
  checkScannerAddrBtn->Bind(wxEVT_BUTTON, &RunCommandsPanel::OnCheckScannerAddrBtn, this);
  imageFilePrefsRb->Bind(wxEVT_RADIOBOX, &RunCommandsPanel::OnImageFilePrefsRb, this);
  startBtn->Bind(wxEVT_BUTTON, &RunCommandsPanel::OnStartTheMess, this);
}

RunCommandsPanel::~RunCommandsPanel() { LetJobGoOnWithoutWindow(); }

void RunCommandsPanel::LayOut() {
  // Three columns: the two captions and a spacer on the first row, above the two boxes and the
  // check button.
  auto* address = new wxFlexGridSizer(3, 5, 5);
  address->Add(Caption(this, "Scanner Name or IP Address"));
  address->Add(Caption(this, "Domain"));
  address->Add(10, 10);
  address->Add(scannerNameTxt);
  address->Add(domainTxt);
  address->Add(checkScannerAddrBtn);

  configGrid = new wxFlexGridSizer(5, 5, 20);
  // The configuration controls add themselves to this grid and keep a reference to the model.
  configControls = std::make_unique<OnetapConfigControls>(this, configGrid, *model_);

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->AddSpacer(10);
  top->Add(address, 0, wxALIGN_CENTER_HORIZONTAL);
  top->AddSpacer(20);
  top->Add(configGrid, 0, wxALIGN_CENTER_HORIZONTAL);
  top->AddSpacer(20);
  top->Add(imageFilePrefsRb, 0, wxALIGN_CENTER_HORIZONTAL);
  top->AddSpacer(30);
  top->Add(startBtn, 0, wxALIGN_CENTER_HORIZONTAL);
  SetSizer(top);
}

void RunCommandsPanel::LetJobGoOnWithoutWindow() {
  // A running job is asked to stop in a hurry, so its wait for the scanner is shortened.
  if (model_->JobRunning()) model_->RequestStop(/*hurry=*/true);
  // The model first gets a headless port, so later reports go nowhere. Detaching the old port then
  // drops calls that were already holding it.
  model_->SetUiPort(nullptr);
  port_->Detach();
}

void RunCommandsPanel::ReportStatus(const std::string& text) {
  auto* frame = dynamic_cast<wxFrame*>(wxGetTopLevelParent(this));
  // Status text needs a top-level frame with a status bar; otherwise it is dropped.
  wxStatusBar* bar = frame ? frame->GetStatusBar() : nullptr;
  if (!bar) return;
  ui_support::SetStatusBarText(bar, text);
  bar->Update();  // shown now, even before a long wait on this thread
}

void RunCommandsPanel::PopUp(const std::string& title, const std::string& text) {
  // asking_ stays above zero while the message box is open; the same count is kept around each
  // modal dialog below.
  ++asking_;
  wxMessageBox(ui_support::FromOutside(text), ui_support::FromOutside(title), wxOK | wxICON_INFORMATION, this);
  --asking_;
}

bool RunCommandsPanel::AskRetryOrDiscard(const std::string& title, const std::string& text) {
  wxMessageDialog dialog(this, ui_support::FromOutside(text), ui_support::FromOutside(title), wxYES_NO | wxICON_ERROR);
  dialog.SetYesNoLabels(session_notes::RETRY_LABEL, session_notes::DISCARD_LABEL);
  ++asking_;
  const int answer = dialog.ShowModal();
  --asking_;
  // Retry is the dialog's Yes button, so only that answer gives true.
  return answer == wxID_YES;
}

void RunCommandsPanel::ShowClosing() {
  // closing_ is set first, so ShowBigButton shows Closing instead of Running.
  closing_ = true;
  ShowBigButton(BigButtonState::Running);
  ReportStatus("Closing: waiting for the scan to stop and its session to end...");
}

void RunCommandsPanel::OfferInterruptedScans() {
  std::vector<std::string> problems;
  std::vector<RunCommandsModel::InterruptedScan> accepted;
  for (RunCommandsModel::InterruptedScan& scan : model_->FindInterruptedScans(problems)) {
    const std::string text =
        session_notes::InterruptedScanText(scan.note, scan.folder);
    wxMessageDialog dialog(this, ui_support::FromOutside(text), session_notes::INTERRUPTED_SCAN_TITLE,
                           wxYES_NO | wxICON_QUESTION);
    ++asking_;
    const int answer = dialog.ShowModal();
    --asking_;
    if (answer == wxID_YES) accepted.push_back(std::move(scan));  // no: the note stays for the next start
  }
  // The accepted sessions are recovered in one job, in the order they were asked about.
  if (!accepted.empty()) model_->StartRecovery(std::move(accepted));
}

void RunCommandsPanel::WriteLog(const std::string& entry) {
  // The log and pages panels may be absent, and then each such call is dropped.
  if (logPanel_) logPanel_->WriteLog(entry);
}

void RunCommandsPanel::ClearPages() {
  if (pagesPanel_) pagesPanel_->Clear();
}

void RunCommandsPanel::AddPage(long long number, const std::string& path) {
  if (pagesPanel_) pagesPanel_->AddPage(number, path);
}

void RunCommandsPanel::AddJobPdf(const std::string& path) {
  if (pagesPanel_) pagesPanel_->AddJobPdf(path);
}

void RunCommandsPanel::EnableScannerNameInput(bool enable) {
  scannerNameTxt->Enable(enable);
  domainTxt->Enable(enable);
  checkScannerAddrBtn->Enable(enable);
}

void RunCommandsPanel::ShowBigButton(BigButtonState state) {
  if (closing_) {
    // The window goes once the job has stopped; nothing is started meanwhile.
    startBtn->SetLabel("Closing...");
    startBtn->Enable(false);
    startBtn->Refresh();
    return;
  }
  switch (state) {
    case BigButtonState::Waiting:
      // Waiting changes only the label and the enabled state, so the button keeps the colours it
      // last had.
      startBtn->SetLabel("Waiting...");
      startBtn->Enable(false);
      break;
    case BigButtonState::Ready:
      startBtn->SetLabel("Start Scanning");
      startBtn->SetBackgroundColour(GREEN);
      startBtn->SetHoverColour(GREEN_HOVER);
      startBtn->SetForegroundColour(*wxBLACK);
      startBtn->Enable(true);
      break;
    case BigButtonState::Running:
      startBtn->SetLabel("Abort Scanning");
      startBtn->SetBackgroundColour(DARK_RED);
      startBtn->SetHoverColour(DARK_RED_HOVER);
      startBtn->SetForegroundColour(*wxBLACK);
      startBtn->Enable(true);
      break;
  }
  startBtn->Refresh();
}

void RunCommandsPanel::HideConfigComboBoxes() {
  configControls->HideConfigComboBoxes();  // the radio box stays
}

void RunCommandsPanel::ShowConfigComboBoxes() {
  configControls->ShowConfigComboBoxes();
}

void RunCommandsPanel::OnScannerNameTxt(wxCommandEvent&) {
  if (model_->OnScannerNameTxt(scannerNameTxt->GetValue().utf8_string()))
    domainTxt->SetValue("");  // runs OnDomainTxt
}

void RunCommandsPanel::OnDomainTxt(wxCommandEvent&) { model_->OnDomainTxt(domainTxt->GetValue().utf8_string()); }

void RunCommandsPanel::OnCheckScannerAddrBtn(wxCommandEvent&) {
  // A running job keeps its button, so it can always be stopped.
  const bool jobRunning = model_->JobRunning();
  // The ping result is stored in the model and decides which branch runs.
  if (model_->PingForScanner()) {
    std::string setupFailure;
    // A changed scanner name clears this mark in the model, so the controls are set up again for
    // the new scanner.
    if (!model_->ControlsAreSetUp()) {
      // setupFailure may be filled even when setup succeeds, and the status line below then shows
      // it instead of the success text.
      if (configControls->SetUpUiControls(setupFailure)) {
        model_->SetControlsAreSetUp(true);
        HideConfigComboBoxes();
      } else {
        PopUp("Failure setting up controls!", "You have a bug!");
      }
    }
    checkScannerAddrBtn->SetBackgroundColour(checkBtnColour);
    ShowConfigComboBoxes();
    // A running job keeps its Abort button; otherwise the button becomes ready to start.
    if (!jobRunning) ShowBigButton(BigButtonState::Ready);
    // A saved value the scanner refused is the more useful line to leave in the status bar.
    ReportStatus(setupFailure.empty() ? "Scanner Address Verification SUCCESSFUL" : setupFailure);
  } else {
    checkScannerAddrBtn->SetBackgroundColour(CHECK_RED);
    HideConfigComboBoxes();
    if (!jobRunning) ShowBigButton(BigButtonState::Waiting);
    ReportStatus("Scanner Address Verification FAILED");
    PopUp("Ping Failure!", NO_RESPONSE_TEXT);
  }
  // Showing and hiding controls changes the grid's size, so both the grid and the panel are laid
  // out again.
  configGrid->Layout();
  Layout();
}

void RunCommandsPanel::OnImageFilePrefsRb(wxCommandEvent&) {
  // The selected item's text, one of the three above, is stored as the preference.
  model_->OnImageFilePrefsRb(imageFilePrefsRb->GetStringSelection().utf8_string());
}

// Starts a job or asks the running one to stop; the returned result is not used here.
void RunCommandsPanel::OnStartTheMess(wxCommandEvent&) { model_->OnStartTheMess(); }

}  // namespace onetap
