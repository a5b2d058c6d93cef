// Every definition of a setting: what `options` lists and what `--set` accepts.
#include <gtest/gtest.h>

#include "trevalon_scan/scan_configuration_builder.h"
#include "trevalon_scan/setting_definitions.h"

namespace trevalon_scan {
namespace {

// A setting with a range per value of its primary, a list with a full form and one per mode,
// ranges brought alike by several values, and the no-primary marker.
Json Capabilities() {
  // There is no Defaults section: these tests reach the definitions only through DefinitionsOf,
  // AllowedText and Set.
  return Json::parse(R"doc({
    "Configuration": {
      "DPI": [100, 200, 300],
      "PostScanRotation": ["None", "90"],
      "BinarizationMode": ["Fixed", "Adaptive"],
      "ColorDropOut": ["None", "Red", "Green", "Multiple"],
      "CroppingMode": ["Automatic", "Fixed"],
      "CroppingImage": ["EntireDocument", "PartialDocument", "EntireImage"],
      "MaxDocumentLength": ["#NoPrimaryControl#"]
    },
    "SubControls": {
      "Fixed": {"BinarizationMode": {"BinarizationContrast": {"Label": "Contrast", "Min": 0, "Max": 100}},
                "CroppingMode": {"CroppingImage": ["PartialDocument", "EntireImage"]}},
      "Adaptive": {"BinarizationMode": {"BinarizationContrast": {"Label": "Contrast", "Min": -50, "Max": 50}}},
      "Automatic": {"CroppingMode": {"CroppingImage": ["EntireDocument", "PartialDocument"]}},
      "Red": {"ColorDropOut": {"ColorDropOutAggressiveness": {"Label": "Aggressiveness", "Min": -10, "Max": 10}}},
      "Green": {"ColorDropOut": {"ColorDropOutAggressiveness": {"Label": "Aggressiveness", "Min": -10, "Max": 10}}},
      "Multiple": {"ColorDropOut": {"ColorDropOutAggressiveness": {"Label": "Aggressiveness", "Min": -5, "Max": 5}}},
      "#NoPrimaryControl#": {"MaxDocumentLength": {
        "MaxDocumentLength": {"Label": "Maximum Document Length (mm)", "Min": 50, "Max": 863}}}
    }
  })doc");
}

// Joins each definition's condition in the order given: "setting=value" when `with` holds the
// value that brings it, and "always" otherwise. For CroppingImage this gives "always |
// CroppingMode=Fixed | CroppingMode=Automatic".
std::string Conditions(const std::vector<SettingDefinition>& definitions) {
  std::string text;
  for (const SettingDefinition& d : definitions) {
    // The separator goes only before the second and later entries, since text is still empty for
    // the first.
    text += (text.empty() ? "" : " | ") + (d.with ? d.with->setting + "=" + d.with->value : std::string("always"));
  }
  return text;
}

TEST(SettingDefinitions, EveryDefinitionWithTheValueThatBringsIt) {
  const Json document = Capabilities();
  // Definitions follow the order of the SubControls entries, Fixed before Adaptive.
  EXPECT_EQ(Conditions(DefinitionsOf(document, "BinarizationContrast")),
            "BinarizationMode=Fixed | BinarizationMode=Adaptive");
  // The list in Configuration is the unconditional definition and comes first, then one definition
  // for each CroppingMode value that narrows it.
  EXPECT_EQ(Conditions(DefinitionsOf(document, "CroppingImage")), "always | CroppingMode=Fixed | CroppingMode=Automatic");
  // The marker list only points to the no-primary entry, which holds always.
  const auto length = DefinitionsOf(document, "MaxDocumentLength");
  EXPECT_EQ(Conditions(length), "always");
  // With true, the label is appended to the range text.
  EXPECT_EQ(AllowedText(length, true), "a whole number from 50 to 863 (label \"Maximum Document Length (mm)\")");
  // Red and Green bring equal ranges and share one clause; the label is left out when the second
  // argument is omitted.
  EXPECT_EQ(AllowedText(DefinitionsOf(document, "ColorDropOutAggressiveness")),
            "with ColorDropOut=Red or Green: a whole number from -10 to 10; "
            "with ColorDropOut=Multiple: a whole number from -5 to 5");
  // An unknown name, or a document that is not an object, yields no definitions rather than a
  // failure.
  EXPECT_TRUE(DefinitionsOf(document, "Unknown").empty());
  EXPECT_TRUE(DefinitionsOf(Json::parse("[1]"), "DPI").empty());
}

// Each value is tried on an empty map, so no primary is set and a value passes if any definition
// allows it: 80 only by Fixed's 0 to 100, -20 only by Adaptive's. 101 fits neither, so the message
// lists both ranges. 5.0 is refused because the ranges take whole numbers. The marker is not a
// value of MaxDocumentLength. PostScanRotation stores "90" as text because its list holds text.
TEST(SettingDefinitions, ASetValueIsAcceptedWhenAnyDefinitionAllowsItTypedByItsControl) {
  const struct {
    std::string pair;
    std::string stored;   // the settings map afterwards, "" when refused
    std::string allowed;  // a part of the message when refused
  } cases[] = {
      {"BinarizationContrast=-20", R"({"BinarizationContrast":-20})", ""},
      {"BinarizationContrast=80", R"({"BinarizationContrast":80})", ""},
      {"BinarizationContrast=+100", R"({"BinarizationContrast":100})", ""},
      {"BinarizationContrast=101",
       "", "allowed: with BinarizationMode=Fixed: a whole number from 0 to 100; "
           "with BinarizationMode=Adaptive: a whole number from -50 to 50"},
      {"BinarizationContrast=-51", "", "from -50 to 50"},
      {"BinarizationContrast=5.0", "", "from 0 to 100"},
      {"CroppingImage=EntireImage", R"({"CroppingImage":"EntireImage"})", ""},
      {"CroppingImage=Entire", "", "allowed: EntireDocument, PartialDocument, EntireImage; with CroppingMode=Fixed: "
                                   "PartialDocument, EntireImage; with CroppingMode=Automatic: EntireDocument, "
                                   "PartialDocument"},
      {"ColorDropOutAggressiveness=-7", R"({"ColorDropOutAggressiveness":-7})", ""},
      {"DPI=+300", R"({"DPI":300})", ""},
      {"DPI=250", "", "allowed: 100, 200, 300"},
      {"DPI=99999999999999999999", "", "allowed: 100, 200, 300"},
      {"PostScanRotation=90", R"({"PostScanRotation":"90"})", ""},
      {"MaxDocumentLength=863", R"({"MaxDocumentLength":863})", ""},
      {"MaxDocumentLength=#NoPrimaryControl#", "", "from 50 to 863"},
  };
  for (const auto& c : cases) {
    ScanConfigurationBuilder builder(Capabilities());
    const auto equals = c.pair.find('=');
    const std::string problem = builder.Set(c.pair.substr(0, equals), c.pair.substr(equals + 1));
    // An empty stored string marks a case that must be refused and must leave the map empty.
    if (c.stored.empty()) {
      EXPECT_NE(problem.find(c.allowed), std::string::npos) << c.pair << ": " << problem;
      EXPECT_TRUE(builder.Settings().empty()) << c.pair;
    } else {
      EXPECT_EQ(problem, "") << c.pair;
      EXPECT_EQ(builder.Settings().dump(), c.stored) << c.pair;
    }
  }
}

}  // namespace
}  // namespace trevalon_scan
