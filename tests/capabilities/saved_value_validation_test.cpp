/*
 * Tests whether a saved setting value is accepted by a capabilities document, and which initial
 * value wins between a default and a saved value. Every parameterized case runs against the shared
 * kDocument through both the free functions and a freshly built SavedValueValidator, and both must
 * give the expected result. The cases cover Configuration lists and objects, SubControls reached
 * through a selecting value or "#NoPrimaryControl#", and IsTrueValued, which decides whether a
 * saved value counts at all.
 */
#include <tuple>

#include <gtest/gtest.h>

#include "scanner_api/capabilities.h"
#include "scanner_api/capabilities_json_values.h"

using scanner_api::Json;
using scanner_api::SavedValueValidator;

namespace {

// The cases show several rules. A Configuration object accepts its keys, such as "Min", not
// numbers. A bare text accepts nothing. SubControls ranges accept integers from Min to Max
// inclusive. A name such as "Level" is gathered wherever it is a key, even inside lists.
const Json kDocument = Json::parse(R"({
  "Configuration": {
    "DPI": [100, 200, 300],
    "SkipBlankPages": [0, 1],
    "ColorMode": ["Color", "Gray"],
    "CroppingMode": ["Automatic", "Fixed"],
    "CroppingImage": ["EntireDocument", "PartialDocument"],
    "MaxDocumentLength": ["#NoPrimaryControl#"],
    "SkipBlankPagesContent": ["#NoPrimaryControl#"],
    "Range": {"Label": "R", "Min": 1, "Max": 5},
    "Incomplete": {"Min": 1},
    "Bare": "text",
    "Mode": ["Manual"]
  },
  "SubControls": {
    "Fixed": {"CroppingMode": {"CroppingImage": ["Special", "PartialDocument"]}},
    "#NoPrimaryControl#": {
      "MaxDocumentLength": {"MaxDocumentLength": {"Label": "Length", "Min": 10, "Max": 100}},
      "SkipBlankPagesContent": {"SkipBlankPagesContent": {"Label": "Content", "Min": 0, "Max": 50}}},
    "Manual": {"Mode": {
      "Level": {"Label": "Level", "Min": -5, "Max": 5},
      "Deeper": [{"Level": [["Extra"], {"Level": ["Nested"]}]}],
      "Fraction": {"Label": "F", "Min": 0.5, "Max": 2.5},
      "TextBound": {"Label": "T", "Min": "0", "Max": 9}}}
  }
})");

// One acceptance check: the setting name, the saved value as JSON, and whether it must be
// accepted.
struct AcceptCase {
  const char* name;
  Json saved;
  bool accepted;
};
// gtest prints a failing parameter through this overload, so a failure shows the name and the
// value instead of raw bytes.
void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.name << " " << c.saved; }


class SavedValueAcceptance : public testing::TestWithParam<AcceptCase> {};

TEST_P(SavedValueAcceptance, ByValueAndType) {
  const auto& c = GetParam();
  // The free function and a validator built just for this call are checked separately; a
  // disagreement fails only one of the two lines.
  EXPECT_EQ(scanner_api::SavedValueIsAccepted(kDocument, c.name, c.saved), c.accepted) << c.name << " " << c.saved;
  EXPECT_EQ(SavedValueValidator(kDocument).IsAccepted(c.name, c.saved), c.accepted) << c.name << " " << c.saved;
}

// Matching is type-strict: DPI accepts 200, but not "200" or 200.0. SkipBlankPages accepts 1 but
// not true. Range accepts its key "Min" but not 3, even though 3 lies within 1..5.
INSTANTIATE_TEST_SUITE_P(
    InConfiguration, SavedValueAcceptance,
    testing::Values(AcceptCase{"DPI", 200, true}, AcceptCase{"DPI", "200", false}, AcceptCase{"DPI", 250, false},
                    AcceptCase{"DPI", 200.0, false}, AcceptCase{"SkipBlankPages", 1, true},
                    AcceptCase{"SkipBlankPages", true, false}, AcceptCase{"ColorMode", "Gray", true},
                    AcceptCase{"ColorMode", "gray", false}, AcceptCase{"Range", "Min", true},
                    AcceptCase{"Range", 3, false}, AcceptCase{"Incomplete", "Min", true},
                    AcceptCase{"Bare", "text", false}, AcceptCase{"Bare", "t", false},
                    AcceptCase{"Unknown", 5, false}, AcceptCase{"Unknown", "x", false}));

// Fraction's bounds 0.5..2.5 admit the integers 1 and 2 but not 0 or 3. TextBound, whose Min is
// text, accepts nothing. "Extra" is accepted only as the whole array ["Extra"], as it appears in
// the list. CroppingImage gains "Special" from the "Fixed" entry.
INSTANTIATE_TEST_SUITE_P(
    InSubControls, SavedValueAcceptance,
    testing::Values(AcceptCase{"CroppingImage", "Special", true}, AcceptCase{"CroppingImage", "Other", false},
                    AcceptCase{"MaxDocumentLength", 10, true}, AcceptCase{"MaxDocumentLength", 100, true},
                    AcceptCase{"MaxDocumentLength", 50, true}, AcceptCase{"MaxDocumentLength", 9, false},
                    AcceptCase{"MaxDocumentLength", 101, false}, AcceptCase{"MaxDocumentLength", "50", false},
                    AcceptCase{"MaxDocumentLength", 50.0, false}, AcceptCase{"MaxDocumentLength", true, false},
                    AcceptCase{"Level", -5, true}, AcceptCase{"Level", -6, false},
                    AcceptCase{"Level", "Extra", false}, AcceptCase{"Level", "Nested", true},
                    AcceptCase{"Level", Json::array({"Extra"}), true}, AcceptCase{"Level", "Level", false},
                    AcceptCase{"Fraction", 1, true}, AcceptCase{"Fraction", 2, true},
                    AcceptCase{"Fraction", 0, false}, AcceptCase{"Fraction", 3, false},
                    AcceptCase{"TextBound", 5, false}));

// One initial-value case: a label for failure output, the setting name, its default, the saved
// value, and the value expected to be chosen.
struct ChoiceCase {
  const char* what;
  const char* name;
  Json defaultValue;
  Json saved;
  Json chosen;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.what; }


class InitialValueChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(InitialValueChoice, SavedValueReplacesTheDefaultOnlyWhenItCounts) {
  const auto& c = GetParam();
  const Json chosen = scanner_api::ChooseInitialValue(kDocument, c.name, c.defaultValue, c.saved);
  EXPECT_TRUE(scanner_api::SameValue(chosen, c.chosen)) << c.what << ": " << chosen;
  EXPECT_TRUE(scanner_api::SameValue(SavedValueValidator(kDocument).ChooseInitialValue(c.name, c.defaultValue, c.saved),
                                     c.chosen))
      << c.what;
}

// A saved value replaces the default only when it counts as set and is accepted. For example, DPI
// saved as 600 is not in [100,200,300], so the default 300 stays. A saved 0, null, false or ""
// also falls back to the default.
INSTANTIATE_TEST_SUITE_P(
    Cases, InitialValueChoice,
    testing::Values(ChoiceCase{"an accepted saved value", "DPI", 300, 200, 200},
                    ChoiceCase{"a saved text for an integer setting", "DPI", 300, "200", 300},
                    ChoiceCase{"a saved value no longer offered", "DPI", 300, 600, 300},
                    ChoiceCase{"a saved 0 is no saved value", "SkipBlankPagesContent", 10, 0, 10},
                    ChoiceCase{"null", "SkipBlankPagesContent", 10, nullptr, 10},
                    ChoiceCase{"false", "SkipBlankPages", 1, false, 1},
                    ChoiceCase{"an empty text", "ColorMode", "Color", "", "Color"},
                    ChoiceCase{"the default itself", "ColorMode", "Color", "Color", "Color"},
                    ChoiceCase{"a value only in a cropping mode's choices", "CroppingImage", "EntireDocument", "Special",
                               "Special"},
                    ChoiceCase{"an integer outside every range and list", "MaxDocumentLength", 50, 500, 50},
                    ChoiceCase{"a setting the document does not know", "Gone", 1, 2, 1}));

// InitialValue looks each name up in the saved map given at construction. MaxDocumentLength 500
// lies outside 10..100, so the default 50 stands. The empty ColorMode does not count as set.
TEST(InitialValueFromSavedSettings, LooksUpEachNameInTheSavedMap) {
  const Json saved = Json::parse(R"({"DPI": 200, "ColorMode": "", "MaxDocumentLength": 500, "CroppingImage": "Special"})");
  const SavedValueValidator validator(kDocument, saved);
  const std::tuple<const char*, Json, Json> cases[] = {
      {"DPI", 300, 200},
      {"ColorMode", "Color", "Color"},
      {"MaxDocumentLength", 50, 50},
      {"CroppingImage", "EntireDocument", "Special"},
      {"SkipBlankPages", 1, 1},  // nothing saved
  };
  for (const auto& [name, defaultValue, chosen] : cases)
    EXPECT_TRUE(scanner_api::SameValue(validator.InitialValue(name, defaultValue), chosen)) << name;
  // Without a saved map every default stands.
  EXPECT_TRUE(scanner_api::SameValue(SavedValueValidator(kDocument).InitialValue("DPI", 300), Json(300)));
}

// Zero of every numeric kind and every empty string, array or object count as unset. Anything else
// counts as set, including " ", "0" and [0].
TEST(TrueValued, OnlyValuesThatCountAsSet) {
  const std::pair<Json, bool> cases[] = {
      {nullptr, false},        {false, false},          {0, false},          {0u, false},
      {0.0, false},            {"", false},             {Json::array(), false}, {Json::object(), false},
      {true, true},            {1, true},               {-1, true},          {0.5, true},
      {" ", true},             {"0", true},             {Json::array({0}), true}, {Json::parse(R"({"a": 0})"), true},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(scanner_api::IsTrueValued(value), expected) << value;
}

}  // namespace
