#pragma once
// The bench's "Configure Scanner" tab: a fixed set of scan-setting controls whose lists,
// ranges, captions and first values come from the scanner's capabilities document, the
// configuration record they write, and the Get Config / Set Config requests.
#include <optional>
#include <string>
#include <vector>

#include <wx/scrolwin.h>

#include "probex/bench_reporting.h"
#include "probex/config/config_control.h"
#include "probex/config_tab.h"

class wxButton;
class wxFlexGridSizer;
class wxTextCtrl;

namespace probex {

class ConfigPanel : public wxScrolledWindow, public ConfigTab {
 public:
  ConfigPanel(wxWindow* parent, BenchReporting& bench, const std::string& scannerName, const std::string& dot,
              const std::string& domain);

  // ConfigTab
  wxWindow* Window() override { return this; }
  bool UpdateConfigPanel(const std::string& scannerName, const std::string& dot, const std::string& domain,
                         const std::string& sessionId, const std::optional<Json>& jsonRsp) override;
  void EndSession() override;
  void DisableEverything() override;
  void EnableEverything() override;
  void MarkListsOutOfDate() override { cbListsUpdated = false; }

  // State the other tabs and the tests read.
  const Json& ConfigDict() const { return configDict; }
  const std::string& ConfigData() const { return configData; }
  const std::string& ConfigUrl() const { return configUrl; }
  bool CbListsUpdated() const { return cbListsUpdated; }
  // The control for a setting name ("ColorBalanceRed"), or nullptr.
  ConfigControl* ControlFor(const std::string& key);

  // Rebuilds configData from the record and shows it.
  void ConstructConfigUrl();
  void UpdateConfigUrl();

  // Handlers. The toolkit calls them when the user changes a control; the panel also calls
  // them itself, with no event, to push the current selections into the record.
  void OnColorModeCb();
  void OnScanSideCb();
  void OnDpiCb();
  void OnSkipBlankPagesCk();
  void OnSkipBlankPagesContentSc();
  void OnAutoStartCk();
  void OnOutputTypeCb();
  void OnEcdoCb();
  void OnEcdoAggressivenessSc();
  void OnBrightnessCb();
  void OnBoldnessCb();
  void OnBalanceCb();
  void OnSmoothingCb();
  void OnBinarizationCb();
  void OnBalanceAggressivenessSc();
  void OnBalanceRedSc();
  void OnBalanceGreenSc();
  void OnBalanceBlueSc();
  void OnBoldnessAggressivenessSc();
  void OnSmoothingAggressivenessSc();
  void OnBinarizationContrastSc();
  void OnMaxDocLengthSc();
  void OnMultifeedSensitivityCb();
  void OnMultifeedResponseCb();
  void OnPostScanRotationCb();
  void OnEdgeFillCb();
  void OnScanSourceCb();
  void OnImageborderCb();
  void OnDocumentFeederTimeoutSc();
  void OnDocumentFeederTimeoutResponseCb();
  void OnTransportHandlingCb();
  void OnJpegQualityCb();
  void OnHoleFillCk();
  void OnCroppingModeCb();
  void OnCroppingImageCb();
  void OnImageOffsetXSc();
  void OnImageOffsetYSc();
  void OnImageWidthSc();
  void OnImageHeightSc();
  void OnColorSharpenCb();
  void OnColorBrightnessSc();
  void OnColorContrastSc();
  void OnGetConfigBtn();
  void OnSetConfigBtn();

 private:
  // Construction and layout
  void CreateControls();
  void BindHandlers();
  void LayoutControls();
  void RelayoutGrid();
  void HideSupportedControls();

  // Loading
  bool SetUpCbLists();
  bool LoadCapabilities();
  void ReadListsDefaultsAndLabels();
  void PutFixedRangeSpinValues();
  void DisplaySupportedControls();
  void ReadValuesFromRecord();

  // Colour mode and sub-controls
  void HideAllSubControls();
  void ShowColorSubControls();
  void ShowGraySubControls();
  void ShowBwSubControls();
  void ShowColor_BwSubControls();
  void ShowModeCombos(const std::vector<ConfigControl*>& combos);
  void ShowEcdoWidgets();
  void ShowColorBrightnessWidgets();
  void ShowBoldnessWidgets();
  void ShowBalanceWidgets();
  void ShowSmoothingWidgets();
  void ShowBinarizationWidgets();
  struct Recognised {
    const char* label;
    ConfigControl* control;
  };
  void WalkSubControls(const std::string& primary, const ConfigControl& mode, const std::vector<Recognised>& spins);
  void ShowSkipBlankContentWidget(const std::string& primary, const std::string& name);
  void UpdateCroppingModeSubCtl();
  void UpdateCroppingImageSubCtl();

  // The record
  Json Get_Capabilities_KeyValue(const Json& defaultValue, const std::vector<std::string>& keys) const;
  Json Get_Config_KeyValue(const Json& defaultValue, const std::vector<std::string>& keys) const;
  void WriteRecord(const std::string& key, const Json& value);
  // The widget's value becomes the current value and goes into the record under its key.
  void TakeWidgetValue(ConfigControl& control);

  std::vector<ConfigControl*> AllControls();

  BenchReporting& bench;

  std::string scannerName, dot, domain;
  std::string sessionId;
  Json capabilitiesDict = Json::object();  // empty until the first successful load
  bool cbListsUpdated = false;
  Json configDict;
  std::string configData;
  std::string baseUrl, configUrl;

  // One per control of the catalogue, in grid order.
  ConfigControl colorMode, scanSide, dpi, maxDocLength, outputType;
  ConfigControl skipBlankPages, skipBlankPagesContent, ecdo, ecdoAggressiveness, brightness;
  ConfigControl autoStart, balance, balanceAggressiveness, balanceRed, balanceGreen;
  ConfigControl balanceBlue, boldness, boldnessAggressiveness, smoothing, smoothingAggressiveness;
  ConfigControl binarization, binarizationContrast, multifeedSensitivity, multifeedResponse, postScanRotation;
  ConfigControl edgeFill, scanSource, imageBorder, documentFeederTimeout, documentFeederTimeoutResponse;
  ConfigControl transportHandling, jpegQuality, holeFill, croppingMode, croppingImage;
  ConfigControl imageOffsetX, imageOffsetY, imageWidth, imageHeight, colorSharpen;
  ConfigControl colorBrightness, colorContrast;

  wxFlexGridSizer* grid = nullptr;
  wxTextCtrl* setConfigCtl = nullptr;
  wxTextCtrl* configDataCtl = nullptr;
  wxButton* getConfigBtn = nullptr;
  wxButton* setConfigBtn = nullptr;
};

}  // namespace probex
