/*
 * Builds the Onetap settings grid from a fixed catalogue and keeps three copies of each value in
 * step: the widget, the model's OnetapSettings field and the config record written through
 * model_.Config(). Construction creates every control hidden and binds its handler.
 * SetUpUiControls then has the model run FillFromDocument, which loads choice lists, spin ranges
 * and current values from the capabilities and the record; afterwards it puts values into widgets,
 * sets captions and runs the main handlers. ShowConfigComboBoxes shows what the scanner offers,
 * and OnColorModeCb picks the mode-dependent controls. Mode handlers walk the capabilities'
 * sub-controls to show, bound and label their spin controls.
 */
#include "onetap/config_controls.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "client_common/capability_lookups.h"
#include "client_common/control_catalogue.h"
#include "client_common/cropping_lookups.h"
#include "client_common/sub_control_finder.h"
#include "client_common/labelize.h"
#include "scanner_api/outside_numbers.h"
#include "ui_support/accessibility.h"
#include "ui_support/outside_wx_text.h"

namespace onetap {
namespace {

using client_common::ValueText;

// Wx converts outside text for display, and Std gives back UTF-8.
wxString Wx(const std::string& text) { return ui_support::FromOutside(text); }
std::string Std(const wxString& text) { return text.utf8_string(); }

// Maps text, 64-bit integer and bool to the matching JSON type; any other alternative becomes JSON
// null.
Json ToJson(const SettingValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
  if (const auto* flag = std::get_if<bool>(&value)) return *flag;
  return nullptr;
}

// A value of the record as a current value: missing or odd values read as `missing`.
SettingValue FromJson(const Json& value, const SettingValue& missing = std::string()) {
  if (value.is_string()) return value.get<std::string>();
  // A number no 64-bit integer holds reads as missing, never as a wrapped or clipped value.
  if (value.is_number()) {
    // A number that fits in 64 bits is taken as its integer part.
    if (auto number = scanner_api::TruncatedNumberIn(value)) return *number;
    return missing;
  }
  if (value.is_boolean()) return value.get<bool>();
  return missing;
}

std::string Text(const SettingValue& value) { return ValueText(ToJson(value)); }

// Integers are clamped to int, so 5000000000 gives INT_MAX. true gives 1. Text is parsed with
// std::stoi, so "12 mm" gives 12, while text with no leading number, or one past int, gives 0. Any
// other value gives 0.
int SpinValue(const SettingValue& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value))
    return static_cast<int>(std::clamp<std::int64_t>(*number, INT_MIN, INT_MAX));
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? 1 : 0;
  if (const auto* text = std::get_if<std::string>(&value)) {
    try {
      return std::stoi(*text);
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

bool Ticked(const SettingValue& value) { return client_common::IsTruthy(ToJson(value)); }

// Lowers byte by byte, so only single-byte letters change.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Where a caption comes from. Onetap's differ from the bench's for brightness, balance and
// max document length, and the two brightness spin controls never get one.
enum class Caption { LabelizeKey, RangeLabel, Walk, Never };

// value points at the OnetapSettings field the control mirrors. captionKey is read only for the
// LabelizeKey and RangeLabel caption kinds.
struct Entry {
  const char* stem;
  ControlKind kind;
  SettingValue OnetapSettings::*value;
  Caption caption;
  const char* captionKey;  // Labelize'd, or the setting whose range record holds the label
};

using K = ControlKind;
using C = Caption;
using S = OnetapSettings;

// In grid order: nine row pairs of five, the last cell empty.
const Entry CATALOGUE[] = {
    {"colorMode", K::Combo, &S::colorMode, C::LabelizeKey, "ColorMode"},
    {"scanSide", K::Combo, &S::scanSide, C::LabelizeKey, "ScanSide"},
    {"dpi", K::Combo, &S::dpi, C::LabelizeKey, "DPI"},
    {"skipBlankPages", K::Check, &S::skipBlankPages, C::LabelizeKey, "SkipBlankPages"},
    {"skipBlankPagesContent", K::Spin, &S::skipBlankPagesContent, C::LabelizeKey, "SkipBlankPagesContent"},

    {"ecdo", K::Combo, &S::ecdo, C::LabelizeKey, "ColorDropOut"},
    {"ecdoAggressiveness", K::Spin, &S::ecdoAggressiveness, C::Walk, ""},
    {"binarization", K::Combo, &S::binarization, C::LabelizeKey, "BinarizationMode"},
    {"binarizationContrast", K::Spin, &S::binarizationContrast, C::Walk, ""},
    {"autoStart", K::Check, &S::autoStart, C::LabelizeKey, "AutoStart"},

    {"outputType", K::Combo, &S::outputType, C::LabelizeKey, "OutputType"},
    {"brightness", K::Combo, &S::brightness, C::LabelizeKey, "ColorAutoBrightness"},
    {"brightnessAggressiveness", K::Spin, &S::brightnessAggressiveness, C::Never, ""},
    {"brightnessContrast", K::Spin, &S::brightnessContrast, C::Never, ""},
    {"maxDocLength", K::Spin, &S::maxDocLength, C::LabelizeKey, "MaxDocumentLength"},

    {"balance", K::Combo, &S::balance, C::LabelizeKey, "AutoColorBalance"},
    {"balanceAggressiveness", K::Spin, &S::balanceAggressiveness, C::Walk, ""},
    {"balanceRed", K::Spin, &S::balanceRed, C::Walk, ""},
    {"balanceGreen", K::Spin, &S::balanceGreen, C::Walk, ""},
    {"balanceBlue", K::Spin, &S::balanceBlue, C::Walk, ""},

    {"boldness", K::Combo, &S::boldness, C::LabelizeKey, "ForegroundBoldnessMode"},
    {"boldnessAggressiveness", K::Spin, &S::boldnessAggressiveness, C::Walk, ""},
    {"smoothing", K::Combo, &S::smoothing, C::LabelizeKey, "BackgroundSmoothingMode"},
    {"smoothingAggressiveness", K::Spin, &S::smoothingAggressiveness, C::Walk, ""},
    {"holeFill", K::Check, &S::holeFill, C::LabelizeKey, "HoleFill"},

    {"multifeedSensitivity", K::Combo, &S::multifeedSensitivity, C::LabelizeKey, "MultifeedSensitivity"},
    {"multifeedResponse", K::Combo, &S::multifeedResponse, C::LabelizeKey, "MultifeedResponse"},
    {"postScanRotation", K::Combo, &S::postScanRotation, C::LabelizeKey, "PostScanRotation"},
    {"edgeFill", K::Combo, &S::edgeFill, C::LabelizeKey, "EdgeFill"},
    {"scanSource", K::Combo, &S::scanSource, C::LabelizeKey, "ScanSource"},

    {"imageBorder", K::Combo, &S::imageBorder, C::LabelizeKey, "ImageBorder"},
    {"documentFeederTimeout", K::Spin, &S::documentFeederTimeout, C::LabelizeKey, "DocumentFeederTimeout"},
    {"documentFeederTimeoutResponse", K::Combo, &S::documentFeederTimeoutResponse, C::LabelizeKey,
     "DocumentFeederTimeoutResponse"},
    {"transportHandling", K::Combo, &S::transportHandling, C::LabelizeKey, "TransportHandling"},
    {"jpegQuality", K::Combo, &S::jpegQuality, C::LabelizeKey, "JpegQuality"},

    {"croppingMode", K::Combo, &S::croppingMode, C::LabelizeKey, "CroppingMode"},
    {"croppingImage", K::Combo, &S::croppingImage, C::LabelizeKey, "CroppingImage"},
    {"imageOffsetX", K::Spin, &S::imageOffsetX, C::RangeLabel, "ImageOffsetX"},
    {"imageOffsetY", K::Spin, &S::imageOffsetY, C::RangeLabel, "ImageOffsetY"},
    {"imageWidth", K::Spin, &S::imageWidth, C::RangeLabel, "ImageWidth"},

    {"imageHeight", K::Spin, &S::imageHeight, C::RangeLabel, "ImageHeight"},
    {"colorSharpen", K::EditableCombo, &S::colorSharpen, C::LabelizeKey, "ColorSharpen"},
    {"colorBrightness", K::Spin, &S::colorBrightness, C::RangeLabel, "ColorBrightness"},
    {"colorContrast", K::Spin, &S::colorContrast, C::RangeLabel, "ColorContrast"},
};

// The range record of a spin control bounded at setup; empty for the others.
std::vector<std::string> SetupRangePath(const std::string& stem) {
  // For each stem, the last element of the path is also the record key that FillFromDocument reads
  // and SetUpUiControls uses for RangeLabel captions.
  if (stem == "maxDocLength") return client_common::NoPrimaryRangePath("MaxDocumentLength");
  if (stem == "skipBlankPagesContent") return client_common::NoPrimaryRangePath("SkipBlankPagesContent");
  if (stem == "documentFeederTimeout") return client_common::NoPrimaryRangePath("DocumentFeederTimeout");
  if (stem == "imageOffsetX") return client_common::PartialDocumentRangePath("ImageOffsetX");
  if (stem == "imageOffsetY") return client_common::PartialDocumentRangePath("ImageOffsetY");
  if (stem == "imageWidth") return client_common::PartialDocumentRangePath("ImageWidth");
  if (stem == "imageHeight") return client_common::PartialDocumentRangePath("ImageHeight");
  if (stem == "colorBrightness") return client_common::ManualBrightnessRangePath("ColorBrightness");
  if (stem == "colorContrast") return client_common::ManualBrightnessRangePath("ColorContrast");
  return {};
}

// The record keys the combo boxes and check box take their current values from at setup.
const std::pair<const char*, const char*> COMBO_KEYS[] = {
    {"scanSide", "ScanSide"},
    {"colorMode", "ColorMode"},
    {"ecdo", "ColorDropOut"},
    {"outputType", "OutputType"},
    {"brightness", "ColorAutoBrightnessMode"},
    {"balance", "ColorBalanceMode"},
    {"boldness", "ForegroundBoldnessMode"},
    {"smoothing", "BackgroundSmoothingMode"},
    {"binarization", "BinarizationMode"},
    {"multifeedSensitivity", "MultifeedSensitivity"},
    {"multifeedResponse", "MultifeedResponse"},
    {"postScanRotation", "PostScanRotation"},
    {"edgeFill", "EdgeFill"},
    {"scanSource", "ScanSource"},
    {"imageBorder", "ImageBorder"},
    {"documentFeederTimeoutResponse", "DocumentFeederTimeoutResponse"},
    {"transportHandling", "TransportHandling"},
    {"jpegQuality", "JpegQuality"},
    {"croppingMode", "CroppingMode"},
    {"croppingImage", "CroppingImage"},
    {"colorSharpen", "ColorSharpen"},
    {"ecdoAggressiveness", "ColorDropOutAggressiveness"},
    {"balanceAggressiveness", "ColorBalanceAggressiveness"},
    {"balanceRed", "ColorBalanceRed"},
    {"balanceGreen", "ColorBalanceGreen"},
    {"balanceBlue", "ColorBalanceBlue"},
    {"boldnessAggressiveness", "ForegroundBoldnessAggressiveness"},
    {"smoothingAggressiveness", "BackgroundSmoothingAggressiveness"},
    {"binarizationContrast", "BinarizationContrast"},
};

}  // namespace

// ---- one control --------------------------------------------------------------------

wxWindow* OnetapControl::Widget() const {
  // CreateControls sets only the pointer that matches the kind, so this returns the one widget the
  // control has.
  if (combo) return combo;
  if (spin) return spin;
  return check;
}

void OnetapControl::Show(bool show) {
  label->Show(show);
  Widget()->Show(show);
}

bool OnetapControl::IsShown() const { return Widget()->IsShown(); }

void OnetapControl::SetLabelText(const std::string& text) {
  label->SetLabel(Wx(text));
  ui_support::SetAccessibleName(label, text);
  // A control without a caption yet is still named for what it holds.
  ui_support::SetAccessibleName(Widget(), text.empty() ? client_common::Labelize(stem) : text);
}

std::string OnetapControl::LabelText() const { return Std(label->GetLabel()); }

// choices is kept for every kind; only a combo box gets the entries. ShowConfigComboBoxes and
// ShowModeControls read choices to decide whether to show a control.
void OnetapControl::SetChoices(std::vector<std::string> list) {
  choices = std::move(list);
  if (!combo) return;
  wxArrayString items;
  for (const auto& c : choices) items.Add(Wx(c));
  combo->Set(items);
}

// Empty when nothing is selected. Callers use it only on combo controls, since combo is
// dereferenced as it stands.
std::string OnetapControl::SelectedEntry() const {
  const int index = combo->GetSelection();
  return index == wxNOT_FOUND ? std::string() : Std(combo->GetString(index));
}

// The shown text, which for the editable box may be typed and need not match an entry.
std::string OnetapControl::BoxText() const { return Std(combo->GetValue()); }

// ---- construction and layout --------------------------------------------------------

OnetapConfigControls::OnetapConfigControls(wxWindow* parent, wxFlexGridSizer* grid, RunCommandsModel& model)
    : model_(model), parent_(parent), grid_(grid) {
  // Controls are created, placed in the grid and then all hidden, so nothing shows until
  // ShowConfigComboBoxes.
  CreateControls(parent);
  LayOutGrid();
  HideConfigComboBoxes();
}

// Linear search by stem; it returns a pointer into controls_, or null for an unknown stem.
OnetapControl* OnetapConfigControls::Find(const std::string& stem) {
  for (auto& c : controls_)
    if (c.stem == stem) return &c;
  return nullptr;
}

void OnetapConfigControls::CreateControls(wxWindow* parent) {
  // Reserved up front because the named pointer fields set below point into controls_, which must
  // not reallocate afterwards.
  controls_.reserve(std::size(CATALOGUE));
  for (const Entry& e : CATALOGUE) {
    OnetapControl c{e.stem, e.kind, e.value};
    c.label = new wxStaticText(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, Wx(c.stem + "Lbl"));
    switch (e.kind) {
      case K::Combo:
        c.combo = new wxComboBox(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                 wxCB_READONLY | wxCB_DROPDOWN, wxDefaultValidator, Wx(c.stem + "Cb"));
        break;
      case K::EditableCombo:  // created without entries; the user may type a value
        c.combo = new wxComboBox(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_DROPDOWN,
                                 wxDefaultValidator, Wx(c.stem + "Cb"));
        break;
      case K::Spin:
        // Each spin control starts at 0 to 100 until FillFromDocument or a sub-control walk sets
        // its range.
        c.spin = new wxSpinCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 100, 0,
                                Wx(c.stem + "Sc"));
        break;
      case K::Check:
        c.check = new wxCheckBox(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                 Wx(c.stem + "Cb"));
        break;
    }
    // An empty caption still gives the widget an accessible name taken from the stem.
    c.SetLabelText("");
    controls_.push_back(std::move(c));
  }
  auto at = [this](const char* stem) { return Find(stem); };
  colorMode = at("colorMode"), scanSide = at("scanSide"), dpi = at("dpi"), skipBlankPages = at("skipBlankPages"),
  skipBlankPagesContent = at("skipBlankPagesContent"), ecdo = at("ecdo"), ecdoAggressiveness = at("ecdoAggressiveness"),
  binarization = at("binarization"), binarizationContrast = at("binarizationContrast"), autoStart = at("autoStart"),
  outputType = at("outputType"), brightness = at("brightness"), brightnessAggressiveness = at("brightnessAggressiveness"),
  brightnessContrast = at("brightnessContrast"), maxDocLength = at("maxDocLength"), balance = at("balance"),
  balanceAggressiveness = at("balanceAggressiveness"), balanceRed = at("balanceRed"),
  balanceGreen = at("balanceGreen"), balanceBlue = at("balanceBlue"), boldness = at("boldness"),
  boldnessAggressiveness = at("boldnessAggressiveness"), smoothing = at("smoothing"),
  smoothingAggressiveness = at("smoothingAggressiveness"), holeFill = at("holeFill"),
  multifeedSensitivity = at("multifeedSensitivity"), multifeedResponse = at("multifeedResponse"),
  postScanRotation = at("postScanRotation"), edgeFill = at("edgeFill"), scanSource = at("scanSource"),
  imageBorder = at("imageBorder"), documentFeederTimeout = at("documentFeederTimeout"),
  documentFeederTimeoutResponse = at("documentFeederTimeoutResponse"), transportHandling = at("transportHandling"),
  jpegQuality = at("jpegQuality"), croppingMode = at("croppingMode"), croppingImage = at("croppingImage"),
  imageOffsetX = at("imageOffsetX"), imageOffsetY = at("imageOffsetY"), imageWidth = at("imageWidth"),
  imageHeight = at("imageHeight"), colorSharpen = at("colorSharpen"), colorBrightness = at("colorBrightness"),
  colorContrast = at("colorContrast");

  // Pairs each control with its handler. dpi is bound on its own below because OnDpiCb returns
  // bool, and the two brightness spin controls are left out.
  const std::pair<OnetapControl*, void (OnetapConfigControls::*)()> handlers[] = {
      {colorMode, &OnetapConfigControls::OnColorModeCb},
      {scanSide, &OnetapConfigControls::OnScanSideCb},
      {skipBlankPages, &OnetapConfigControls::OnSkipBlankPagesCb},
      {autoStart, &OnetapConfigControls::OnAutoStartCb},
      {outputType, &OnetapConfigControls::OnOutputTypeCb},
      {ecdo, &OnetapConfigControls::OnEcdoCb},
      {brightness, &OnetapConfigControls::OnBrightnessCb},
      {balance, &OnetapConfigControls::OnBalanceCb},
      {boldness, &OnetapConfigControls::OnBoldnessCb},
      {smoothing, &OnetapConfigControls::OnSmoothingCb},
      {binarization, &OnetapConfigControls::OnBinarizationCb},
      {ecdoAggressiveness, &OnetapConfigControls::OnEcdoAggressivenessSc},
      {balanceAggressiveness, &OnetapConfigControls::OnBalanceAggressivenessSc},
      {balanceRed, &OnetapConfigControls::OnBalanceRedSc},
      {balanceGreen, &OnetapConfigControls::OnBalanceGreenSc},
      {balanceBlue, &OnetapConfigControls::OnBalanceBlueSc},
      {boldnessAggressiveness, &OnetapConfigControls::OnBoldnessAggressivenessSc},
      {smoothingAggressiveness, &OnetapConfigControls::OnSmoothingAggressivenessSc},
      {binarizationContrast, &OnetapConfigControls::OnBinarizationContrastSc},
      {maxDocLength, &OnetapConfigControls::OnMaxDocLengthSc},
      {skipBlankPagesContent, &OnetapConfigControls::OnSkipBlankPagesContentSc},
      {documentFeederTimeout, &OnetapConfigControls::OnDocumentFeederTimeoutSc},
      {multifeedSensitivity, &OnetapConfigControls::OnMultifeedSensitivityCb},
      {multifeedResponse, &OnetapConfigControls::OnMultifeedResponseCb},
      {postScanRotation, &OnetapConfigControls::OnPostScanRotationCb},
      {edgeFill, &OnetapConfigControls::OnEdgeFillCb},
      {scanSource, &OnetapConfigControls::OnScanSourceCb},
      {imageBorder, &OnetapConfigControls::OnImageBorderCb},
      {documentFeederTimeoutResponse, &OnetapConfigControls::OnDocumentFeederTimeoutResponseCb},
      {transportHandling, &OnetapConfigControls::OnTransportHandlingCb},
      {jpegQuality, &OnetapConfigControls::OnJpegQualityCb},
      {holeFill, &OnetapConfigControls::OnHoleFillCb},
      {croppingMode, &OnetapConfigControls::OnCroppingModeCb},
      {croppingImage, &OnetapConfigControls::OnCroppingImageCb},
      {imageOffsetX, &OnetapConfigControls::OnImageOffsetXSc},
      {imageOffsetY, &OnetapConfigControls::OnImageOffsetYSc},
      {imageWidth, &OnetapConfigControls::OnImageWidthSc},
      {imageHeight, &OnetapConfigControls::OnImageHeightSc},
      {colorSharpen, &OnetapConfigControls::OnColorSharpenCb},
      {colorBrightness, &OnetapConfigControls::OnColorBrightnessSc},
      {colorContrast, &OnetapConfigControls::OnColorContrastSc},
  };
  for (const auto& [control, handler] : handlers) {
    // run captures this and the member pointer, so one closure serves whichever widget event the
    // control sends.
    auto run = [this, handler = handler] { (this->*handler)(); };
    if (control->combo) control->combo->Bind(wxEVT_COMBOBOX, [run](wxCommandEvent&) { run(); });
    if (control->spin) control->spin->Bind(wxEVT_SPINCTRL, [run](wxSpinEvent&) { run(); });
    if (control->check) control->check->Bind(wxEVT_CHECKBOX, [run](wxCommandEvent&) { run(); });
  }
  dpi->combo->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnDpiCb(); });
  // The two brightness spin controls are never shown and write nothing.
}

// Each run of five catalogue entries becomes two grid rows, captions first and widgets second. A
// short last run is padded with stretch spacers, so the 44 entries give nine row pairs, the last
// with four controls and one spacer in each row.
void OnetapConfigControls::LayOutGrid() {
  constexpr size_t COLUMNS = 5;
  for (size_t row = 0; row * COLUMNS < controls_.size(); ++row) {
    const size_t first = row * COLUMNS, end = std::min(first + COLUMNS, controls_.size());
    for (size_t i = first; i < first + COLUMNS; ++i) {
      if (i < end)
        grid_->Add(controls_[i].label);
      else
        grid_->AddStretchSpacer();
    }
    for (size_t i = first; i < first + COLUMNS; ++i) {
      if (i < end)
        grid_->Add(controls_[i].Widget());
      else
        grid_->AddStretchSpacer();
    }
  }
}

// ---- current values and the record --------------------------------------------------

SettingValue OnetapConfigControls::Current(const OnetapControl& control) const {
  // Reads the settings field through the control's member pointer.
  return model_.Settings().*(control.value);
}

void OnetapConfigControls::SetCurrent(const OnetapControl& control, const SettingValue& value) {
  // Every change goes through the model's UpdateSettings, never through a local copy.
  model_.UpdateSettings([&](OnetapSettings& s) { s.*(control.value) = value; });
}

// Writes to the config record only; the settings are changed separately through SetCurrent.
void OnetapConfigControls::Write(const std::string& key, const Json& value) { model_.Config().Set(key, value); }

// With nothing selected, an empty text is stored and written.
void OnetapConfigControls::StoreSelected(OnetapControl& control, const std::string& key) {
  const std::string value = control.SelectedEntry();
  SetCurrent(control, value);
  Write(key, value);
}

void OnetapConfigControls::StoreBoxText(OnetapControl& control, const std::string& key) {
  const std::string value = control.BoxText();
  SetCurrent(control, value);
  Write(key, value);
}

void OnetapConfigControls::StoreCheck(OnetapControl& control, const std::string& key) {
  // A check box is stored as the integer 1 or 0, not as bool, in both the settings and the record.
  const std::int64_t value = control.check->GetValue() ? 1 : 0;
  SetCurrent(control, value);
  Write(key, value);
}

// Changes the settings only; each caller decides which record key or keys get the returned value.
int OnetapConfigControls::StoreSpin(OnetapControl& control) {
  const int value = control.spin->GetValue();
  SetCurrent(control, std::int64_t{value});
  return value;
}

// The value is written under the sub-controls of primary whose label matches the caption. The
// caption is set by a sub-control walk, so the walk must run before this is useful.
void OnetapConfigControls::StoreSpinByLabel(OnetapControl& control, const std::string& primary) {
  SetConfigDictValue(primary, control.LabelText(), StoreSpin(control));
}

// Puts the settings value into whichever widget the control has.
void OnetapConfigControls::PutValue(OnetapControl& control) {
  const SettingValue value = Current(control);
  if (control.combo) {
    const wxString text = Wx(Text(value));
    if (control.kind == K::EditableCombo) {
      control.combo->SetValue(text);
    } else {
      // A text that is not one of the entries leaves the box without a selection.
      control.combo->SetSelection(control.combo->FindString(text, true));
    }
  } else if (control.spin) {
    control.spin->SetValue(SpinValue(value));
  } else if (control.check) {
    control.check->SetValue(Ticked(value));
  }
}

// ---- setup, hide and show -----------------------------------------------------------

void OnetapConfigControls::FillFromDocument() {
  // Runs inside model_.SetUpUiControls. It sets choice lists, spin ranges and spin values, plus
  // the settings, but leaves combo selections and check boxes to SetUpUiControls.
  const Json& caps = model_.Capabilities();
  ConfigRecord& record = model_.Config();
  // The lists of choices.
  dpiList = client_common::DpiChoiceTexts(caps);
  // The allowed values for key in the capabilities, as texts.
  auto listOf = [&](const char* key) { return client_common::ChoiceTexts(client_common::AllowedValues(caps, key)); };
  // Spin controls bounded by a range record: value from the record, range, then the value.
  for (auto& c : controls_) {
    const auto path = SetupRangePath(c.stem);
    if (path.empty()) continue;
    const std::string key = path.back();
    // A missing or unusable record value reads as an empty text here.
    SetCurrent(c, FromJson(record.Get(key, nullptr)));
    const client_common::SpinRange range = client_common::RangeAt(caps, path);
    // The range is set before the value so a saved value is not clipped to the default 0 to 100.
    c.spin->SetRange(range.min, range.max);
    c.spin->SetValue(SpinValue(Current(c)));
  }
  dpi->SetChoices(dpiList);
  for (const auto& [stem, key] : COMBO_KEYS) {
    OnetapControl* c = Find(stem);
    // Only combo controls take the list. The spin stems in COMBO_KEYS are skipped here but still
    // take their record values below.
    if (c->combo) c->SetChoices(listOf(key));
  }
  // holeFill is a check box, so the list only tells ShowConfigComboBoxes whether the scanner
  // offers it.
  holeFill->choices = listOf("HoleFill");
  // Current values from the record; skip blank pages and auto start keep theirs.
  SetCurrent(*dpi, Text(FromJson(record.Get("DPI", nullptr))));
  for (const auto& [stem, key] : COMBO_KEYS) SetCurrent(*Find(stem), FromJson(record.Get(key, nullptr)));
  // Unlike the combos, which fall back to an empty text, hole fill falls back to 0 when the record
  // has no usable value.
  SetCurrent(*holeFill, FromJson(record.Get("HoleFill", nullptr), std::int64_t{0}));
  // These six overwrite what the range loop above stored, now with 0 instead of an empty text for
  // a missing value.
  for (OnetapControl* c : {imageOffsetX, imageOffsetY, imageWidth, imageHeight, colorBrightness, colorContrast})
    SetCurrent(*c, FromJson(record.Get(SetupRangePath(c->stem).back(), nullptr), std::int64_t{0}));
}

// Returns false with an empty failureText when the model's setup fails, or with a message when the
// saved DPI is not offered.
bool OnetapConfigControls::SetUpUiControls(std::string& failureText) {
  failureText.clear();
  // FillFromDocument runs inside the model's setup, so choices and settings are ready before the
  // widgets are filled below.
  if (!model_.SetUpUiControls([this] { FillFromDocument(); })) return false;
  // The current values (the saved ones where a settings file was read) into the widgets.
  for (OnetapControl* c : {dpi, scanSide, skipBlankPages, colorMode, ecdo, ecdoAggressiveness, autoStart, outputType,
                           brightness, balance, boldness, smoothing, binarization, maxDocLength, multifeedSensitivity,
                           multifeedResponse, postScanRotation, edgeFill, scanSource, imageBorder,
                           documentFeederTimeoutResponse, transportHandling, jpegQuality, holeFill, croppingMode,
                           croppingImage, colorSharpen})
    PutValue(*c);
  // Captions.
  const Json& caps = model_.Capabilities();
  // Walk captions come later from sub-control walks, and Never entries keep their empty caption.
  for (const Entry& e : CATALOGUE) {
    OnetapControl* c = Find(e.stem);
    if (e.caption == C::LabelizeKey) c->SetLabelText(client_common::Labelize(e.captionKey));
    // The caption comes from the range record at the same path used for the spin range, with "?"
    // passed as the fallback.
    if (e.caption == C::RangeLabel) c->SetLabelText(client_common::LabelAt(caps, SetupRangePath(e.stem), "?"));
  }
  // OnDpiCb fails when no dpi entry is selected, which happens when PutValue found no entry equal
  // to the saved text, or when the entry is not a whole number.
  if (!OnDpiCb()) {
    // For example "Saved DPI 700 is not offered by this scanner", or "(none)" in place of the
    // number when the saved text is empty.
    failureText = "Saved DPI " + (Text(Current(*dpi)).empty() ? std::string("(none)") : Text(Current(*dpi))) +
                  " is not offered by this scanner";
    return false;
  }
  // These handlers write the widgets' values back to the settings and the record, so the record
  // matches what is shown.
  OnScanSideCb();
  OnSkipBlankPagesCb();
  OnAutoStartCb();
  OnOutputTypeCb();
  return true;
}

void OnetapConfigControls::HideConfigComboBoxes() {
  // Hides both caption and widget of every control.
  for (auto& c : controls_) c.Show(false);
}

void OnetapConfigControls::ShowConfigComboBoxes() {
  // These six are shown for any scanner.
  for (OnetapControl* c : {colorMode, scanSide, dpi, skipBlankPages, autoStart, maxDocLength}) c->Show(true);
  auto listed = [](OnetapControl* c, void (OnetapConfigControls::*handler)()) {
    return std::make_pair(c, handler);
  };
  auto runIfListed = [this](OnetapControl* c, void (OnetapConfigControls::*handler)()) {
    // A control with no choices from the capabilities stays hidden, and its handler does not run,
    // so nothing is written for it.
    if (c->choices.empty()) return;
    c->Show(true);
    (this->*handler)();
  };
  for (const auto& [c, handler] : {listed(multifeedSensitivity, &OnetapConfigControls::OnMultifeedSensitivityCb),
                                   listed(multifeedResponse, &OnetapConfigControls::OnMultifeedResponseCb),
                                   listed(postScanRotation, &OnetapConfigControls::OnPostScanRotationCb),
                                   listed(edgeFill, &OnetapConfigControls::OnEdgeFillCb),
                                   listed(scanSource, &OnetapConfigControls::OnScanSourceCb)})
    runIfListed(c, handler);
  // The blank-page content spin is shown only when its current value reads as non-empty text.
  if (!Text(Current(*skipBlankPagesContent)).empty()) {
    skipBlankPagesContent->Show(true);
    OnSkipBlankPagesContentSc();
  }
  runIfListed(imageBorder, &OnetapConfigControls::OnImageBorderCb);
  // The timeout spin has no list of its own, so it is shown and written together with its response
  // combo.
  if (!documentFeederTimeoutResponse->choices.empty()) {
    documentFeederTimeout->Show(true);
    documentFeederTimeoutResponse->Show(true);
    OnDocumentFeederTimeoutSc();
    OnDocumentFeederTimeoutResponseCb();
  }
  runIfListed(transportHandling, &OnetapConfigControls::OnTransportHandlingCb);
  runIfListed(jpegQuality, &OnetapConfigControls::OnJpegQualityCb);
  runIfListed(holeFill, &OnetapConfigControls::OnHoleFillCb);
  runIfListed(croppingMode, &OnetapConfigControls::OnCroppingModeCb);
  runIfListed(croppingImage, &OnetapConfigControls::OnCroppingImageCb);
  // The grid is laid out before the colour mode handler runs, and that handler lays out both
  // sizers again.
  grid_->Layout();
  OnColorModeCb();
}

// ---- colour mode --------------------------------------------------------------------

void OnetapConfigControls::OnColorModeCb() {
  // Stores the mode, hides every mode-dependent control, then shows the set for the mode, compared
  // in lower case.
  StoreSelected(*colorMode, "ColorMode");
  HideColorModeWidgets();
  const std::string mode = Lower(Text(Current(*colorMode)));
  if (mode == "color") ShowColorWidgets();
  // color_bw forces skip blank pages off in the settings, the widget and the record, and disables
  // the box. Any other mode enables it again but keeps its value.
  if (mode == "color_bw") {
    ShowColor_BwWidgets();
    SetCurrent(*skipBlankPages, false);
    skipBlankPages->check->SetValue(false);
    Write("SkipBlankPages", 0);
    skipBlankPages->check->Enable(false);
  } else {
    skipBlankPages->check->Enable(true);
  }
  // A substring match, unlike the exact matches for the other modes. A mode matching none of these
  // leaves all mode controls hidden.
  if (mode.find("gray") != std::string::npos) ShowGrayWidgets();
  if (mode == "bw") ShowBwWidgets();
  // Both sizers are laid out again because controls were shown or hidden.
  grid_->Layout();
  parent_->Layout();
}

void OnetapConfigControls::HideColorModeWidgets() {
  // Hides every control that a mode may show, including the spins that sub-control walks reveal.
  for (OnetapControl* c : {outputType, ecdo, ecdoAggressiveness, brightness, brightnessAggressiveness,
                           brightnessContrast, balance, balanceAggressiveness, balanceRed, balanceGreen, balanceBlue,
                           boldness, boldnessAggressiveness, smoothing, smoothingAggressiveness, binarization,
                           binarizationContrast, colorBrightness, colorContrast, colorSharpen})
    c->Show(false);
}

// Colour sharpen joins each mode set shown this way, but only when the scanner lists choices for
// it.
void OnetapConfigControls::ShowModeControls(const std::vector<OnetapControl*>& shown) {
  for (OnetapControl* c : shown) c->Show(true);
  if (!colorSharpen->choices.empty()) colorSharpen->Show(true);
}

// After the combos are shown, each handler stores its value and walks its sub-controls to reveal
// the matching spins.
void OnetapConfigControls::ShowColorWidgets() {
  ShowModeControls({brightness, balance, boldness, smoothing});
  if (!colorSharpen->choices.empty()) OnColorSharpenCb();
  OnBrightnessCb();
  OnBalanceCb();
  OnBoldnessCb();
  OnSmoothingCb();
}

void OnetapConfigControls::ShowGrayWidgets() {
  ShowModeControls({ecdo, brightness, boldness, smoothing});
  if (!colorSharpen->choices.empty()) OnColorSharpenCb();
  OnEcdoCb();
  OnBrightnessCb();
  OnBoldnessCb();
  OnSmoothingCb();
}

void OnetapConfigControls::ShowBwWidgets() {
  for (OnetapControl* c : {ecdo, binarization}) c->Show(true);  // no colour sharpen here
  OnEcdoCb();
  OnBinarizationCb();
}

void OnetapConfigControls::ShowColor_BwWidgets() {
  ShowModeControls({ecdo, outputType, brightness, balance, boldness, smoothing, binarization});
  if (!colorSharpen->choices.empty()) OnColorSharpenCb();
  OnEcdoCb();
  OnBrightnessCb();
  OnBalanceCb();
  OnBoldnessCb();
  OnSmoothingCb();
  OnBinarizationCb();
}

// ---- main combo boxes and check boxes -----------------------------------------------

void OnetapConfigControls::OnScanSideCb() { StoreSelected(*scanSide, "ScanSide"); }

// Returns whether a DPI was written. An empty selection changes nothing, while a non-number entry
// updates the settings but not the record.
bool OnetapConfigControls::OnDpiCb() {
  const std::string entry = dpi->SelectedEntry();
  if (entry.empty()) return false;
  SetCurrent(*dpi, entry);
  // The entries are the decimal texts of the document's 64-bit integers; anything else is not written.
  const auto number = scanner_api::ParseWholeNumber(entry);
  if (!number) return false;
  Write("DPI", *number);
  return true;
}

void OnetapConfigControls::OnSkipBlankPagesCb() { StoreCheck(*skipBlankPages, "SkipBlankPages"); }
void OnetapConfigControls::OnAutoStartCb() { StoreCheck(*autoStart, "AutoStart"); }
void OnetapConfigControls::OnOutputTypeCb() { StoreSelected(*outputType, "OutputType"); }
void OnetapConfigControls::OnHoleFillCb() { StoreCheck(*holeFill, "HoleFill"); }

// These are stored from the box's shown text, not from the selected index.
void OnetapConfigControls::OnMultifeedSensitivityCb() { StoreBoxText(*multifeedSensitivity, "MultifeedSensitivity"); }
void OnetapConfigControls::OnMultifeedResponseCb() { StoreBoxText(*multifeedResponse, "MultifeedResponse"); }
void OnetapConfigControls::OnPostScanRotationCb() { StoreBoxText(*postScanRotation, "PostScanRotation"); }
void OnetapConfigControls::OnEdgeFillCb() { StoreBoxText(*edgeFill, "EdgeFill"); }
void OnetapConfigControls::OnScanSourceCb() { StoreBoxText(*scanSource, "ScanSource"); }
void OnetapConfigControls::OnImageBorderCb() { StoreBoxText(*imageBorder, "ImageBorder"); }
void OnetapConfigControls::OnDocumentFeederTimeoutResponseCb() {
  StoreBoxText(*documentFeederTimeoutResponse, "DocumentFeederTimeoutResponse");
}
void OnetapConfigControls::OnTransportHandlingCb() { StoreBoxText(*transportHandling, "TransportHandling"); }
void OnetapConfigControls::OnJpegQualityCb() { StoreBoxText(*jpegQuality, "JpegQuality"); }
void OnetapConfigControls::OnColorSharpenCb() { StoreBoxText(*colorSharpen, "ColorSharpen"); }

// ---- spin controls ------------------------------------------------------------------

void OnetapConfigControls::OnEcdoAggressivenessSc() {
  // Written under one fixed key, unlike the mode spins that write by caption through
  // StoreSpinByLabel.
  Write("ColorDropOutAggressiveness", StoreSpin(*ecdoAggressiveness));
}
// The balance spins share primary ColorBalanceMode, and their captions tell their sub-controls
// apart.
void OnetapConfigControls::OnBalanceAggressivenessSc() { StoreSpinByLabel(*balanceAggressiveness, "ColorBalanceMode"); }
void OnetapConfigControls::OnBalanceRedSc() { StoreSpinByLabel(*balanceRed, "ColorBalanceMode"); }
void OnetapConfigControls::OnBalanceGreenSc() { StoreSpinByLabel(*balanceGreen, "ColorBalanceMode"); }
void OnetapConfigControls::OnBalanceBlueSc() { StoreSpinByLabel(*balanceBlue, "ColorBalanceMode"); }
void OnetapConfigControls::OnBoldnessAggressivenessSc() {
  StoreSpinByLabel(*boldnessAggressiveness, "ForegroundBoldnessMode");
}
void OnetapConfigControls::OnSmoothingAggressivenessSc() {
  StoreSpinByLabel(*smoothingAggressiveness, "BackgroundSmoothingMode");
}
void OnetapConfigControls::OnBinarizationContrastSc() { StoreSpinByLabel(*binarizationContrast, "BinarizationMode"); }
void OnetapConfigControls::OnMaxDocLengthSc() { Write("MaxDocumentLength", StoreSpin(*maxDocLength)); }
void OnetapConfigControls::OnSkipBlankPagesContentSc() {
  Write("SkipBlankPagesContent", StoreSpin(*skipBlankPagesContent));
}
void OnetapConfigControls::OnDocumentFeederTimeoutSc() {
  Write("DocumentFeederTimeout", StoreSpin(*documentFeederTimeout));
}
void OnetapConfigControls::OnImageOffsetXSc() { Write("ImageOffsetX", StoreSpin(*imageOffsetX)); }
void OnetapConfigControls::OnImageOffsetYSc() { Write("ImageOffsetY", StoreSpin(*imageOffsetY)); }
void OnetapConfigControls::OnImageWidthSc() { Write("ImageWidth", StoreSpin(*imageWidth)); }
void OnetapConfigControls::OnImageHeightSc() { Write("ImageHeight", StoreSpin(*imageHeight)); }
void OnetapConfigControls::OnColorBrightnessSc() { Write("ColorBrightness", StoreSpin(*colorBrightness)); }
void OnetapConfigControls::OnColorContrastSc() { Write("ColorContrast", StoreSpin(*colorContrast)); }

// A value can go to several record keys when more than one sub-control of primary has the label,
// or to none when no sub-control does.
void OnetapConfigControls::SetConfigDictValue(const std::string& primary, const std::string& label,
                                              const Json& value) {
  for (const auto& name : client_common::SubControlNamesWithLabel(model_.Capabilities(), primary, label, ""))
    Write(name, value);
}

// ---- mode combo boxes and their sub-control walks -----------------------------------

void OnetapConfigControls::WalkSubControls(const std::string& primary, const OnetapControl& mode,
                                           const std::vector<Recognised>& spins, bool writeRecord) {
  // Every listed spin is hidden first, so a spin whose label the current mode does not offer stays
  // hidden.
  for (const auto& r : spins) r.control->Show(false);
  for (const auto& found :
       client_common::FindSubControls(model_.Capabilities(), primary, Text(Current(mode)), "")) {
    for (const auto& r : spins) {
      // Matched on the exact label, so a sub-control labelled Red goes to the spin listed with
      // "Red".
      if (found.label != r.label) continue;
      r.control->SetLabelText(found.label);
      // The range is set before the value, so the stored value is kept within the new range rather
      // than the old one.
      r.control->spin->SetRange(found.min, found.max);
      const SettingValue current = Current(*r.control);
      r.control->spin->SetValue(SpinValue(current));
      // The settings value, not the widget's, is written, under the sub-control's own name from
      // the capabilities.
      if (writeRecord) Write(found.name, ToJson(current));
      r.control->Show(true);
    }
  }
}

void OnetapConfigControls::OnEcdoCb() {
  StoreSelected(*ecdo, "ColorDropOut");
  // Ecdo's walk also writes the record, while the brightness walk does not.
  WalkSubControls("ColorDropOut", *ecdo, {{"Aggressiveness", ecdoAggressiveness}}, true);
}

void OnetapConfigControls::OnBrightnessCb() {
  StoreSelected(*brightness, "ColorAutoBrightnessMode");
  // The brightness walk puts values into its spin controls but writes nothing.
  WalkSubControls("ColorAutoBrightnessMode", *brightness,
                  {{"Brightness", colorBrightness}, {"Contrast", colorContrast}}, false);
}

void OnetapConfigControls::OnBalanceCb() {
  StoreSelected(*balance, "ColorBalanceMode");
  WalkSubControls("ColorBalanceMode", *balance,
                  {{"Aggressiveness", balanceAggressiveness},
                   {"Red", balanceRed},
                   {"Green", balanceGreen},
                   {"Blue", balanceBlue}},
                  true);
}

void OnetapConfigControls::OnBoldnessCb() {
  StoreSelected(*boldness, "ForegroundBoldnessMode");
  WalkSubControls("ForegroundBoldnessMode", *boldness, {{"Aggressiveness", boldnessAggressiveness}}, true);
}

void OnetapConfigControls::OnSmoothingCb() {
  StoreSelected(*smoothing, "BackgroundSmoothingMode");
  WalkSubControls("BackgroundSmoothingMode", *smoothing, {{"Aggressiveness", smoothingAggressiveness}}, true);
}

void OnetapConfigControls::OnBinarizationCb() {
  StoreSelected(*binarization, "BinarizationMode");
  WalkSubControls("BinarizationMode", *binarization, {{"Contrast", binarizationContrast}}, true);
}

// ---- cropping -----------------------------------------------------------------------

void OnetapConfigControls::UpdateCroppingModeSubCtl() {
  // When the mode offers images that differ from the current list, the list is replaced and the
  // first image is selected and stored. An empty result or the same list keeps the current image.
  const auto images = client_common::CroppingImagesForMode(model_.Capabilities(), croppingMode->BoxText());
  if (images.empty() || images == croppingImage->choices) return;
  croppingImage->SetChoices(images);
  SetCurrent(*croppingImage, images.front());
  croppingImage->combo->SetSelection(0);
  // Shows the image combo box only; its caption keeps its own visibility.
  croppingImage->Widget()->Show(true);
}

void OnetapConfigControls::UpdateCroppingImageSubCtl() {
  // The offset and size spins follow whether the current image has sub-controls, and their values
  // are refreshed from the settings either way.
  const bool wanted = client_common::CroppingImageHasSubControls(model_.Capabilities(), croppingImage->BoxText());
  for (OnetapControl* c : {imageOffsetX, imageOffsetY, imageWidth, imageHeight}) {
    c->spin->SetValue(SpinValue(Current(*c)));
    c->Show(wanted);
  }
}

void OnetapConfigControls::OnCroppingModeCb() {
  // The image list is updated and selected before both texts are stored, so CroppingImage is
  // written with the image just chosen.
  UpdateCroppingModeSubCtl();
  UpdateCroppingImageSubCtl();
  StoreBoxText(*croppingMode, "CroppingMode");
  StoreBoxText(*croppingImage, "CroppingImage");
}

void OnetapConfigControls::OnCroppingImageCb() {
  // Only the spins' visibility changes here; the mode and its image list stay as they are.
  UpdateCroppingImageSubCtl();
  StoreBoxText(*croppingImage, "CroppingImage");
}

}  // namespace onetap
