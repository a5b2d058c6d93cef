#pragma once
// The run panel's scan-setting controls: a caption above each widget in a five-column grid,
// filled from the scanner's capabilities document, with handlers that keep the current values
// (the settings-file values of the model) and the configuration record the job sends.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "onetap/onetap_settings.h"
#include "onetap/run_commands_model.h"

class wxCheckBox;
class wxComboBox;
class wxFlexGridSizer;
class wxSpinCtrl;
class wxStaticText;
class wxWindow;

namespace onetap {

enum class ControlKind { Combo, EditableCombo, Spin, Check };

// One control: its caption, its widget and where its current value lives.
struct OnetapControl {
  std::string stem;  // "balanceRed"; + "Lbl" the caption, + "Cb"/"Sc" the widget
  ControlKind kind;
  SettingValue OnetapSettings::*value;
  wxStaticText* label = nullptr;
  wxComboBox* combo = nullptr;
  wxSpinCtrl* spin = nullptr;
  wxCheckBox* check = nullptr;
  std::vector<std::string> choices{};  // the list of choices (hole fill: only decides visibility)

  wxWindow* Widget() const;
  void Show(bool show);
  bool IsShown() const;
  void SetLabelText(const std::string& text);
  std::string LabelText() const;
  void SetChoices(std::vector<std::string> list);
  std::string SelectedEntry() const;  // read-only combo box: the selected entry or ""
  std::string BoxText() const;
};

class OnetapConfigControls {
 public:
  // Creates every control hidden, as children of `parent`, laid out into `grid`.
  OnetapConfigControls(wxWindow* parent, wxFlexGridSizer* grid, RunCommandsModel& model);

  // Loads the document and fills the controls. False when it did not complete; then
  // `failureText` says why when a saved value was refused (empty otherwise).
  bool SetUpUiControls(std::string& failureText);
  void HideConfigComboBoxes();
  void ShowConfigComboBoxes();

  // Handlers (also run by code, with no event).
  void OnColorModeCb();
  void OnScanSideCb();
  bool OnDpiCb();  // false when no DPI entry is selected
  void OnSkipBlankPagesCb();
  void OnAutoStartCb();
  void OnOutputTypeCb();
  void OnEcdoCb();
  void OnBrightnessCb();
  void OnBalanceCb();
  void OnBoldnessCb();
  void OnSmoothingCb();
  void OnBinarizationCb();
  void OnEcdoAggressivenessSc();
  void OnBalanceAggressivenessSc();
  void OnBalanceRedSc();
  void OnBalanceGreenSc();
  void OnBalanceBlueSc();
  void OnBoldnessAggressivenessSc();
  void OnSmoothingAggressivenessSc();
  void OnBinarizationContrastSc();
  void OnMaxDocLengthSc();
  void OnSkipBlankPagesContentSc();
  void OnDocumentFeederTimeoutSc();
  void OnMultifeedSensitivityCb();
  void OnMultifeedResponseCb();
  void OnPostScanRotationCb();
  void OnEdgeFillCb();
  void OnScanSourceCb();
  void OnImageBorderCb();
  void OnDocumentFeederTimeoutResponseCb();
  void OnTransportHandlingCb();
  void OnJpegQualityCb();
  void OnHoleFillCb();
  void OnCroppingModeCb();
  void OnCroppingImageCb();
  void OnImageOffsetXSc();
  void OnImageOffsetYSc();
  void OnImageWidthSc();
  void OnImageHeightSc();
  void OnColorSharpenCb();
  void OnColorBrightnessSc();
  void OnColorContrastSc();

  // Writes `value` under every sub-control of `primary`, under any selected value, whose
  // "Label" (empty when missing) is `label`.
  void SetConfigDictValue(const std::string& primary, const std::string& label, const Json& value);

  // The control with this stem ("colorMode"); nullptr when there is none.
  OnetapControl* Find(const std::string& stem);
  const std::vector<OnetapControl>& Controls() const { return controls_; }

  // Widgets by the names the handlers use.
  OnetapControl *colorMode, *scanSide, *dpi, *skipBlankPages, *skipBlankPagesContent, *ecdo, *ecdoAggressiveness,
      *binarization, *binarizationContrast, *autoStart, *outputType, *brightness, *brightnessAggressiveness,
      *brightnessContrast, *maxDocLength, *balance, *balanceAggressiveness, *balanceRed, *balanceGreen,
      *balanceBlue, *boldness, *boldnessAggressiveness, *smoothing, *smoothingAggressiveness, *holeFill,
      *multifeedSensitivity, *multifeedResponse, *postScanRotation, *edgeFill, *scanSource, *imageBorder,
      *documentFeederTimeout, *documentFeederTimeoutResponse, *transportHandling, *jpegQuality, *croppingMode,
      *croppingImage, *imageOffsetX, *imageOffsetY, *imageWidth, *imageHeight, *colorSharpen, *colorBrightness,
      *colorContrast;

 private:
  struct Recognised {
    std::string label;
    OnetapControl* control;
  };

  void CreateControls(wxWindow* parent);
  void LayOutGrid();
  // Steps of the setup between the defaults copied into the record and the saved values read.
  void FillFromDocument();
  void PutValue(OnetapControl& control);

  SettingValue Current(const OnetapControl& control) const;
  void SetCurrent(const OnetapControl& control, const SettingValue& value);
  void Write(const std::string& key, const Json& value);
  // Current value from the widget, then into the record under `key`.
  void StoreSelected(OnetapControl& control, const std::string& key);
  void StoreBoxText(OnetapControl& control, const std::string& key);
  void StoreCheck(OnetapControl& control, const std::string& key);
  int StoreSpin(OnetapControl& control);
  void StoreSpinByLabel(OnetapControl& control, const std::string& primary);

  void WalkSubControls(const std::string& primary, const OnetapControl& mode, const std::vector<Recognised>& spins,
                       bool writeRecord);
  void HideColorModeWidgets();
  void ShowModeControls(const std::vector<OnetapControl*>& shown);
  void ShowColorWidgets();
  void ShowGrayWidgets();
  void ShowBwWidgets();
  void ShowColor_BwWidgets();
  void UpdateCroppingModeSubCtl();
  void UpdateCroppingImageSubCtl();

  RunCommandsModel& model_;
  wxWindow* parent_;
  wxFlexGridSizer* grid_;
  std::vector<OnetapControl> controls_;
  std::vector<std::string> dpiList;
};

}  // namespace onetap
