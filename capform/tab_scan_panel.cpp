/*
 * Builds the Scan page and turns the scanner's capabilities into a grid of setting controls.
 * AutoPopulateUI asks the engine for capabilities, derives control definitions, adds a number box
 * or drop-down for each new name, and then runs SetDefaults. Each setting control carries a
 * ConfigControlData client object and has the setting's name as its window name; those two things
 * are how DataOf, FindConfigControl and ControlChanged recognise it. Every change, whether the
 * user makes it or RaiseChange makes it, ends in ControlChanged, which sends one value to the
 * engine through SetConfigSetting. The automatic buttons run a whole job through the engine, and
 * each manual button sends one request and then shows its URL.
 */
#include "capform/tab_scan_panel.h"

#include <climits>
#include <iostream>
#include <unordered_map>
#include <utility>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/numdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "capform/app_globals.h"
#include "capform/app_notebook.h"
#include "request_rules/end_session_rule.h"
#include "capform/image_presenter.h"
#include "capform/job_pdf_step.h"
#include "capform/searchable_pdf_step.h"
#include "capform/tab_settings_panel.h"
#include "scanner_api/capabilities_defaults_pass.h"
#include "scanner_api/outside_numbers.h"
#include "scanner_api/outside_text.h"
#include "ui_support/accessibility.h"
#include "ui_support/outside_wx_text.h"

namespace capform {

using scanner_api::ApiType;
using scanner_api::ControlDefinition;
using scanner_api::ControlKind;
using scanner_api::RestResponse;

namespace {

const wxSize kButtonSize(100, 50);

// Saturates instead of truncating, because wxSpinCtrl ranges and values are int: 5000000000
// becomes 2147483647, and -5000000000 becomes -2147483648.
int ClampToInt(long long v) {
  if (v < INT_MIN) return INT_MIN;
  if (v > INT_MAX) return INT_MAX;
  return static_cast<int>(v);
}

// A window counts as a setting control only when its client object is a ConfigControlData; any
// other window, or null, gives nullptr. The cast calls the event handler's own accessor and not
// the per-item GetClientObject(n) that a combo box also has.
ConfigControlData* DataOf(wxWindow* window) {
  return window ? dynamic_cast<ConfigControlData*>(static_cast<wxEvtHandler*>(window)->GetClientObject()) : nullptr;
}

// Text goes through ParseWholeNumber and any other JSON through WholeNumberIn. out is written only
// on success and is left untouched when parsing fails.
bool IntegerOf(const Json& value, long long& out) {
  // Beyond the 64-bit range is not a value the controls can send.
  const auto number = value.is_string() ? scanner_api::ParseWholeNumber(value.get_ref<const std::string&>())
                                        : scanner_api::WholeNumberIn(value);
  if (number) out = *number;
  return number.has_value();
}

// Depth-first over the whole window tree, returning the first spin control it meets, or nullptr if
// there is none.
wxSpinCtrl* FindSpinCtrl(wxWindow* window) {
  for (wxWindow* child : window->GetChildren()) {
    if (auto* spin = dynamic_cast<wxSpinCtrl*>(child)) return spin;
    if (auto* inner = FindSpinCtrl(child)) return inner;
  }
  return nullptr;
}

}  // namespace

TabScanPanel::TabScanPanel(AppNotebook* parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL), Notebook(parent) {
  StatusText = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY | wxTE_CENTRE);
  // The status line starts out empty.
  ui_support::SetStatusLineText(StatusText, "");

  AutomaticStartScanButton = MakeButton("Start Scan", &TabScanPanel::AutomaticStartScan);
  AutomaticStopScanButton = MakeButton("Stop Scan", &TabScanPanel::AutomaticStopScan);
  AutoScanButtonsBox = new wxBoxSizer(wxHORIZONTAL);
  AutoScanButtonsBox->AddStretchSpacer();
  AutoScanButtonsBox->Add(AutomaticStartScanButton);
  AutoScanButtonsBox->AddSpacer(DEFAULT_SPACER);
  AutoScanButtonsBox->Add(AutomaticStopScanButton);
  AutoScanButtonsBox->AddStretchSpacer();

  ManualBeginSessionButton = MakeButton("Begin Session", &TabScanPanel::ManualBeginSession);
  ManualSetConfigButton = MakeButton("Set Config", &TabScanPanel::ManualSetConfig);
  ManualGetStatusButton = MakeButton("Get Status", &TabScanPanel::ManualGetStatus);
  ManualStartScanButton = MakeButton("Start Scan", &TabScanPanel::ManualStartScan);
  ManualGetImageButton = MakeButton("Get Image", &TabScanPanel::ManualGetImage);
  ManualGetMetadataButton = MakeButton("Get Metadata", &TabScanPanel::ManualGetMetadataImage);
  ManualDeleteImageButton = MakeButton("Delete Image", &TabScanPanel::ManualDeleteImage);
  ManualStopScanButton = MakeButton("Stop Scan", &TabScanPanel::ManualStopScan);
  ManualEndSessionButton = MakeButton("End Session", &TabScanPanel::ManualEndSession);
  ManualScanButtonsBox = new wxBoxSizer(wxHORIZONTAL);
  ManualScanButtonsBox->AddStretchSpacer();
  // The spacer goes before every button except the first, so the nine buttons get eight gaps,
  // centred between two stretch spacers.
  wxButton* manual[] = {ManualBeginSessionButton, ManualSetConfigButton,   ManualGetStatusButton,
                        ManualStartScanButton,    ManualGetImageButton,    ManualGetMetadataButton,
                        ManualDeleteImageButton,  ManualStopScanButton,    ManualEndSessionButton};
  for (size_t i = 0; i < std::size(manual); ++i) {
    if (i > 0) ManualScanButtonsBox->AddSpacer(DEFAULT_SPACER);
    ManualScanButtonsBox->Add(manual[i]);
  }
  ManualScanButtonsBox->AddStretchSpacer();

  ManualModeUrl = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY | wxTE_CENTRE);
  ui_support::SetAccessibleName(ManualModeUrl, "Request URL");

  auto* buttons = new wxBoxSizer(wxVERTICAL);
  buttons->Add(AutoScanButtonsBox, 0, wxEXPAND);
  buttons->Add(ManualScanButtonsBox, 0, wxEXPAND);
  buttons->AddSpacer(DEFAULT_SPACER);
  buttons->Add(ManualModeUrl, 0, wxEXPAND);

  GridForControls = new wxFlexGridSizer(5, 10, 20);  // five columns; 10 between rows, 20 between columns

  AllControls = new wxBoxSizer(wxVERTICAL);
  AllControls->AddSpacer(DEFAULT_SPACER);
  AllControls->Add(StatusText, 0, wxEXPAND);
  AllControls->AddSpacer(DEFAULT_SPACER);
  AllControls->Add(buttons, 0, wxEXPAND);
  AllControls->AddSpacer(DEFAULT_SPACER);
  // Two spacers in a row leave a double gap above the grid.
  AllControls->AddSpacer(DEFAULT_SPACER);
  AllControls->Add(GridForControls, 0, wxALIGN_CENTER_HORIZONTAL);
  SetSizer(AllControls);
  // Scrolling moves 10 pixels per step in both directions, and the virtual size comes from
  // FitInside in AutoPopulateUI.
  SetScrollRate(10, 10);
}

// Each button gets the same fixed size, its handler bound to this panel, and an accessible name
// equal to its caption.
wxButton* TabScanPanel::MakeButton(const wxString& caption, void (TabScanPanel::*handler)(wxCommandEvent&)) {
  auto* button = new wxButton(this, wxID_ANY, caption, wxDefaultPosition, kButtonSize);
  button->Bind(wxEVT_BUTTON, handler, this);
  ui_support::SetAccessibleName(button, caption.utf8_string());
  return button;
}

void TabScanPanel::SetStatus(const std::string& text) { ui_support::SetStatusLineText(StatusText, text); }

void TabScanPanel::SetUrlText(const std::string& text) { ManualModeUrl->ChangeValue(ui_support::FromOutside(text)); }

// Only direct children are searched, since setting controls are created with this panel as their
// parent. The first match wins.
wxWindow* TabScanPanel::FindConfigControl(const std::string& name) const {
  const wxString wanted = ui_support::FromOutside(name);
  for (wxWindow* child : GetChildren()) {
    if (DataOf(child) && child->GetName() == wanted) return child;
  }
  return nullptr;
}

std::vector<wxWindow*> TabScanPanel::ConfigControls() const {
  std::vector<wxWindow*> controls;
  for (wxWindow* child : GetChildren()) {
    if (DataOf(child)) controls.push_back(child);
  }
  return controls;
}

// The global engine is read once, so every call in this method goes to the same engine.
bool TabScanPanel::AutoPopulateUI() {
  auto engine = ScannerWebApi;
  RestResponse response = engine->GetCapabilities();
  // The early return comes before Freeze, so no unmatched Freeze is left behind.
  if (!response.success) {
    std::cout << "Error: Unable to get capabilities" << std::endl;
    return false;
  }
  // Freeze and Thaw bracket the whole rebuild so the page redraws once at the end.
  Freeze();
  const std::vector<ControlDefinition> definitions = scanner_api::DeriveControls(response.json);
  for (const ControlDefinition& definition : definitions) {
    // A name that already has a control is skipped, so a repeated definition or a second call adds
    // no duplicate; the first control with that name is kept.
    if (!FindConfigControl(definition.name)) AddControl(definition);
  }
  // Every definition is passed on, including those skipped above, so existing controls get
  // defaults too.
  SetDefaults(response.json, definitions);
  Layout();
  // FitInside updates the virtual size so the scrollbars match the new grid, and Scroll(0, 0) then
  // returns to the top-left corner.
  FitInside();
  Scroll(0, 0);
  Thaw();
  return true;
}

void TabScanPanel::AddControl(const ControlDefinition& definition) {
  wxWindow* control = nullptr;
  // Any kind other than NumberBox becomes a drop-down.
  if (definition.kind == ControlKind::NumberBox) {
    control = AddNumberBox(definition);
  } else {
    control = AddDropDown(definition);
  }
  AddToGrid(definition.name, control);
}

wxSpinCtrl* TabScanPanel::AddNumberBox(const ControlDefinition& definition) {
  const int min = ClampToInt(definition.min);
  const int max = ClampToInt(definition.max);
  // The start value is zero when zero lies in the range, otherwise the bound nearest zero: 5..10
  // starts at 5, -10..-3 starts at -3, and -5..5 starts at 0.
  const int initial = (0 < min) ? min : (0 > max ? max : 0);
  // The window name is the setting name, and it is the only place the control keeps that name.
  auto* spin = new wxSpinCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, min, max,
                              initial, ui_support::FromOutside(definition.name));
  // The window takes ownership of the client object and deletes it along with itself.
  static_cast<wxEvtHandler*>(spin)->SetClientObject(new ConfigControlData(ApiType::Integer, wxEVT_SPINCTRL));
  spin->Bind(wxEVT_SPINCTRL, &TabScanPanel::ControlChanged, this);
  return spin;
}

wxComboBox* TabScanPanel::AddDropDown(const ControlDefinition& definition) {
  wxArrayString items;
  for (const std::string& item : definition.items) items.Add(ui_support::FromOutside(item));
  // Read-only means the user can only pick a listed item; the control starts with no selection.
  auto* combo = new wxComboBox(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, items, wxCB_READONLY,
                               wxDefaultValidator, ui_support::FromOutside(definition.name));
  // Only IntegerDropDown items are sent as numbers; every other drop-down sends its text.
  const ApiType apiType =
      definition.kind == ControlKind::IntegerDropDown ? ApiType::Integer : ApiType::Text;
  static_cast<wxEvtHandler*>(combo)->SetClientObject(new ConfigControlData(apiType, wxEVT_COMBOBOX));
  combo->Bind(wxEVT_COMBOBOX, &TabScanPanel::ControlChanged, this);
  return combo;
}

void TabScanPanel::AddToGrid(const std::string& caption, wxWindow* control) {
  auto* cell = new wxBoxSizer(wxVERTICAL);
  cell->AddSpacer(DEFAULT_SPACER);
  // The raw setting name; an "&" in it must not become a mnemonic.
  cell->Add(new wxStaticText(this, wxID_ANY, wxControl::EscapeMnemonics(ui_support::FromOutside(caption))));
  cell->Add(control, 0, wxEXPAND);
  // The grid has five columns, so the cells fill it row by row in the order of the definitions.
  GridForControls->Add(cell, 1, wxEXPAND);
  ui_support::SetAccessibleName(control, caption);
}

// Saved values come from the "Configuration" object in the settings. With no settings tab, or with
// no object under that key, an empty object is passed instead.
void TabScanPanel::SetDefaults(const Json& capabilities, const std::vector<ControlDefinition>& definitions) {
  Json saved = Json::object();
  if (SettingsTab) {
    auto configuration = SettingsTab->Settings.find("Configuration");
    if (configuration != SettingsTab->Settings.end() && configuration->is_object()) saved = *configuration;
  }
  const scanner_api::DefaultsPassResult pass = scanner_api::RunDefaultsPass(capabilities, definitions, saved);
  std::unordered_map<std::string, wxWindow*> controlsByName;
  const std::vector<wxWindow*> controls = ConfigControls();
  controlsByName.reserve(controls.size());
  // try_emplace keeps the first control for a name that appears twice.
  for (wxWindow* child : controls) controlsByName.try_emplace(child->GetName().utf8_string(), child);
  for (auto it = pass.settings.begin(); it != pass.settings.end(); ++it) {
    auto found = controlsByName.find(scanner_api::TextFromOutside(it.key()));
    if (found == controlsByName.end()) continue;  // the pass applies defaults of derived controls only
    // The order matters: the widget shows the value, AppliedValue then stores it, and RaiseChange
    // runs ControlChanged at once, so the engine receives the exact value even when the widget
    // shows it clamped.
    ShowValue(found->second, it.value());
    DataOf(found->second)->AppliedValue = it.value();
    RaiseChange(found->second);
  }
  // stoppedAt names a control the pass could not find; it is only printed as a warning.
  if (pass.stoppedAt) {
    std::cout << "Warning: Control '" << scanner_api::TextFromOutside(*pass.stoppedAt) << "' doesn't exist" << std::endl;
  }
}

// The value as the widget can show it; the number box's int range is for display only.
void TabScanPanel::ShowValue(wxWindow* control, const Json& value) {
  if (auto* spin = dynamic_cast<wxSpinCtrl*>(control)) {
    long long number = 0;
    // A value that is not a whole number leaves the number box unchanged.
    if (IntegerOf(value, number)) spin->SetValue(ClampToInt(number));
  } else if (auto* combo = dynamic_cast<wxComboBox*>(control)) {
    // FindString with true matches case-sensitively. Text that is not among the items leaves the
    // selection as it was, and the change raised afterwards then sends the stored value anyway.
    const int index = combo->FindString(ui_support::FromOutside(scanner_api::DropDownText(value)), true);
    if (index != wxNOT_FOUND) combo->SetSelection(index);
  }
}

// The control's own notification, handled at once, as if the user had made the change.
void TabScanPanel::RaiseChange(wxWindow* control) {
  // ProcessEvent is synchronous, so ControlChanged has finished and cleared AppliedValue before
  // this method returns.
  ConfigControlData* data = DataOf(control);
  if (!data) return;
  if (data->ControlEventType == wxEVT_SPINCTRL) {
    wxSpinEvent event(wxEVT_SPINCTRL, control->GetId());
    event.SetEventObject(control);
    event.SetPosition(static_cast<wxSpinCtrl*>(control)->GetValue());
    control->GetEventHandler()->ProcessEvent(event);
  } else {
    auto* combo = static_cast<wxComboBox*>(control);
    wxCommandEvent event(wxEVT_COMBOBOX, control->GetId());
    event.SetEventObject(control);
    // The event carries what a real selection would carry: the index and the text.
    event.SetInt(combo->GetSelection());
    event.SetString(combo->GetValue());
    control->GetEventHandler()->ProcessEvent(event);
  }
}

// A stored default comes before the widget's value. For example, a pass value of 3000000000 shows
// as 2147483647, but 3000000000 is what gets sent. Later user changes read the widget.
void TabScanPanel::ControlChanged(wxCommandEvent& event) {
  auto* control = dynamic_cast<wxWindow*>(event.GetEventObject());
  ConfigControlData* data = DataOf(control);
  if (!data) return;
  const std::string name = control->GetName().utf8_string();
  Json value;
  if (!data->AppliedValue.is_null()) {
    // std::exchange clears the stored value, so only the one notification that follows the
    // defaults pass uses it.
    value = std::exchange(data->AppliedValue, Json());
  } else if (auto* spin = dynamic_cast<wxSpinCtrl*>(control)) {
    value = static_cast<long long>(spin->GetValue());
  } else if (auto* combo = dynamic_cast<wxComboBox*>(control)) {
    const int index = combo->GetSelection();
    // No selection means nothing is sent.
    if (index == wxNOT_FOUND) return;
    const std::string text = combo->GetString(index).utf8_string();
    if (data->ApiType == ApiType::Integer) {
      long long number = 0;
      // The text of an integer item is parsed, and an item that is not a whole number sends
      // nothing.
      if (!IntegerOf(Json(text), number)) return;
      value = number;
    } else {
      value = text;
    }
  } else {
    return;
  }
  ScannerWebApi->SetConfigSetting(name, value);
}

void TabScanPanel::AutomaticStartScan(wxCommandEvent&) {
  // One job per engine: a click queued behind the first one starts nothing.
  if (Notebook->JobRunning()) return;
  // The job is marked as running before anything else, so a second click fails the check above.
  Notebook->JobStarted();
  Notebook->NotifyUI(scanner_api::EVENT_SCAN_STARTED);
  // With no settings tab, or a missing key, metadata saving is off.
  const bool saveMetadata = SettingsTab && SettingsTab->Settings.value("SaveImageMetadata", false);
  const bool saveJobAsPdf = SettingsTab && SaveJobAsPdfSetting(SettingsTab->Settings);
  std::optional<std::string> searchableLanguage;
  // The recognition language is set only when the job PDF and the searchable option are both on.
  if (saveJobAsPdf && MakePdfSearchableSetting(SettingsTab->Settings))
    searchableLanguage = RecognitionLanguageSetting(SettingsTab->Settings);
  // A null hook is passed when the job PDF option is off.
  ScannerWebApi->SetPagesSavedHook(
      saveJobAsPdf ? MakeJobPdfHook(SettingsTab->DestinationFileName, searchableLanguage) : nullptr);
  ScannerWebApi->StartScanning(saveMetadata);
}

void TabScanPanel::AutomaticStopScan(wxCommandEvent&) {
  // The UI is told about the abort before the engine is asked to abort.
  Notebook->NotifyUI(scanner_api::EVENT_SCAN_ABORTED);
  ScannerWebApi->AbortScan();
}

void TabScanPanel::ReportManualFailure(const RestResponse& response) {
  // Only failures are reported; a success passes through silently.
  if (!response.success) ScannerWebApi->ReportPreScanError(response);
}

void TabScanPanel::ShowManualUrl(const RestResponse& response) {
  // The URL is shown whether the request succeeded or not.
  Notebook->NotifyUI(scanner_api::EVENT_MANUAL_URL_UPDATE, {response.url});
}

void TabScanPanel::ManualBeginSession(wxCommandEvent&) {
  RestResponse response = ScannerWebApi->WebApi().BeginSession();
  ReportManualFailure(response);
  // The page moves to its scanning state only when the session actually began.
  if (response.success) Notebook->NotifyUI(scanner_api::EVENT_SCAN_STARTED);
  ShowManualUrl(response);
}

void TabScanPanel::ManualSetConfig(wxCommandEvent&) {
  auto engine = ScannerWebApi;
  // The configuration sent is whatever the engine holds at the moment of the click.
  RestResponse response = engine->WebApi().SetConfiguration(engine->ScanConfiguration());
  ReportManualFailure(response);
  ShowManualUrl(response);
}

void TabScanPanel::ManualGetStatus(wxCommandEvent&) {
  // GetStatus returns more than the response, and only the response is kept here.
  RestResponse response = ScannerWebApi->GetStatus(0, 0).response;
  ReportManualFailure(response);
  ShowManualUrl(response);
}

void TabScanPanel::ManualStartScan(wxCommandEvent&) {
  RestResponse response = ScannerWebApi->WebApi().StartScan();
  ReportManualFailure(response);
  ShowManualUrl(response);
}

void TabScanPanel::ManualGetImage(wxCommandEvent&) {
  const long number = AskImageNumber("Get Image");
  // A value below 1 means the dialog was cancelled or the number was out of range, and no request
  // is sent.
  if (number < 1) return;
  RestResponse response = ScannerWebApi->WebApi().GetImage(number);
  ReportManualFailure(response);
  if (response.success) ImagePresenter::Show(this, number, response);
  ShowManualUrl(response);
}

void TabScanPanel::ManualGetMetadataImage(wxCommandEvent&) {
  const long number = AskImageNumber("Get Image Metadata");
  if (number < 1) return;
  RestResponse response = ScannerWebApi->WebApi().GetImageMetadata(number);
  ReportManualFailure(response);
  if (response.success) {
    // The text entry dialog serves as a viewer for the JSON, indented by four spaces, with only an
    // OK button.
    wxTextEntryDialog dialog(this, "", wxString::Format("Image Metadata for Image #%ld", number),
                             ui_support::FromOutside(scanner_api::WriteJsonIndented(response.json, 4)),
                             wxOK | wxCENTRE | wxTE_MULTILINE);
    dialog.SetSize(wxSize(640, 520));
    dialog.ShowModal();
  }
  ShowManualUrl(response);
}

void TabScanPanel::ManualDeleteImage(wxCommandEvent&) {
  const long number = AskImageNumber("Delete Image");
  if (number < 1) return;
  RestResponse response = ScannerWebApi->WebApi().DeleteImage(number);
  ReportManualFailure(response);
  ShowManualUrl(response);
}

void TabScanPanel::ManualStopScan(wxCommandEvent&) {
  RestResponse response = ScannerWebApi->WebApi().StopScan();
  ReportManualFailure(response);
  ShowManualUrl(response);
}

void TabScanPanel::ManualEndSession(wxCommandEvent&) {
  auto engine = ScannerWebApi;
  // Without a session there is nothing to leave open: the request goes once, as it is.
  const bool sessionHeld = !engine->WebApi().SessionID().empty();
  const RestResponse response =
      sessionHeld ? request_rules::EndSessionRepeatingOnce([&engine] { return engine->WebApi().EndSession(); },
                                                           EngineTimingForNewEngines.endSessionRetryWait)
                  : engine->WebApi().EndSession();
  ReportManualFailure(response);
  ShowManualUrl(response);
  // A session that may still be open keeps the page in its session state, its identifier on
  // the URL line, so the user can end it again.
  if (!(sessionHeld && request_rules::SessionMayStillBeOpen(response.status))) Notebook->NotifyUI(scanner_api::EVENT_SCAN_COMPLETED);
}

long TabScanPanel::AskImageNumber(const wxString& caption) {
  // The dialog offers 1 to 1000 and starts at 1.
  wxNumberEntryDialog dialog(this, "", "Image Number", caption, 1, 1, 1000);
  if (dialog.ShowModal() != wxID_OK) return -1;
  // Read the entry itself: it is what the user sees, whichever way the dialog was closed.
  wxSpinCtrl* entry = FindSpinCtrl(&dialog);
  // Without a spin control in the dialog, the dialog's own value is used.
  const long value = entry ? entry->GetValue() : dialog.GetValue();
  // The range is checked again, and anything outside 1..1000 gives -1.
  return (value >= 1 && value <= 1000) ? value : -1;
}

}  // namespace capform
