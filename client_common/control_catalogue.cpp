/*
 * Holds the table of scan-setting controls as a function-local static list. The list is built on
 * the first call to ControlCatalogue and returned by reference after that; a linear lookup by
 * setting name runs over it. Each entry pairs a widget stem, a widget kind, a setting key, an
 * optional range path and a label source. The three path builders give the key paths of range
 * records that several spin controls share.
 */
#include "client_common/control_catalogue.h"

#include "scanner_api/capabilities.h"

namespace client_common {

std::vector<std::string> NoPrimaryRangePath(const std::string& setting) {
  // The setting name appears twice in the path. For "MaxDocumentLength" the path is SubControls,
  // the no-primary-control key, MaxDocumentLength, MaxDocumentLength.
  return {"SubControls", std::string(scanner_api::NO_PRIMARY_CONTROL), setting, setting};
}

std::vector<std::string> PartialDocumentRangePath(const std::string& setting) {
  // All four cropping offsets and sizes read their ranges under the "CroppingImage" record of
  // "PartialDocument", so they share one parent path.
  return {"SubControls", "PartialDocument", "CroppingImage", setting};
}

std::vector<std::string> ManualBrightnessRangePath(const std::string& setting) {
  // The colour brightness and contrast ranges sit under the "Manual" mode's
  // "ColorAutoBrightnessMode" record.
  return {"SubControls", "Manual", "ColorAutoBrightnessMode", setting};
}

const std::vector<ControlEntry>& ControlCatalogue() {
  using K = WidgetKind;
  using L = LabelSource;
  // The entry order is the grid order, and the numbered groups split it into runs of five, with
  // the last run shorter. Walk-labelled spin controls carry no range path because their bounds
  // come from the walk. skipBlankPagesContent and documentFeederTimeout have a range path but take
  // their caption from Labelize, not from the record's Label.
  static const std::vector<ControlEntry> catalogue = {
      // (1)
      {"colorMode", K::Combo, "ColorMode", {}, L::Labelize},
      {"scanSide", K::Combo, "ScanSide", {}, L::Labelize},
      {"dpi", K::Combo, "DPI", {}, L::FixedDpi},
      {"maxDocLength", K::Spin, "MaxDocumentLength", NoPrimaryRangePath("MaxDocumentLength"), L::RangeLabel},
      {"outputType", K::Combo, "OutputType", {}, L::Labelize},
      // (2)
      {"skipBlankPages", K::Check, "SkipBlankPages", {}, L::Labelize},
      {"skipBlankPagesContent", K::Spin, "SkipBlankPagesContent", NoPrimaryRangePath("SkipBlankPagesContent"),
       L::Labelize},
      {"ecdo", K::Combo, "ColorDropOut", {}, L::Labelize},
      {"ecdoAggressiveness", K::Spin, "ColorDropOutAggressiveness", {}, L::Walk},
      {"brightness", K::Combo, "ColorAutoBrightnessMode", {}, L::Labelize},
      // (3)
      {"autoStart", K::Check, "AutoStart", {}, L::Labelize},
      {"balance", K::Combo, "ColorBalanceMode", {}, L::Labelize},
      {"balanceAggressiveness", K::Spin, "ColorBalanceAggressiveness", {}, L::Walk},
      {"balanceRed", K::Spin, "ColorBalanceRed", {}, L::Walk},
      {"balanceGreen", K::Spin, "ColorBalanceGreen", {}, L::Walk},
      // (4)
      {"balanceBlue", K::Spin, "ColorBalanceBlue", {}, L::Walk},
      {"boldness", K::Combo, "ForegroundBoldnessMode", {}, L::Labelize},
      {"boldnessAggressiveness", K::Spin, "ForegroundBoldnessAggressiveness", {}, L::Walk},
      {"smoothing", K::Combo, "BackgroundSmoothingMode", {}, L::Labelize},
      {"smoothingAggressiveness", K::Spin, "BackgroundSmoothingAggressiveness", {}, L::Walk},
      // (5)
      {"binarization", K::Combo, "BinarizationMode", {}, L::Labelize},
      {"binarizationContrast", K::Spin, "BinarizationContrast", {}, L::Walk},
      {"multifeedSensitivity", K::Combo, "MultifeedSensitivity", {}, L::Labelize},
      {"multifeedResponse", K::Combo, "MultifeedResponse", {}, L::Labelize},
      {"postScanRotation", K::Combo, "PostScanRotation", {}, L::Labelize},
      // (6)
      {"edgeFill", K::Combo, "EdgeFill", {}, L::Labelize},
      {"scanSource", K::Combo, "ScanSource", {}, L::Labelize},
      {"imageBorder", K::Combo, "ImageBorder", {}, L::Labelize},
      {"documentFeederTimeout", K::Spin, "DocumentFeederTimeout", NoPrimaryRangePath("DocumentFeederTimeout"),
       L::Labelize},
      {"documentFeederTimeoutResponse", K::Combo, "DocumentFeederTimeoutResponse", {}, L::Labelize},
      // (7)
      {"transportHandling", K::Combo, "TransportHandling", {}, L::Labelize},
      {"jpegQuality", K::Combo, "JpegQuality", {}, L::Labelize},
      {"holeFill", K::Check, "HoleFill", {}, L::Labelize},
      {"croppingMode", K::Combo, "CroppingMode", {}, L::Labelize},
      {"croppingImage", K::Combo, "CroppingImage", {}, L::Labelize},
      // (8)
      {"imageOffsetX", K::Spin, "ImageOffsetX", PartialDocumentRangePath("ImageOffsetX"), L::RangeLabel},
      {"imageOffsetY", K::Spin, "ImageOffsetY", PartialDocumentRangePath("ImageOffsetY"), L::RangeLabel},
      {"imageWidth", K::Spin, "ImageWidth", PartialDocumentRangePath("ImageWidth"), L::RangeLabel},
      {"imageHeight", K::Spin, "ImageHeight", PartialDocumentRangePath("ImageHeight"), L::RangeLabel},
      {"colorSharpen", K::Combo, "ColorSharpen", {}, L::Labelize},
      // (9)
      {"colorBrightness", K::Spin, "ColorBrightness", ManualBrightnessRangePath("ColorBrightness"), L::RangeLabel},
      {"colorContrast", K::Spin, "ColorContrast", ManualBrightnessRangePath("ColorContrast"), L::RangeLabel},
  };
  // Because the list is static, references and pointers into it stay valid for the rest of the
  // program.
  return catalogue;
}

// Scans in catalogue order and returns the first entry whose key matches exactly; the comparison
// is case-sensitive.
const ControlEntry* FindControlEntry(const std::string& key) {
  for (const auto& controlEntry : ControlCatalogue())
    if (controlEntry.key == key) return &controlEntry;
  return nullptr;
}

}  // namespace client_common
