// The widget-free reads of the capabilities document behind the configuration controls.
#include <gtest/gtest.h>

#include "client_common/capability_lookups.h"
#include "client_common/cropping_lookups.h"
#include "client_common/sub_control_finder.h"

namespace client_common {

// gtest finds this overload by argument-dependent lookup, so it must stay in client_common.
// Failure messages then show each found sub-control as {name, 'label', min..max}.
void PrintTo(const FoundSubControl& f, std::ostream* os) {
  *os << "{" << f.name << ", '" << f.label << "', " << f.min << ".." << f.max << "}";
}

namespace {

Json Doc(const char* text) { return Json::parse(text); }

// Parsed once into a function-local static and shared by the tests below. The layout is
// SubControls, then a selected value, then a primary setting, then sub-control names mapping to
// Label, Min and Max. Warm holds two Red labels, AsList holds a list, and Manual holds a different
// primary setting.
const Json& WalkDocument() {
  static const Json doc = Doc(R"({
    "SubControls": {
      "Neutral": {
        "ColorBalanceMode": {
          "ColorBalanceAggressiveness": {"Label": "Aggressiveness", "Min": -2, "Max": 2},
          "ColorBalanceRed": {"Label": "Red", "Min": -50, "Max": 50},
          "Unlabelled": {"Min": 3}
        },
        "ColorDropOut": {"ColorDropOutAggressiveness": {"Label": "Aggressiveness", "Min": 0, "Max": 9}}
      },
      "Warm": {
        "ColorBalanceMode": {
          "WarmRed": {"Label": "Red", "Min": 0, "Max": 9},
          "WarmRedAgain": {"Label": "Red", "Min": 1, "Max": 5},
          "ColorBalanceBlue": {"Label": "Blue", "Min": 0, "Max": 9}
        }
      },
      "AsList": {"ColorBalanceMode": ["a", "b"]},
      "Manual": {"ColorAutoBrightnessMode": {"ColorBrightness": {"Label": "Brightness", "Min": 1, "Max": 100}}}
    }
  })");
  return doc;
}

// missingLabel is the text given to a sub-control without a Label. expected lists the results in
// the order the document gives them.
struct WalkCase {
  const char* name;
  const char* primary;
  const char* selected;
  const char* missingLabel;
  std::vector<FoundSubControl> expected;
};

// The Warm case shows that results follow the document's order rather than a sorted one:
// ColorBalanceBlue comes after WarmRedAgain. Unlabelled shows a missing Max reading as 0 while its
// Min of 3 is kept.
TEST(SubControlFinder, WalksTheSelectedValuesEntryInDocumentOrder) {
  const std::vector<WalkCase> cases = {
      {"all sub-controls, a missing label and bounds read as the caller says",
       "ColorBalanceMode",
       "Neutral",
       "?",
       {{"ColorBalanceAggressiveness", "Aggressiveness", -2, 2},
        {"ColorBalanceRed", "Red", -50, 50},
        {"Unlabelled", "?", 3, 0}}},
      {"the one-button program reads a missing label as empty text",
       "ColorBalanceMode",
       "Neutral",
       "",
       {{"ColorBalanceAggressiveness", "Aggressiveness", -2, 2},
        {"ColorBalanceRed", "Red", -50, 50},
        {"Unlabelled", "", 3, 0}}},
      {"another primary setting under the same value",
       "ColorDropOut",
       "Neutral",
       "?",
       {{"ColorDropOutAggressiveness", "Aggressiveness", 0, 9}}},
      {"two sub-controls with one label both come back, the later last",
       "ColorBalanceMode",
       "Warm",
       "?",
       {{"WarmRed", "Red", 0, 9}, {"WarmRedAgain", "Red", 1, 5}, {"ColorBalanceBlue", "Blue", 0, 9}}},
      {"a value without an entry", "ColorBalanceMode", "Vivid", "?", {}},
      {"a value whose entry is for another setting", "ColorBalanceMode", "Manual", "?", {}},
      {"an allowed-values list where sub-controls were expected", "ColorBalanceMode", "AsList", "?", {}},
      {"the empty selection", "ColorBalanceMode", "", "?", {}},
  };
  for (const auto& c : cases) {
    // All cases share one test, so the case name is attached to any failure.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindSubControls(WalkDocument(), c.primary, c.selected, c.missingLabel), c.expected);
  }
}

TEST(SubControlFinder, FindsNothingInDocumentsWithoutSubControls) {
  // A SubControls key that is absent, a list or a text value must give empty results from both
  // lookups.
  for (const char* text : {R"({})", R"({"SubControls": []})", R"({"SubControls": "none"})"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(FindSubControls(Doc(text), "ColorBalanceMode", "Neutral", "?").empty());
    EXPECT_TRUE(SubControlNamesWithLabel(Doc(text), "ColorBalanceMode", "Red", "").empty());
  }
}

// Unlike FindSubControls, this searches every selected value under the primary setting. Red gives
// ColorBalanceRed from Neutral, followed by WarmRed and WarmRedAgain from Warm. With an empty
// missing label, asking for the label "" matches the one sub-control that has no Label.
TEST(SubControlFinder, NamesByLabelCoverEveryValueOfThePrimarySetting) {
  const auto& doc = WalkDocument();
  EXPECT_EQ(SubControlNamesWithLabel(doc, "ColorBalanceMode", "Red", ""),
            (std::vector<std::string>{"ColorBalanceRed", "WarmRed", "WarmRedAgain"}));
  EXPECT_EQ(SubControlNamesWithLabel(doc, "ColorBalanceMode", "Aggressiveness", ""),
            (std::vector<std::string>{"ColorBalanceAggressiveness"}));
  EXPECT_EQ(SubControlNamesWithLabel(doc, "ColorDropOut", "Aggressiveness", ""),
            (std::vector<std::string>{"ColorDropOutAggressiveness"}));
  EXPECT_EQ(SubControlNamesWithLabel(doc, "ColorBalanceMode", "", ""), (std::vector<std::string>{"Unlabelled"}));
  EXPECT_TRUE(SubControlNamesWithLabel(doc, "ColorBalanceMode", "Green", "").empty());
}

// Images come from SubControls[mode].CroppingMode.CroppingImage, and an empty list or an unknown
// mode gives none. An image has sub-controls only when its own entry holds a non-empty
// CroppingImage object. So EmptyEntry, Automatic (keyed by CroppingMode) and the absent
// EntireDocument are all false.
TEST(CroppingLookups, ImageListsAndWhichImageBringsOffsetAndSize) {
  const Json doc = Doc(R"({
    "SubControls": {
      "Automatic": {"CroppingMode": {"CroppingImage": ["EntireDocument", "Automatic"]}},
      "Manual": {"CroppingMode": {"CroppingImage": []}},
      "PartialDocument": {"CroppingImage": {"ImageOffsetX": {"Label": "X", "Min": 0, "Max": 10}}},
      "EmptyEntry": {"CroppingImage": {}}
    }
  })");
  EXPECT_EQ(CroppingImagesForMode(doc, "Automatic"), (std::vector<std::string>{"EntireDocument", "Automatic"}));
  EXPECT_TRUE(CroppingImagesForMode(doc, "Manual").empty());
  EXPECT_TRUE(CroppingImagesForMode(doc, "Unknown").empty());

  const std::vector<std::pair<const char*, bool>> images = {
      {"PartialDocument", true}, {"EmptyEntry", false}, {"Automatic", false}, {"EntireDocument", false}};
  for (const auto& [image, wanted] : images) EXPECT_EQ(CroppingImageHasSubControls(doc, image), wanted) << image;
}

TEST(CapabilityLookups, ListsDefaultsRangesAndLabelsWithTheirFallbacks) {
  const Json doc = Doc(R"({
    "Configuration": {"DPI": [200, "300", 600], "ColorMode": ["Color", "Gray"], "Mixed": ["A", 2], "Range": {"Min": 1}},
    "Defaults": {"DPI": 300, "Nothing": null},
    "SubControls": {"#NoPrimaryControl#": {
      "MaxDocumentLength": {"MaxDocumentLength": {"Label": "Length", "Min": 1, "Max": 99999999999}},
      "Odd": {"Odd": {"Min": "5", "Max": 7.9}}}}
  })");
  // DPI choices drop text entries, so "300" is left out. ChoiceTexts keeps text and numbers alike
  // from a generic list. An object or an absent key gives no choices.
  EXPECT_EQ(DpiChoiceTexts(doc), (std::vector<std::string>{"200", "600"}));
  EXPECT_EQ(ChoiceTexts(AllowedValues(doc, "ColorMode")), (std::vector<std::string>{"Color", "Gray"}));
  EXPECT_EQ(ChoiceTexts(AllowedValues(doc, "Mixed")), (std::vector<std::string>{"A", "2"}));
  EXPECT_TRUE(ChoiceTexts(AllowedValues(doc, "Range")).empty());
  EXPECT_TRUE(ChoiceTexts(AllowedValues(doc, "ScanSide")).empty());

  // DefaultValue returns the stored default, or the fallback when the key is absent. A stored null
  // comes back unchanged rather than being replaced by the fallback.
  EXPECT_EQ(DefaultValue(doc, "DPI", ""), Json(300));
  EXPECT_EQ(DefaultValue(doc, "ScanSide", ""), Json(""));
  EXPECT_EQ(DefaultValue(doc, "HoleFill", 0), Json(0));
  EXPECT_TRUE(DefaultValue(doc, "Nothing", "").is_null()) << "a null default stays null";

  const std::vector<std::string> length = {"SubControls", "#NoPrimaryControl#", "MaxDocumentLength",
                                           "MaxDocumentLength"};
  EXPECT_EQ(LabelAt(doc, length, "?"), "Length");
  EXPECT_EQ(RangeAt(doc, length).min, 1);
  // 99999999999 does not fit in an int, so the bound reads as 2147483647.
  EXPECT_EQ(RangeAt(doc, length).max, 2147483647) << "a bound beyond int is clamped";
  const std::vector<std::string> odd = {"SubControls", "#NoPrimaryControl#", "Odd", "Odd"};
  EXPECT_EQ(RangeAt(doc, odd).min, 0) << "a text bound counts as missing";
  // A fractional bound is cut toward zero: 7.9 reads as 7.
  EXPECT_EQ(RangeAt(doc, odd).max, 7);
  EXPECT_EQ(LabelAt(doc, odd, "?"), "?");
  // A path that stops short of a node gives 0..0, and a missing label gives the fallback even in
  // an empty document.
  const std::vector<std::string> missing = {"SubControls", "Manual", "ColorAutoBrightnessMode", "ColorBrightness"};
  EXPECT_EQ(RangeAt(doc, missing).min, 0);
  EXPECT_EQ(RangeAt(doc, missing).max, 0);
  EXPECT_EQ(LabelAt(Json::object(), missing, "?"), "?");
}

TEST(CapabilityLookups, TruthAndTextOfValues) {
  const std::vector<std::tuple<Json, bool, std::string>> cases = {
      {Json(""), false, ""},          {Json("0"), true, "0"},        {Json(0), false, "0"},
      {Json(1), true, "1"},           {Json(300), true, "300"},      {Json(nullptr), false, ""},
      {Json(false), false, "False"},  {Json::array(), false, "[]"},  {Json::object(), false, "{}"},
      {Json(0.5), true, "0.5"},       {Json("Color"), true, "Color"}};
  for (const auto& [value, truthy, text] : cases) {
    EXPECT_EQ(IsTruthy(value), truthy) << value.dump();
    EXPECT_EQ(ValueText(value), text) << value.dump();
  }
}

}  // namespace
}  // namespace client_common
