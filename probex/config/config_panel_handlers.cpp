// ConfigPanel: what each control writes into the record, the colour-mode dispatch, the
// sub-control walks and the cropping logic.
#include <charconv>

#include <wx/checkbox.h>
#include <wx/combobox.h>

#include "probex/config/config_panel.h"
#include "client_common/cropping_lookups.h"
#include "client_common/sub_control_finder.h"
#include "scanner_api/capabilities.h"

namespace probex {

using namespace client_common;  // the printer, codec and lookups shared with Onetap

// value and the record get the same Json, so the control and the record agree after every call.
void ConfigPanel::TakeWidgetValue(ConfigControl& control) {
  control.value = control.ReadWidget();
  WriteRecord(control.Key(), control.value);
}

// ---- colour mode ---------------------------------------------------------------------

void ConfigPanel::OnColorModeCb() {
  // Read without TakeWidgetValue, because the mode is written into the record only after the
  // handlers of the newly shown sub-controls have written their own keys.
  colorMode.value = colorMode.ReadWidget();
  // Every mode starts from all sub-controls hidden and the skip-blank box enabled, which undoes
  // whatever the previous mode showed or disabled.
  HideAllSubControls();
  skipBlankPages.Enable(true);
  // Exact, case-sensitive comparison; every other mode, empty included, is the combined one.
  const std::string mode = ValueText(colorMode.value);
  if (mode == "Color") {
    ShowColorSubControls();
  } else if (mode == "Gray") {
    ShowGraySubControls();
  } else if (mode == "BW") {
    ShowBwSubControls();
  } else {
    // The combined mode forces skip-blank-pages off. Unticking the box and then running its
    // handler writes 0 to the record and rechecks the content spin, and only then is the box
    // disabled.
    skipBlankPages.Check()->SetValue(false);
    OnSkipBlankPagesCk();
    skipBlankPages.Enable(false);
    ShowColor_BwSubControls();
  }
  WriteRecord("ColorMode", colorMode.value);
  // Rebuilt once more because the ColorMode write comes after the sub-handlers' own rebuilds.
  ConstructConfigUrl();
}

// The four cropping spins are hidden here as well; only UpdateCroppingImageSubCtl shows them
// again. DPI loses its caption but keeps its widget.
void ConfigPanel::HideAllSubControls() {
  for (ConfigControl* c : {&ecdo, &ecdoAggressiveness, &outputType, &brightness, &balance, &balanceAggressiveness,
                           &balanceRed, &balanceGreen, &balanceBlue, &boldness, &boldnessAggressiveness, &smoothing,
                           &smoothingAggressiveness, &binarization, &binarizationContrast, &imageOffsetX,
                           &imageOffsetY, &imageWidth, &imageHeight, &colorSharpen, &colorBrightness,
                           &colorContrast})
    c->Show(false);
  dpi.ShowLabel(false);
}

// Every mode branch passes through here, so the DPI caption is visible again once any mode has
// been chosen.
void ConfigPanel::ShowModeCombos(const std::vector<ConfigControl*>& combos) {
  dpi.ShowLabel(true);
  for (ConfigControl* c : combos) c->Show(true);
}

// The sharpening combo appears only when the scanner lists choices for it. The handlers then write
// each shown combo's value and walk its sub-controls.
void ConfigPanel::ShowColorSubControls() {
  ShowModeCombos({&brightness, &balance, &boldness, &smoothing});
  colorSharpen.Show(!colorSharpen.Choices().empty());
  OnBrightnessCb();
  OnBalanceCb();
  OnBoldnessCb();
  OnSmoothingCb();
  OnColorSharpenCb();
}

void ConfigPanel::ShowGraySubControls() {
  ShowModeCombos({&ecdo, &brightness, &boldness, &smoothing});
  colorSharpen.Show(!colorSharpen.Choices().empty());
  OnEcdoCb();
  OnBrightnessCb();
  OnBoldnessCb();
  OnSmoothingCb();
  OnColorSharpenCb();
}

// Black-and-white shows no sharpening combo, so it stays hidden after HideAllSubControls.
void ConfigPanel::ShowBwSubControls() {
  ShowModeCombos({&ecdo, &binarization});
  OnBinarizationCb();
  OnEcdoCb();
}

// Seven combos are shown, including the output type, which no other mode shows.
void ConfigPanel::ShowColor_BwSubControls() {
  ShowModeCombos({&ecdo, &outputType, &brightness, &balance, &boldness, &smoothing, &binarization});
  colorSharpen.Show(!colorSharpen.Choices().empty());
  OnEcdoCb();
  OnOutputTypeCb();
  OnBrightnessCb();
  OnBalanceCb();
  OnBoldnessCb();
  OnSmoothingCb();
  OnBinarizationCb();
  OnColorSharpenCb();
}

// ---- sub-control walks ---------------------------------------------------------------

void ConfigPanel::WalkSubControls(const std::string& primary, const ConfigControl& mode,
                                  const std::vector<Recognised>& spins) {
  // Every spin of this primary starts hidden, and one that the scanner does not name for the
  // chosen mode stays hidden. For example, a balance mode that lists only Red and Green shows
  // those two spins and hides Aggressiveness and Blue.
  for (const auto& r : spins) r.control->Show(false);
  // Showing a sub-control writes nothing; only its own handler does.
  for (const auto& found : FindSubControls(capabilitiesDict, primary, ValueText(mode.value), "?")) {
    for (const auto& r : spins) {
      // Labels are compared exactly, and a found label with no matching spin is ignored.
      if (found.label != r.label) continue;
      r.control->SetLabelText(found.label);
      // The range is set before the value, just as in PutFixedRangeSpinValues.
      r.control->SetRange({found.min, found.max});
      r.control->PutValue();
      r.control->Show(true);
    }
  }
}

void ConfigPanel::ShowEcdoWidgets() {
  WalkSubControls("ColorDropOut", ecdo, {{"Aggressiveness", &ecdoAggressiveness}});
}

void ConfigPanel::ShowColorBrightnessWidgets() {
  WalkSubControls("ColorAutoBrightnessMode", brightness,
                  {{"Brightness", &colorBrightness}, {"Contrast", &colorContrast}});
}

void ConfigPanel::ShowBoldnessWidgets() {
  WalkSubControls("ForegroundBoldnessMode", boldness, {{"Aggressiveness", &boldnessAggressiveness}});
}

void ConfigPanel::ShowBalanceWidgets() {
  WalkSubControls("ColorBalanceMode", balance,
                  {{"Aggressiveness", &balanceAggressiveness},
                   {"Red", &balanceRed},
                   {"Green", &balanceGreen},
                   {"Blue", &balanceBlue}});
}

void ConfigPanel::ShowSmoothingWidgets() {
  WalkSubControls("BackgroundSmoothingMode", smoothing, {{"Aggressiveness", &smoothingAggressiveness}});
}

void ConfigPanel::ShowBinarizationWidgets() {
  WalkSubControls("BinarizationMode", binarization, {{"Contrast", &binarizationContrast}});
}

void ConfigPanel::ShowSkipBlankContentWidget(const std::string& primary, const std::string& name) {
  skipBlankPagesContent.Show(false);
  // Whether the box is ticked plays no part: the scanner's entry alone decides.
  if (!IsTruthy(Get_Capabilities_KeyValue(Json::array(), {"SubControls", primary, name}))) return;
  // The range sits one level deeper, under the name repeated: SubControls, primary, name, name.
  skipBlankPagesContent.SetRange(RangeAt(capabilitiesDict, {"SubControls", primary, name, name}));
  skipBlankPagesContent.PutValue();
  skipBlankPagesContent.Show(true);
}

// ---- cropping ------------------------------------------------------------------------

void ConfigPanel::UpdateCroppingModeSubCtl() {
  const Json mode = croppingMode.ReadWidget();
  // The mode's image list replaces croppingImage's only when it is non-empty and differs from it.
  // An identical list keeps the current image choice, and an empty list leaves the image combo as
  // it was.
  const auto images = CroppingImagesForMode(capabilitiesDict, ValueText(mode));
  if (!images.empty() && images != croppingImage.Choices()) {
    croppingImage.SetChoices(images);
    // A new list resets the image selection to its first entry.
    croppingImage.value = images.front();
    croppingImage.PutValue();
    croppingImage.ShowWidget(true);
  }
  croppingMode.value = mode;
  WriteRecord("CroppingMode", mode);
}

void ConfigPanel::UpdateCroppingImageSubCtl() {
  const Json image = croppingImage.ReadWidget();
  // Decides whether the four cropping spins appear for the selected image.
  const bool wanted = CroppingImageHasSubControls(capabilitiesDict, ValueText(image));
  // Ranges and captions stay those set at load from the "PartialDocument" records.
  for (ConfigControl* c : {&imageOffsetX, &imageOffsetY, &imageWidth, &imageHeight}) {
    c->PutValue();
    c->Show(wanted);
  }
  croppingImage.value = image;
  WriteRecord("CroppingImage", image);
}

void ConfigPanel::OnCroppingModeCb() {
  // The mode goes first because it may replace the image list and selection that
  // UpdateCroppingImageSubCtl then reads.
  UpdateCroppingModeSubCtl();
  UpdateCroppingImageSubCtl();
  ConstructConfigUrl();
}

void ConfigPanel::OnCroppingImageCb() {
  UpdateCroppingImageSubCtl();
  ConstructConfigUrl();
}

// ---- the other handlers --------------------------------------------------------------

void ConfigPanel::OnScanSideCb() {
  TakeWidgetValue(scanSide);
  ConstructConfigUrl();
}

void ConfigPanel::OnDpiCb() {
  const std::string text = ValueText(dpi.ReadWidget());
  long long number = 0;
  // For example, "300" parses in full and is written as the number 300. "300 dpi" stops at the
  // space and an empty text fails to parse, so neither one changes dpi.value or the record.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The entries are the scanner's integers in decimal; anything else is not written.
  if (error != std::errc() || end != text.data() + text.size()) return;
  // Stored as a number, unlike the text "0" that dpi starts with.
  dpi.value = number;
  WriteRecord("DPI", number);
  ConstructConfigUrl();
}

void ConfigPanel::OnSkipBlankPagesCk() {
  TakeWidgetValue(skipBlankPages);
  // The content spin's capability entry is looked up under NO_PRIMARY_CONTROL rather than under
  // one of the mode combos.
  ShowSkipBlankContentWidget(std::string(scanner_api::NO_PRIMARY_CONTROL), "SkipBlankPagesContent");
  ConstructConfigUrl();
}

void ConfigPanel::OnAutoStartCk() {
  TakeWidgetValue(autoStart);
  ConstructConfigUrl();
}

void ConfigPanel::OnHoleFillCk() {
  TakeWidgetValue(holeFill);
  ConstructConfigUrl();
}

void ConfigPanel::OnOutputTypeCb() {
  TakeWidgetValue(outputType);
  ConstructConfigUrl();
}

void ConfigPanel::OnEcdoCb() {
  TakeWidgetValue(ecdo);
  // A mode combo's handler also reruns its sub-control walk, because a new selection can bring a
  // different set of spins.
  ShowEcdoWidgets();
  ConstructConfigUrl();
}

void ConfigPanel::OnBrightnessCb() {
  TakeWidgetValue(brightness);
  ShowColorBrightnessWidgets();
  ConstructConfigUrl();
}

void ConfigPanel::OnBoldnessCb() {
  TakeWidgetValue(boldness);
  ShowBoldnessWidgets();
  ConstructConfigUrl();
}

void ConfigPanel::OnBalanceCb() {
  TakeWidgetValue(balance);
  ShowBalanceWidgets();
  ConstructConfigUrl();
}

void ConfigPanel::OnSmoothingCb() {
  TakeWidgetValue(smoothing);
  ShowSmoothingWidgets();
  ConstructConfigUrl();
}

void ConfigPanel::OnBinarizationCb() {
  TakeWidgetValue(binarization);
  ShowBinarizationWidgets();
  ConstructConfigUrl();
}

void ConfigPanel::OnMultifeedSensitivityCb() {
  TakeWidgetValue(multifeedSensitivity);
  ConstructConfigUrl();
}

void ConfigPanel::OnMultifeedResponseCb() {
  TakeWidgetValue(multifeedResponse);
  ConstructConfigUrl();
}

void ConfigPanel::OnPostScanRotationCb() {
  TakeWidgetValue(postScanRotation);
  ConstructConfigUrl();
}

void ConfigPanel::OnEdgeFillCb() {
  TakeWidgetValue(edgeFill);
  ConstructConfigUrl();
}

void ConfigPanel::OnScanSourceCb() {
  TakeWidgetValue(scanSource);
  ConstructConfigUrl();
}

void ConfigPanel::OnImageborderCb() {
  TakeWidgetValue(imageBorder);
  ConstructConfigUrl();
}

void ConfigPanel::OnDocumentFeederTimeoutResponseCb() {
  TakeWidgetValue(documentFeederTimeoutResponse);
  ConstructConfigUrl();
}

void ConfigPanel::OnTransportHandlingCb() {
  TakeWidgetValue(transportHandling);
  ConstructConfigUrl();
}

void ConfigPanel::OnJpegQualityCb() {
  TakeWidgetValue(jpegQuality);
  ConstructConfigUrl();
}

void ConfigPanel::OnColorSharpenCb() {
  TakeWidgetValue(colorSharpen);
  ConstructConfigUrl();
}

void ConfigPanel::OnSkipBlankPagesContentSc() {
  TakeWidgetValue(skipBlankPagesContent);
  ConstructConfigUrl();
}

void ConfigPanel::OnEcdoAggressivenessSc() {
  TakeWidgetValue(ecdoAggressiveness);
  ConstructConfigUrl();
}

void ConfigPanel::OnBalanceAggressivenessSc() {
  TakeWidgetValue(balanceAggressiveness);
  ConstructConfigUrl();
}

void ConfigPanel::OnBalanceRedSc() {
  TakeWidgetValue(balanceRed);
  ConstructConfigUrl();
}

void ConfigPanel::OnBalanceGreenSc() {
  TakeWidgetValue(balanceGreen);
  ConstructConfigUrl();
}

void ConfigPanel::OnBalanceBlueSc() {
  TakeWidgetValue(balanceBlue);
  ConstructConfigUrl();
}

void ConfigPanel::OnBoldnessAggressivenessSc() {
  TakeWidgetValue(boldnessAggressiveness);
  ConstructConfigUrl();
}

void ConfigPanel::OnSmoothingAggressivenessSc() {
  TakeWidgetValue(smoothingAggressiveness);
  ConstructConfigUrl();
}

void ConfigPanel::OnBinarizationContrastSc() {
  TakeWidgetValue(binarizationContrast);
  ConstructConfigUrl();
}

void ConfigPanel::OnMaxDocLengthSc() {
  TakeWidgetValue(maxDocLength);
  ConstructConfigUrl();
}

void ConfigPanel::OnDocumentFeederTimeoutSc() {
  TakeWidgetValue(documentFeederTimeout);
  ConstructConfigUrl();
}

// The cropping spins are written only by their own handlers; UpdateCroppingImageSubCtl refreshes
// and shows them without writing.
void ConfigPanel::OnImageOffsetXSc() {
  TakeWidgetValue(imageOffsetX);
  ConstructConfigUrl();
}

void ConfigPanel::OnImageOffsetYSc() {
  TakeWidgetValue(imageOffsetY);
  ConstructConfigUrl();
}

void ConfigPanel::OnImageWidthSc() {
  TakeWidgetValue(imageWidth);
  ConstructConfigUrl();
}

void ConfigPanel::OnImageHeightSc() {
  TakeWidgetValue(imageHeight);
  ConstructConfigUrl();
}

// colorBrightness and colorContrast are the spins that ShowColorBrightnessWidgets matches by the
// labels Brightness and Contrast.
void ConfigPanel::OnColorBrightnessSc() {
  TakeWidgetValue(colorBrightness);
  ConstructConfigUrl();
}

void ConfigPanel::OnColorContrastSc() {
  TakeWidgetValue(colorContrast);
  ConstructConfigUrl();
}

}  // namespace probex
