/*
 * Builds the configuration tab's grid of controls and loads it from the scanner. UpdateConfigPanel
 * stores the connection details and takes a reply's Configuration map as the record. While
 * cbListsUpdated is false it fetches the capabilities document, which supplies the choice lists,
 * defaults, captions and spin ranges. The handlers write widget values into
 * configDict["Configuration"] and rebuild configData, the body text that Set Config sends with PUT
 * to the session URL. Scanner-dependent controls start hidden and are shown when the capabilities
 * list choices for them, while the colour-mode handler picks which sub-controls appear. Get Config
 * fetches the record again and runs the same load path.
 */
#include "probex/config/config_panel.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wupdlock.h>

#include "client_common/labelize.h"
#include "client_common/reply_stall_limit.h"
#include "scanner_api/capabilities.h"
#include "scanner_api/http_transport.h"
#include "scanner_api/protocol.h"
#include "ui_support/accessibility.h"
#include "ui_support/outside_wx_text.h"

namespace probex {

using namespace client_common;  // the printer, codec and lookups shared with Onetap

namespace {

// Shown when a request gets no reply, and also when UpdateConfigPanel fails after a Get Config
// reply, which means the capabilities request failed or its reply was unusable.
const char* const kNoResponse = "No response from scanner. Verify Scanner Name, IP address and Network Connection";
const char* const kNoConfigurationInReply =
    "Get Config: the scanner's reply holds no Configuration; the settings shown are unchanged";

// Returns the catalogue's own entry by reference, not a copy; ConfigControl keeps it as a const
// reference, so the entry must stay alive as long as the panel. A key absent from the catalogue
// trips the debug assertion.
const ControlEntry& SpecFor(const std::string& key) {
  const ControlEntry* controlEntry = FindControlEntry(key);
  wxASSERT_MSG(controlEntry, "setting missing from the control catalogue");
  return *controlEntry;
}

// True only for a JSON string with no characters: an empty string counts, while the number 0, null
// and any non-empty string do not, so a numeric value never counts as empty text.
bool IsEmptyText(const Json& value) { return value.is_string() && value.get_ref<const std::string&>().empty(); }

// The Configuration member must itself be an object, because WriteRecord indexes into that member
// by key.
bool HoldsConfigurationMap(const Json& reply) {
  return reply.is_object() && reply.contains("Configuration") && reply["Configuration"].is_object();
}

// Sends one HTTP request and hands the reply back unchanged; callers check received first, then
// the status, then parse the body.
scanner_api::HttpReply Send(const std::string& method, const std::string& url,
                            std::optional<std::string> body = std::nullopt) {
  scanner_api::HttpRequest request;
  request.method = method;
  request.url = url;
  request.body = std::move(body);
  request.timeouts = client_common::ReplyTimeouts();  // waits while the scanner sends, not once it stalls
  return scanner_api::SendHttp(request);
}

}  // namespace

// configDict starts as an object holding an empty Configuration object, so handlers can write keys
// before any record arrives. The controls are bound to their catalogue entries in member
// declaration order.
ConfigPanel::ConfigPanel(wxWindow* parent, BenchReporting& bench, const std::string& scannerName,
                         const std::string& dot, const std::string& domain)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxVSCROLL | wxHSCROLL,
                       "ConfigPanel"),
      bench(bench),
      scannerName(scannerName),
      dot(dot),
      domain(domain),
      configDict(Json::object({{"Configuration", Json::object()}})),
      colorMode(SpecFor("ColorMode")),
      scanSide(SpecFor("ScanSide")),
      dpi(SpecFor("DPI")),
      maxDocLength(SpecFor("MaxDocumentLength")),
      outputType(SpecFor("OutputType")),
      skipBlankPages(SpecFor("SkipBlankPages")),
      skipBlankPagesContent(SpecFor("SkipBlankPagesContent")),
      ecdo(SpecFor("ColorDropOut")),
      ecdoAggressiveness(SpecFor("ColorDropOutAggressiveness")),
      brightness(SpecFor("ColorAutoBrightnessMode")),
      autoStart(SpecFor("AutoStart")),
      balance(SpecFor("ColorBalanceMode")),
      balanceAggressiveness(SpecFor("ColorBalanceAggressiveness")),
      balanceRed(SpecFor("ColorBalanceRed")),
      balanceGreen(SpecFor("ColorBalanceGreen")),
      balanceBlue(SpecFor("ColorBalanceBlue")),
      boldness(SpecFor("ForegroundBoldnessMode")),
      boldnessAggressiveness(SpecFor("ForegroundBoldnessAggressiveness")),
      smoothing(SpecFor("BackgroundSmoothingMode")),
      smoothingAggressiveness(SpecFor("BackgroundSmoothingAggressiveness")),
      binarization(SpecFor("BinarizationMode")),
      binarizationContrast(SpecFor("BinarizationContrast")),
      multifeedSensitivity(SpecFor("MultifeedSensitivity")),
      multifeedResponse(SpecFor("MultifeedResponse")),
      postScanRotation(SpecFor("PostScanRotation")),
      edgeFill(SpecFor("EdgeFill")),
      scanSource(SpecFor("ScanSource")),
      imageBorder(SpecFor("ImageBorder")),
      documentFeederTimeout(SpecFor("DocumentFeederTimeout")),
      documentFeederTimeoutResponse(SpecFor("DocumentFeederTimeoutResponse")),
      transportHandling(SpecFor("TransportHandling")),
      jpegQuality(SpecFor("JpegQuality")),
      holeFill(SpecFor("HoleFill")),
      croppingMode(SpecFor("CroppingMode")),
      croppingImage(SpecFor("CroppingImage")),
      imageOffsetX(SpecFor("ImageOffsetX")),
      imageOffsetY(SpecFor("ImageOffsetY")),
      imageWidth(SpecFor("ImageWidth")),
      imageHeight(SpecFor("ImageHeight")),
      colorSharpen(SpecFor("ColorSharpen")),
      colorBrightness(SpecFor("ColorBrightness")),
      colorContrast(SpecFor("ColorContrast")) {
  // The widgets must exist before LayoutControls puts them in the sizers; the colour sub-controls
  // and the scanner-dependent controls then start hidden until a load decides what shows.
  CreateControls();
  LayoutControls();
  HideAllSubControls();
  HideSupportedControls();
  // Scrolls in 10-pixel steps both ways; RelayoutGrid then sizes the scrollable area.
  SetScrollRate(10, 10);
  RelayoutGrid();
}

// Builds a fresh list of all 42 controls on every call, in member and grid order; the loading
// loops and ControlFor go through it.
std::vector<ConfigControl*> ConfigPanel::AllControls() {
  return {&colorMode,
          &scanSide,
          &dpi,
          &maxDocLength,
          &outputType,
          &skipBlankPages,
          &skipBlankPagesContent,
          &ecdo,
          &ecdoAggressiveness,
          &brightness,
          &autoStart,
          &balance,
          &balanceAggressiveness,
          &balanceRed,
          &balanceGreen,
          &balanceBlue,
          &boldness,
          &boldnessAggressiveness,
          &smoothing,
          &smoothingAggressiveness,
          &binarization,
          &binarizationContrast,
          &multifeedSensitivity,
          &multifeedResponse,
          &postScanRotation,
          &edgeFill,
          &scanSource,
          &imageBorder,
          &documentFeederTimeout,
          &documentFeederTimeoutResponse,
          &transportHandling,
          &jpegQuality,
          &holeFill,
          &croppingMode,
          &croppingImage,
          &imageOffsetX,
          &imageOffsetY,
          &imageWidth,
          &imageHeight,
          &colorSharpen,
          &colorBrightness,
          &colorContrast};
}

// Linear search; the first control whose catalogue key equals key exactly wins, and an unknown key
// gives nullptr.
ConfigControl* ConfigPanel::ControlFor(const std::string& key) {
  for (ConfigControl* control : AllControls())
    if (control->Key() == key) return control;
  return nullptr;
}

void ConfigPanel::CreateControls() {
  using Handler = void (ConfigPanel::*)();
  // This table is the only place Create is called, so every control placed in the grid must have
  // an entry here.
  const std::vector<std::pair<ConfigControl*, Handler>> handlers = {
      {&colorMode, &ConfigPanel::OnColorModeCb},
      {&scanSide, &ConfigPanel::OnScanSideCb},
      {&dpi, &ConfigPanel::OnDpiCb},
      {&maxDocLength, &ConfigPanel::OnMaxDocLengthSc},
      {&outputType, &ConfigPanel::OnOutputTypeCb},
      {&skipBlankPages, &ConfigPanel::OnSkipBlankPagesCk},
      {&skipBlankPagesContent, &ConfigPanel::OnSkipBlankPagesContentSc},
      {&ecdo, &ConfigPanel::OnEcdoCb},
      {&ecdoAggressiveness, &ConfigPanel::OnEcdoAggressivenessSc},
      {&brightness, &ConfigPanel::OnBrightnessCb},
      {&autoStart, &ConfigPanel::OnAutoStartCk},
      {&balance, &ConfigPanel::OnBalanceCb},
      {&balanceAggressiveness, &ConfigPanel::OnBalanceAggressivenessSc},
      {&balanceRed, &ConfigPanel::OnBalanceRedSc},
      {&balanceGreen, &ConfigPanel::OnBalanceGreenSc},
      {&balanceBlue, &ConfigPanel::OnBalanceBlueSc},
      {&boldness, &ConfigPanel::OnBoldnessCb},
      {&boldnessAggressiveness, &ConfigPanel::OnBoldnessAggressivenessSc},
      {&smoothing, &ConfigPanel::OnSmoothingCb},
      {&smoothingAggressiveness, &ConfigPanel::OnSmoothingAggressivenessSc},
      {&binarization, &ConfigPanel::OnBinarizationCb},
      {&binarizationContrast, &ConfigPanel::OnBinarizationContrastSc},
      {&multifeedSensitivity, &ConfigPanel::OnMultifeedSensitivityCb},
      {&multifeedResponse, &ConfigPanel::OnMultifeedResponseCb},
      {&postScanRotation, &ConfigPanel::OnPostScanRotationCb},
      {&edgeFill, &ConfigPanel::OnEdgeFillCb},
      {&scanSource, &ConfigPanel::OnScanSourceCb},
      {&imageBorder, &ConfigPanel::OnImageborderCb},
      {&documentFeederTimeout, &ConfigPanel::OnDocumentFeederTimeoutSc},
      {&documentFeederTimeoutResponse, &ConfigPanel::OnDocumentFeederTimeoutResponseCb},
      {&transportHandling, &ConfigPanel::OnTransportHandlingCb},
      {&jpegQuality, &ConfigPanel::OnJpegQualityCb},
      {&holeFill, &ConfigPanel::OnHoleFillCk},
      {&croppingMode, &ConfigPanel::OnCroppingModeCb},
      {&croppingImage, &ConfigPanel::OnCroppingImageCb},
      {&imageOffsetX, &ConfigPanel::OnImageOffsetXSc},
      {&imageOffsetY, &ConfigPanel::OnImageOffsetYSc},
      {&imageWidth, &ConfigPanel::OnImageWidthSc},
      {&imageHeight, &ConfigPanel::OnImageHeightSc},
      {&colorSharpen, &ConfigPanel::OnColorSharpenCb},
      {&colorBrightness, &ConfigPanel::OnColorBrightnessSc},
      {&colorContrast, &ConfigPanel::OnColorContrastSc},
  };
  // The init-capture copies the member-function pointer into the closure, because C++17 cannot
  // capture a structured binding directly.
  for (const auto& [control, handler] : handlers) {
    // A user's change may show or hide controls, so the grid is laid out after it.
    control->Create(this, [this, handler = handler] {
      (this->*handler)();
      RelayoutGrid();
    });
    // Every control starts as empty text. The lines below give DPI the text "0" and seven controls
    // the number 0, the same seven that the loader later gives a numeric fallback.
    control->value = "";
  }
  dpi.value = "0";
  for (ConfigControl* c : {&holeFill, &imageOffsetX, &imageOffsetY, &imageWidth, &imageHeight, &colorBrightness,
                           &colorContrast})
    c->value = 0;
  dpi.SetLabelText("DPI");

  // Read-only, 500 pixels wide: this box shows configUrl and the next one shows configData, and
  // the panel fills both only with ChangeValue.
  setConfigCtl = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(500, -1), wxTE_READONLY,
                                wxDefaultValidator, "setConfigCtl");
  configDataCtl = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(500, -1), wxTE_READONLY,
                                 wxDefaultValidator, "configDataCtl");
  ui_support::SetAccessibleName(setConfigCtl, "Configuration URL");
  ui_support::SetAccessibleName(configDataCtl, "Configuration Data");
  getConfigBtn = new wxButton(this, wxID_ANY, "Get Config", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              "getConfigBtn");
  setConfigBtn = new wxButton(this, wxID_ANY, "Set Config", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              "setConfigBtn");
  ui_support::SetAccessibleName(getConfigBtn, "Get Config");
  ui_support::SetAccessibleName(setConfigBtn, "Set Config");
  // Button clicks go straight to the request handlers, without the relayout that the control
  // closures add.
  getConfigBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGetConfigBtn(); });
  setConfigBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSetConfigBtn(); });
}

void ConfigPanel::LayoutControls() {
  // Five controls per row pair: captions in one row, widgets in the next; nullptr is an
  // empty cell. A hidden item keeps its cell, so the others never move sideways.
  struct RowPair {
    std::vector<ConfigControl*> controls;
    bool spacerRowAfter;
  };
  // Each RowPair must list exactly five entries, because the grid fills its cells in order and a
  // shorter or longer list would push every later caption and widget into the wrong column. The
  // last pair is padded with three nullptrs for this reason.
  const std::vector<RowPair> rows = {
      {{&colorMode, &scanSide, &dpi, &maxDocLength, &outputType}, true},
      {{&skipBlankPages, &skipBlankPagesContent, &ecdo, &ecdoAggressiveness, &brightness}, true},
      {{&autoStart, &balance, &balanceAggressiveness, &balanceRed, &balanceGreen}, true},
      {{&balanceBlue, &boldness, &boldnessAggressiveness, &smoothing, &smoothingAggressiveness}, true},
      {{&binarization, &binarizationContrast, &multifeedSensitivity, &multifeedResponse, &postScanRotation}, true},
      {{&edgeFill, &scanSource, &imageBorder, &documentFeederTimeout, &documentFeederTimeoutResponse}, true},
      {{&transportHandling, &jpegQuality, &holeFill, &croppingMode, &croppingImage}, false},
      {{&imageOffsetX, &imageOffsetY, &imageWidth, &imageHeight, &colorSharpen}, true},
      {{&colorBrightness, &colorContrast, nullptr, nullptr, nullptr}, false},
  };
  // Five columns, 20 pixels between rows and 70 between columns. The nine row pairs give 18 rows,
  // plus 7 spacer rows, for 25 rows in all.
  grid = new wxFlexGridSizer(5, 20, 70);
  for (const auto& row : rows) {
    for (ConfigControl* c : row.controls) {
      if (c)
        grid->Add(c->Label(), 0, wxALIGN_LEFT | wxALIGN_BOTTOM);
      else
        grid->Add(0, 0);
    }
    for (ConfigControl* c : row.controls) {
      if (c)
        grid->Add(c->Widget(), 0, wxALIGN_LEFT | wxALIGN_TOP);
      else
        grid->Add(0, 0);
    }
    if (row.spacerRowAfter)
      for (int i = 0; i < 5; ++i) grid->Add(0, 0);
  }

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(getConfigBtn);
  buttons->AddSpacer(10);
  buttons->Add(setConfigBtn);

  // The grid takes the vertical stretch; the URL and body boxes span the full width below it, and
  // the two buttons sit centred at the bottom.
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->AddSpacer(10);
  top->Add(grid, 1, wxALIGN_CENTER_HORIZONTAL);
  top->AddSpacer(10);
  top->Add(setConfigCtl, 0, wxEXPAND);
  top->AddSpacer(10);
  top->Add(configDataCtl, 0, wxEXPAND);
  top->AddSpacer(10);
  top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL);
  SetSizer(top);
}

// Layout places the items, then FitInside sets the scrollable virtual size from the sizer's
// minimum, so controls that have just been shown can be scrolled to.
void ConfigPanel::RelayoutGrid() {
  Layout();
  FitInside();
}

// Hides the fourteen controls whose presence depends on the scanner; DisplaySupportedControls
// decides their visibility again each time SetUpCbLists gets that far.
void ConfigPanel::HideSupportedControls() {
  for (ConfigControl* c : {&multifeedSensitivity, &multifeedResponse, &postScanRotation, &edgeFill, &scanSource,
                           &skipBlankPagesContent, &imageBorder, &documentFeederTimeout,
                           &documentFeederTimeoutResponse, &transportHandling, &jpegQuality, &holeFill,
                           &croppingMode, &croppingImage})
    c->Show(false);
}

// ---- loading -------------------------------------------------------------------------

bool ConfigPanel::UpdateConfigPanel(const std::string& scannerName, const std::string& dot,
                                    const std::string& domain, const std::string& sessionId,
                                    const std::optional<Json>& jsonRsp) {
  // Stored first, so the new name, domain and session remain even when the load below fails and
  // false is returned.
  this->scannerName = scannerName;
  this->dot = dot;
  this->domain = domain;
  this->sessionId = sessionId;
  // Repainting stays frozen until the function returns on any path, so the many show and hide
  // calls draw only once.
  wxWindowUpdateLocker freeze(this);
  // Every later handler writes into the inner map, so a response without one is not taken.
  if (jsonRsp && HoldsConfigurationMap(*jsonRsp)) {
    // The reply replaces the whole record. Without a map the previous record is kept, and only the
    // lists and widgets are refreshed.
    configDict = *jsonRsp;
    ReadValuesFromRecord();
    // If the capabilities get loaded in this call, their defaults replace the values that
    // ReadValuesFromRecord just set, before any widget is filled.
    if (!SetUpCbLists()) return false;
    ConstructConfigUrl();
  } else if (!SetUpCbLists()) {
    return false;
  }
  // Reached only on success: the session URL is rebuilt, and the five main controls and the two
  // buttons are enabled. A false return leaves both as they were.
  UpdateConfigUrl();
  EnableEverything();
  return true;
}

void ConfigPanel::ReadValuesFromRecord() {
  // Each value is the record's entry under Configuration and the control's key, or empty text when
  // that entry is absent. For example, a record holding only DPI 300 gives dpi the number 300 and
  // every other control empty text.
  for (ConfigControl* c : AllControls()) c->value = Get_Config_KeyValue("", {"Configuration", c->Key()});
}

bool ConfigPanel::SetUpCbLists() {
  if (!cbListsUpdated) {
    // Set before the request: a failed load is not retried until the scanner name changes.
    cbListsUpdated = true;
    if (!LoadCapabilities()) return false;
    ReadListsDefaultsAndLabels();
  }
  // Combo boxes and check boxes get their values now; spin controls wait for a range, which is set
  // either below or by the sub-control and cropping methods.
  for (ConfigControl* c : AllControls())
    if (c->Entry().kind != WidgetKind::Spin) c->PutValue();
  PutFixedRangeSpinValues();
  // Reads the colour-mode selection back, shows that mode's sub-controls and writes their values
  // into the record; DisplaySupportedControls then writes the scanner-dependent keys.
  OnColorModeCb();
  DisplaySupportedControls();
  RelayoutGrid();
  return true;
}

bool ConfigPanel::LoadCapabilities() {
  // scannerName, dot and domain are joined with nothing between them, so dot must carry any
  // separator; UpdateConfigUrl builds the session URL the same way.
  const auto reply = Send("GET", "http://" + scannerName + dot + domain + "/api/scanner/capabilities?V2");
  // Nothing is logged when no reply arrives, and a received reply is logged whatever its status.
  // On every failure capabilitiesDict keeps its earlier content, which is an empty object before
  // the first success.
  if (!reply.received) return false;
  bench.LogButtonResponses("Get Capabilities", reply);
  Json document;
  if (!scanner_api::IsExactSuccess(reply.status) || !scanner_api::TryParseJson(reply.body, document) ||
      !document.is_object())
    return false;
  capabilitiesDict = std::move(document);
  return true;
}

void ConfigPanel::ReadListsDefaultsAndLabels() {
  // DPI's entries come from their own lookup; every other combo box gets the texts of the values
  // that the scanner allows for its key.
  dpi.SetChoices(DpiChoiceTexts(capabilitiesDict));
  for (ConfigControl* c : AllControls())
    if (c->Entry().kind == WidgetKind::Combo && c != &dpi)
      c->SetChoices(ChoiceTexts(AllowedValues(capabilitiesDict, c->Key())));
  // The hole-fill list backs no combo box; it only tells whether the scanner has the setting.
  holeFill.SetChoices(ChoiceTexts(AllowedValues(capabilitiesDict, holeFill.Key())));

  // These seven fall back to the number 0 when the scanner gives no default; every other control
  // falls back to empty text.
  const std::vector<ConfigControl*> numericDefaults = {&holeFill,   &imageOffsetX,    &imageOffsetY, &imageWidth,
                                                       &imageHeight, &colorBrightness, &colorContrast};
  for (ConfigControl* c : AllControls()) {
    const bool numeric = std::find(numericDefaults.begin(), numericDefaults.end(), c) != numericDefaults.end();
    c->value = DefaultValue(capabilitiesDict, c->Key(), numeric ? Json(0) : Json(""));
  }

  for (ConfigControl* c : AllControls()) {
    // Labelize builds the caption from the key itself, and RangeLabel reads it at the entry's
    // range path with "?" as the fallback. This loop leaves FixedDpi and Walk captions as they
    // are.
    switch (c->Entry().label) {
      case LabelSource::Labelize:
        c->SetLabelText(Labelize(c->Key()));
        break;
      case LabelSource::RangeLabel:
        c->SetLabelText(LabelAt(capabilitiesDict, c->Entry().rangePath, "?"));
        break;
      case LabelSource::FixedDpi:
      case LabelSource::Walk:
        break;
    }
  }
}

void ConfigPanel::PutFixedRangeSpinValues() {
  // Range first, then the value: the spin control clamps a value outside the range.
  for (ConfigControl* c : AllControls()) {
    // Spin controls with an empty range path are skipped here; they get a range only where another
    // method sets one.
    if (c->Entry().kind != WidgetKind::Spin || c->Entry().rangePath.empty()) continue;
    c->SetRange(RangeAt(capabilitiesDict, c->Entry().rangePath));
    c->PutValue();
  }
}

// A scanner-dependent combo is shown only when the capabilities list choices for it, so with an
// empty capabilities document all eight stay hidden.
void ConfigPanel::DisplaySupportedControls() {
  for (ConfigControl* c : {&multifeedSensitivity, &multifeedResponse, &postScanRotation, &edgeFill, &scanSource,
                           &imageBorder, &transportHandling, &jpegQuality})
    c->Show(!c->Choices().empty());
  // Decided by the current value instead of a list: the control is hidden only while it holds
  // empty text, so a numeric default shows it.
  skipBlankPagesContent.Show(!IsEmptyText(skipBlankPagesContent.value));
  // The timeout spin control has no list of its own, so the response combo's list decides both.
  const bool feederTimeoutListed = !documentFeederTimeoutResponse.Choices().empty();
  documentFeederTimeout.Show(feederTimeoutListed);
  documentFeederTimeoutResponse.Show(feederTimeoutListed);
  holeFill.Show(!holeFill.Choices().empty());

  // Listed or not, every one of these keys goes into the record.
  OnMultifeedSensitivityCb();
  OnMultifeedResponseCb();
  OnPostScanRotationCb();
  OnEdgeFillCb();
  OnScanSourceCb();
  OnSkipBlankPagesContentSc();
  OnImageborderCb();
  OnDocumentFeederTimeoutSc();
  OnDocumentFeederTimeoutResponseCb();
  OnTransportHandlingCb();
  OnJpegQualityCb();
  OnHoleFillCk();
  OnCroppingModeCb();
  OnCroppingImageCb();

  // Done last because OnCroppingModeCb above may replace croppingImage's list, and this check has
  // to see the list that call left.
  croppingMode.Show(!croppingMode.Choices().empty());
  croppingImage.Show(!croppingImage.Choices().empty());
}

// ---- the record and the two requests ---------------------------------------------------

Json ConfigPanel::Get_Capabilities_KeyValue(const Json& defaultValue, const std::vector<std::string>& keys) const {
  // Reads the capabilities document along the key path, with defaultValue as the fallback.
  return scanner_api::GetFromDictionary(capabilitiesDict, defaultValue, keys);
}

Json ConfigPanel::Get_Config_KeyValue(const Json& defaultValue, const std::vector<std::string>& keys) const {
  return scanner_api::GetFromDictionary(configDict, defaultValue, keys);
}

// operator[] inserts the key when it is missing and overwrites it otherwise. Configuration is an
// object from construction onward, and the record is replaced only by replies that pass
// HoldsConfigurationMap.
void ConfigPanel::WriteRecord(const std::string& key, const Json& value) { configDict["Configuration"][key] = value; }

void ConfigPanel::ConstructConfigUrl() {
  // Builds the request body, not a URL, from the record's inner map; ChangeValue updates the box
  // without sending a text event.
  configData = scanner_api::ConfigurationBodyText(Get_Config_KeyValue(Json::object(), {"Configuration"}));
  configDataCtl->ChangeValue(ui_support::FromOutside(configData));
}

void ConfigPanel::UpdateConfigUrl() {
  // The session id is appended as it is, so an empty id leaves the URL ending in "SessionId=".
  // Both Get Config and Set Config use this URL.
  baseUrl = "http://" + scannerName + dot + domain + "/api/session";
  configUrl = baseUrl + "?SessionId=" + sessionId;
  setConfigCtl->ChangeValue(ui_support::FromOutside(configUrl));
}

// The record is untouched unless the reply arrives, has an exact success status and parses to JSON
// holding a Configuration map.
void ConfigPanel::OnGetConfigBtn() {
  const auto reply = Send("GET", configUrl);
  if (!reply.received) {
    bench.ReportStatus(kNoResponse);
    return;
  }
  bench.LogButtonResponses("Get Config", reply);
  if (!scanner_api::IsExactSuccess(reply.status)) {
    bench.ReportStatusResponse(reply);
    return;
  }
  Json response;
  if (!scanner_api::TryParseJson(reply.body, response) || !HoldsConfigurationMap(response)) {
    bench.ReportStatus(kNoConfigurationInReply);
    return;
  }
  // Reuses the stored connection details and session. A false return here means the capabilities
  // load failed, even though the new record has already replaced the old one.
  if (!UpdateConfigPanel(scannerName, dot, domain, sessionId, response)) {
    bench.ReportStatus(kNoResponse);
    return;
  }
  bench.ReportStatus("Configuration Data Retrieved");
}

void ConfigPanel::OnSetConfigBtn() {
  // The body is rebuilt first, so the PUT carries the record as it is at this moment.
  ConstructConfigUrl();
  const auto reply = Send("PUT", configUrl, configData);
  if (!reply.received) {
    bench.ReportStatus(kNoResponse);
    return;
  }
  bench.LogButtonResponses("Set Config", reply);
  if (scanner_api::IsExactSuccess(reply.status))
    bench.ReportStatus("Configuration Data Sent");
  else
    bench.ReportStatusResponse(reply);
}

// Clears both text boxes and disables input; the record, configUrl and capabilitiesDict stay in
// memory.
void ConfigPanel::EndSession() {
  setConfigCtl->ChangeValue("");
  configDataCtl->ChangeValue("");
  DisableEverything();
}

// Only the five main controls and the two buttons change; the other 37 controls keep their enabled
// state.
void ConfigPanel::DisableEverything() {
  for (ConfigControl* c : {&colorMode, &scanSide, &dpi, &skipBlankPages, &autoStart}) c->Enable(false);
  getConfigBtn->Enable(false);
  setConfigBtn->Enable(false);
}

void ConfigPanel::EnableEverything() {
  for (ConfigControl* c : {&colorMode, &scanSide, &dpi, &skipBlankPages, &autoStart}) c->Enable(true);
  getConfigBtn->Enable(true);
  setConfigBtn->Enable(true);
}

}  // namespace probex
