// The bundled capabilities document: every named setting in the form and place the
// programs look for it, with a default of the right type.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "simulator/scanner_simulator.h"

namespace {

using Json = sim::Json;

// The shape a setting's definition takes: a list of text values, a list of integers, or an object
// with Label, Min and Max.
enum class Kind { TextList, IntegerList, Range };

struct Named {
  std::string name;
  Kind kind;
  // Keys from the document root down to the definition.
  std::vector<std::string> path;  // where the definition stands
  // Expected label of a range; empty means the label is not compared.
  std::string label;              // "" when not checked
};

// Key used under SubControls for settings that have no primary control. Configuration lists it as
// such a setting's only value, as checked in the test below.
const char* kNoPrimary = "#NoPrimaryControl#";

// Paths come in three forms. top gives ["Configuration", n]. noPrimary gives ["SubControls",
// kNoPrimary, n, n]. sub gives ["SubControls", value, primary, n], e.g. ColorBrightness under
// Manual of ColorAutoBrightnessMode.
std::vector<Named> NamedSettings() {
  auto top = [](const std::string& n) { return std::vector<std::string>{"Configuration", n}; };
  auto noPrimary = [](const std::string& n) { return std::vector<std::string>{"SubControls", kNoPrimary, n, n}; };
  auto sub = [](const std::string& value, const std::string& primary, const std::string& n) {
    return std::vector<std::string>{"SubControls", value, primary, n};
  };
  return {
      {"DPI", Kind::IntegerList, top("DPI"), ""},
      {"ScanSide", Kind::TextList, top("ScanSide"), ""},
      {"ColorMode", Kind::TextList, top("ColorMode"), ""},
      {"ColorDropOut", Kind::TextList, top("ColorDropOut"), ""},
      {"ColorDropOutAggressiveness", Kind::Range, sub("Red", "ColorDropOut", "ColorDropOutAggressiveness"), "Aggressiveness"},
      {"OutputType", Kind::TextList, top("OutputType"), ""},
      {"ColorAutoBrightnessMode", Kind::TextList, top("ColorAutoBrightnessMode"), ""},
      {"ColorBrightness", Kind::Range, sub("Manual", "ColorAutoBrightnessMode", "ColorBrightness"), "Brightness"},
      {"ColorContrast", Kind::Range, sub("Manual", "ColorAutoBrightnessMode", "ColorContrast"), "Contrast"},
      {"ColorBalanceMode", Kind::TextList, top("ColorBalanceMode"), ""},
      {"ColorBalanceAggressiveness", Kind::Range, sub("AutomaticAdvanced", "ColorBalanceMode", "ColorBalanceAggressiveness"), "Aggressiveness"},
      {"ColorBalanceRed", Kind::Range, sub("Manual", "ColorBalanceMode", "ColorBalanceRed"), "Red"},
      {"ColorBalanceGreen", Kind::Range, sub("Manual", "ColorBalanceMode", "ColorBalanceGreen"), "Green"},
      {"ColorBalanceBlue", Kind::Range, sub("Manual", "ColorBalanceMode", "ColorBalanceBlue"), "Blue"},
      {"ForegroundBoldnessMode", Kind::TextList, top("ForegroundBoldnessMode"), ""},
      {"ForegroundBoldnessAggressiveness", Kind::Range, sub("AutomaticAdvanced", "ForegroundBoldnessMode", "ForegroundBoldnessAggressiveness"), "Aggressiveness"},
      {"BackgroundSmoothingMode", Kind::TextList, top("BackgroundSmoothingMode"), ""},
      {"BackgroundSmoothingAggressiveness", Kind::Range, sub("AutomaticAdvanced", "BackgroundSmoothingMode", "BackgroundSmoothingAggressiveness"), "Aggressiveness"},
      {"BinarizationMode", Kind::TextList, top("BinarizationMode"), ""},
      {"BinarizationContrast", Kind::Range, sub("Fixed", "BinarizationMode", "BinarizationContrast"), "Contrast"},
      {"SkipBlankPages", Kind::IntegerList, top("SkipBlankPages"), ""},
      {"SkipBlankPagesContent", Kind::Range, noPrimary("SkipBlankPagesContent"), ""},
      {"AutoStart", Kind::IntegerList, top("AutoStart"), ""},
      {"MaxDocumentLength", Kind::Range, noPrimary("MaxDocumentLength"), ""},
      {"MultifeedSensitivity", Kind::TextList, top("MultifeedSensitivity"), ""},
      {"MultifeedResponse", Kind::TextList, top("MultifeedResponse"), ""},
      {"PostScanRotation", Kind::TextList, top("PostScanRotation"), ""},
      {"EdgeFill", Kind::TextList, top("EdgeFill"), ""},
      {"ScanSource", Kind::TextList, top("ScanSource"), ""},
      {"ImageBorder", Kind::TextList, top("ImageBorder"), ""},
      {"DocumentFeederTimeout", Kind::Range, noPrimary("DocumentFeederTimeout"), ""},
      {"DocumentFeederTimeoutResponse", Kind::TextList, top("DocumentFeederTimeoutResponse"), ""},
      {"TransportHandling", Kind::TextList, top("TransportHandling"), ""},
      {"JpegQuality", Kind::TextList, top("JpegQuality"), ""},
      {"HoleFill", Kind::IntegerList, top("HoleFill"), ""},
      {"CroppingMode", Kind::TextList, top("CroppingMode"), ""},
      {"CroppingImage", Kind::TextList, top("CroppingImage"), ""},
      {"ImageOffsetX", Kind::Range, sub("PartialDocument", "CroppingImage", "ImageOffsetX"), ""},
      {"ImageOffsetY", Kind::Range, sub("PartialDocument", "CroppingImage", "ImageOffsetY"), ""},
      {"ImageWidth", Kind::Range, sub("PartialDocument", "CroppingImage", "ImageWidth"), ""},
      {"ImageHeight", Kind::Range, sub("PartialDocument", "CroppingImage", "ImageHeight"), ""},
      {"ColorSharpen", Kind::TextList, top("ColorSharpen"), ""},
  };
}

// Walks the path one key at a time, checking the key exists before indexing. It returns nullptr as
// soon as a step is not an object or lacks the key, and returns the document itself for an empty
// path.
const Json* At(const Json& doc, const std::vector<std::string>& path) {
  const Json* at = &doc;
  for (const auto& key : path) {
    if (!at->is_object() || !at->contains(key)) return nullptr;
    at = &(*at)[key];
  }
  return at;
}

// Checks every named setting. Its definition must stand at its path and it must have a default. A
// list default must be one of the listed values. A range must have Min below Max and the default
// within them, and the label is compared when one is given.
TEST(CapabilitiesDocument, EveryNamedSettingInItsPlaceWithADefault) {
  const Json doc = sim::ScannerSimulator::BundledCapabilities();
  const Json& defaults = doc["Defaults"];
  for (const Named& s : NamedSettings()) {
    SCOPED_TRACE(s.name);
    const Json* d = At(doc, s.path);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(defaults.contains(s.name));
    const Json& def = defaults[s.name];
    switch (s.kind) {
      case Kind::TextList:
        ASSERT_TRUE(d->is_array() && !d->empty());
        for (const auto& v : *d) EXPECT_TRUE(v.is_string());
        // std::find compares Json values, so a default of the wrong type is not found even if it
        // prints the same.
        EXPECT_NE(std::find(d->begin(), d->end(), def), d->end());
        break;
      case Kind::IntegerList:
        ASSERT_TRUE(d->is_array() && !d->empty());
        for (const auto& v : *d) EXPECT_TRUE(v.is_number_integer());
        EXPECT_NE(std::find(d->begin(), d->end(), def), d->end());
        break;
      case Kind::Range:
        ASSERT_TRUE(d->is_object());
        ASSERT_TRUE((*d)["Label"].is_string());
        ASSERT_TRUE((*d)["Min"].is_number_integer() && (*d)["Max"].is_number_integer());
        EXPECT_LT((*d)["Min"], (*d)["Max"]);
        ASSERT_TRUE(def.is_number_integer());
        EXPECT_GE(def, (*d)["Min"]);
        EXPECT_LE(def, (*d)["Max"]);
        if (!s.label.empty()) {
          EXPECT_EQ((*d)["Label"], s.label);
        }
        break;
    }
    // path[1] equals kNoPrimary only for noPrimary paths: for top paths it is the setting's name
    // and for sub paths it is the primary value.
    if (s.path[1] == kNoPrimary) {
      EXPECT_EQ(doc["Configuration"][s.name], Json::array({kNoPrimary}));
    }
  }
  // With each name present in Defaults, equal counts leave no default without a named setting.
  EXPECT_EQ(defaults.size(), NamedSettings().size());
}

TEST(CapabilitiesDocument, FormsTheProgramsActOn) {
  const Json doc = sim::ScannerSimulator::BundledCapabilities();
  // ColorMode must list exactly these four values, in this order.
  EXPECT_EQ(doc["Configuration"]["ColorMode"], Json::parse(R"(["Color", "Gray", "BW", "Color_BW"])"));
  // Every cropping mode brings its own, different list of image choices; the first one
  // leads to the partial-document sub-controls.
  std::set<Json> lists;
  // For each cropping mode, the image choices under SubControls/<mode>/CroppingMode/CroppingImage
  // must all come from Configuration's CroppingImage list.
  for (const auto& mode : doc["Configuration"]["CroppingMode"]) {
    const Json* images = At(doc, {"SubControls", mode.get<std::string>(), "CroppingMode", "CroppingImage"});
    ASSERT_NE(images, nullptr) << mode;
    for (const auto& image : *images)
      EXPECT_NE(std::find(doc["Configuration"]["CroppingImage"].begin(), doc["Configuration"]["CroppingImage"].end(), image),
                doc["Configuration"]["CroppingImage"].end());
    lists.insert(*images);
  }
  // The set keeps one copy of equal lists, so equal sizes mean no two modes share the same list.
  EXPECT_EQ(lists.size(), doc["Configuration"]["CroppingMode"].size());
  const Json& first = doc["SubControls"][doc["Configuration"]["CroppingMode"][0].get<std::string>()]["CroppingMode"]["CroppingImage"];
  // PartialDocument is the value whose sub-controls hold ImageOffsetX, ImageOffsetY, ImageWidth
  // and ImageHeight.
  EXPECT_NE(std::find(first.begin(), first.end(), "PartialDocument"), first.end());
  // "CroppingMode" comes before "CroppingImage".
  std::vector<std::string> order;
  // Positions are taken in the order items() yields the Configuration keys.
  for (const auto& [name, unused] : doc["Configuration"].items()) order.push_back(name);
  EXPECT_LT(std::find(order.begin(), order.end(), "CroppingMode"), std::find(order.begin(), order.end(), "CroppingImage"));
}

}  // namespace
