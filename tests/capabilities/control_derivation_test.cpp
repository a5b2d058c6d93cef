/*
 * Table-driven tests of DeriveControls. Each case is a capabilities document, with "R" standing
 * for a -5..5 range record, and the expected controls as one Describe line each, in the order the
 * derivation yields them. The suites cover worked examples, how the shape of a value picks a
 * control kind, how the walk through SubControls orders and deduplicates controls, and malformed
 * documents. A last test checks DropDownItemIndex and ControlAcceptsValue, which match a value by
 * both its value and its JSON type.
 */
#include <gtest/gtest.h>

#include "scanner_api/capabilities.h"
#include "tests/capabilities/describe_control.h"

using scanner_api::ApiType;
using scanner_api::ControlKind;
using scanner_api::DeriveControls;
using scanner_api::Json;

namespace {

// Any expected line ending in "box -5..5" comes from this record.
constexpr const char* kRange = R"({"Label": "L", "Min": -5, "Max": 5})";

struct DerivationCase {
  const char* what;
  std::string document;
  std::vector<std::string> expected;
};
// Lets gtest name a failing parameter by its description instead of printing the struct's bytes.
void PrintTo(const DerivationCase& c, std::ostream* os) { *os << c.what; }


// Substitutes every "R" placeholder with a range record of -5..5, to keep the documents short.
std::string WithRanges(std::string text) {
  // The search restarts at the front after each replacement, so the loop ends only because kRange
  // itself never contains a quoted R.
  for (size_t at; (at = text.find("\"R\"")) != std::string::npos;) text.replace(at, 3, kRange);
  return text;
}

class Derivation : public testing::TestWithParam<DerivationCase> {};

// Placeholders are expanded before parsing, so "R" can only stand where a JSON string may stand.
TEST_P(Derivation, YieldsControlsInWalkOrder) {
  const auto& c = GetParam();
  const Json document = Json::parse(WithRanges(c.document));
  EXPECT_EQ(caps_test::DescribeAll(DeriveControls(document)), c.expected) << c.what;
}

// Sub-controls are found at SubControls, then a value of the primary, then the primary's name.
// Their controls follow right after the primary's own. In the cropping case Automatic has no
// entry, so CroppingImage takes Fixed's two choices in place of its own three from Configuration.
// PartialDocument then brings the four offsets.
INSTANTIATE_TEST_SUITE_P(
    Examples, Derivation,
    testing::Values(
        DerivationCase{"a manual brightness value brings two number boxes after its primary",
                       R"({"Configuration": {"ColorAutoBrightnessMode": ["None", "Manual"]},
                           "SubControls": {"Manual": {"ColorAutoBrightnessMode": {
                             "ColorBrightness": {"Label": "Brightness", "Min": -50, "Max": 50},
                             "ColorContrast": {"Label": "Contrast", "Min": -40, "Max": 40}}}}})",
                       {"ColorAutoBrightnessMode text [None,Manual]", "ColorBrightness box -50..50",
                        "ColorContrast box -40..40"}},
        DerivationCase{"the no-primary marker list becomes one number box",
                       R"({"Configuration": {"MaxDocumentLength": ["#NoPrimaryControl#"]},
                           "SubControls": {"#NoPrimaryControl#": {"MaxDocumentLength": {
                             "MaxDocumentLength": {"Label": "Length", "Min": 50, "Max": 863}}}}})",
                       {"MaxDocumentLength box 50..863"}},
        DerivationCase{"the no-primary case is known by the repeated name, not by the marker text",
                       R"({"Configuration": {"Length": ["Whatever"]},
                           "SubControls": {"Whatever": {"Length": {"Length": "R", "Other": "R"}}}})",
                       {"Length box -5..5"}},
        DerivationCase{"cropping image takes the choices of the first mode that has any, then its offsets",
                       R"({"Configuration": {
                             "CroppingMode": ["Automatic", "Fixed", "Relative"],
                             "CroppingImage": ["EntireDocument", "PartialDocument", "EntireImage"]},
                           "SubControls": {
                             "Fixed": {"CroppingMode": {"CroppingImage": ["PartialDocument", "EntireImage"]}},
                             "Relative": {"CroppingMode": {"CroppingImage": ["PartialDocument"]}},
                             "PartialDocument": {"CroppingImage": {
                               "ImageOffsetX": "R", "ImageOffsetY": "R", "ImageWidth": "R", "ImageHeight": "R"}}}})",
                       {"CroppingMode text [Automatic,Fixed,Relative]", "CroppingImage text [PartialDocument,EntireImage]",
                        "ImageOffsetX box -5..5", "ImageOffsetY box -5..5", "ImageWidth box -5..5",
                        "ImageHeight box -5..5"}}));

// A list of integers only gives an int drop-down, even when empty. Any other member, a boolean
// included, makes it a text drop-down. A record with Label, Min and Max gives a box over the whole
// numbers inside its bounds, so 0.5..9.5 becomes 1..9. A range holding no whole number, a text
// bound, a missing member or a bare value each give a text control with no items.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Derivation,
    testing::Values(
        DerivationCase{"integers", R"({"Configuration": {"DPI": [100, 200, 300]}})", {"DPI int [100,200,300]"}},
        DerivationCase{"integers and texts mixed", R"({"Configuration": {"M": [1, "a", 2]}})", {"M text [1,a,2]"}},
        DerivationCase{"an empty list", R"({"Configuration": {"E": []}})", {"E int []"}},
        DerivationCase{"a boolean is not an integer", R"({"Configuration": {"B": [0, true]}})", {"B text [0,true]"}},
        DerivationCase{"a range record", R"({"Configuration": {"Rec": {"Label": "x", "Min": 1, "Max": 9}}})",
                       {"Rec box 1..9"}},
        DerivationCase{"a record lacking Label is no range",
                       R"({"Configuration": {"A": {"Min": 1, "Max": 9}}})", {"A text []"}},
        DerivationCase{"a record lacking Min is no range",
                       R"({"Configuration": {"A": {"Label": "x", "Max": 9}}})", {"A text []"}},
        DerivationCase{"a record lacking Max is no range",
                       R"({"Configuration": {"A": {"Label": "x", "Min": 1}}})", {"A text []"}},
        DerivationCase{"fractional bounds round to the whole numbers inside",
                       R"({"Configuration": {"A": {"Label": "x", "Min": 0.5, "Max": 9.5}}})", {"A box 1..9"}},
        DerivationCase{"a range with no whole number in it",
                       R"({"Configuration": {"A": {"Label": "x", "Min": 9, "Max": 1},
                                             "B": {"Label": "x", "Min": 0.2, "Max": 0.8},
                                             "C": {"Label": "x", "Min": "1", "Max": 9}}})",
                       {"A text []", "B text []", "C text []"}},
        DerivationCase{"bare values", R"({"Configuration": {"T": "text", "N": 5, "Z": null}})",
                       {"T text []", "N text []", "Z text []"}},
        DerivationCase{"a marker list without its entry",
                       R"({"Configuration": {"Lonely": ["#NoPrimaryControl#"]}})",
                       {"Lonely text [#NoPrimaryControl#]"}}));

// A control named "state" in any letter case is never listed, yet its sub-controls still are:
// STATE's "Brought" stands where STATE would. Each control keeps its first definition, but later
// values are still walked, so "Late" follows "Early". Integer lists are not walked at all. Only
// list sub-controls are followed further: D, three steps below A, is not reached. A marker list
// met inside the walk stays a text control.
INSTANTIATE_TEST_SUITE_P(
    Walk, Derivation,
    testing::Values(
        DerivationCase{"state never gets a control, in any case, wherever it stands",
                       R"({"Configuration": {"state": ["a"], "STATE": ["On"], "Mode": ["On"], "StAtE": "R"},
                           "SubControls": {"On": {"Mode": {"State": "R", "Level": "R"},
                                                  "STATE": {"Brought": "R"}}}})",
                       {"Brought box -5..5", "Mode text [On]", "Level box -5..5"}},
        DerivationCase{"the first definition of a sub-control reachable from two values wins",
                       R"({"Configuration": {"Mode": ["A", "B"]},
                           "SubControls": {"A": {"Mode": {"Sub": {"Label": "x", "Min": 1, "Max": 2}}},
                                           "B": {"Mode": {"Sub": {"Label": "x", "Min": 7, "Max": 8},
                                                          "Only": "R"}}}})",
                       {"Mode text [A,B]", "Sub box 1..2", "Only box -5..5"}},
        DerivationCase{"a primary that is already another's sub-control keeps the first definition",
                       R"({"Configuration": {"Mode": ["A"], "Sub": [1, 2, 3]},
                           "SubControls": {"A": {"Mode": {"Sub": "R"}}}})",
                       {"Mode text [A]", "Sub box -5..5"}},
        DerivationCase{"a sub-control met before its own primary comes first",
                       R"({"Configuration": {"First": ["x"], "Mode": ["A"]},
                           "SubControls": {"x": {"First": {"Mode": ["B"]}},
                                           "A": {"Mode": {"Late": "R"}},
                                           "B": {"Mode": {"Early": "R"}}}})",
                       {"First text [x]", "Mode text [B]", "Early box -5..5", "Late box -5..5"}},
        DerivationCase{"an integer-valued setting never finds its sub-controls",
                       R"({"Configuration": {"SkipBlankPages": [0, 1]},
                           "SubControls": {"1": {"SkipBlankPages": {"Content": "R"}},
                                           "0": {"SkipBlankPages": {"SkipBlankPages": "R"}}}})",
                       {"SkipBlankPages int [0,1]"}},
        DerivationCase{"sub-controls of sub-controls follow directly, one level deep and no deeper",
                       R"({"Configuration": {"A": ["v"]},
                           "SubControls": {"v": {"A": {"B": ["w"], "E": "R"}},
                                           "w": {"B": {"C": ["z"]}},
                                           "z": {"C": {"D": "R"}}}})",
                       {"A text [v]", "B text [w]", "C text [z]", "E box -5..5"}},
        DerivationCase{"only list sub-controls are walked further",
                       R"({"Configuration": {"A": ["v"]},
                           "SubControls": {"v": {"A": {"B": {"Label": "x", "Min": 0, "Max": 1, "w": 1}}},
                                           "w": {"B": {"C": "R"}}}})",
                       {"A text [v]", "B box 0..1"}},
        DerivationCase{"a no-primary entry inside a sub-control's walk",
                       R"({"Configuration": {"A": ["v"]},
                           "SubControls": {"v": {"A": {"B": ["#NoPrimaryControl#"]}},
                                           "#NoPrimaryControl#": {"B": {"B": "R"}}}})",
                       {"A text [v]", "B text [#NoPrimaryControl#]"}},
        DerivationCase{"the member names of a record are its elements",
                       R"({"Configuration": {"Mode": {"Manual": 1}},
                           "SubControls": {"Manual": {"Mode": {"Sub": "R"}}}})",
                       {"Mode text []", "Sub box -5..5"}},
        DerivationCase{"third-level definitions that are neither lists nor ranges",
                       R"({"Configuration": {"Mode": ["On"]},
                           "SubControls": {"On": {"Mode": {"T": "text", "N": 5, "I": {"Min": 1}}}}})",
                       {"Mode text [On]", "T text []", "N text []", "I text []"}},
        DerivationCase{"an empty entry, or one that is not an object, brings nothing",
                       R"({"Configuration": {"A": ["x"], "B": ["x"], "C": ["x"]},
                           "SubControls": {"x": {"A": {}, "B": ["R"], "C": 4}}})",
                       {"A text [x]", "B text [x]", "C text [x]"}}));

// Anything but an object with an object Configuration gives no controls. A SubControls that is not
// an object, or levels of the wrong type, are passed over while the Configuration controls stay.
// List members that are not texts appear as JSON text, spacing included.
INSTANTIATE_TEST_SUITE_P(
    Malformed, Derivation,
    testing::Values(
        DerivationCase{"not an object", "[1, 2]", {}},
        DerivationCase{"a number", "5", {}},
        DerivationCase{"no Configuration", R"({"SubControls": {"x": {"A": {"B": "R"}}}})", {}},
        DerivationCase{"Configuration a list", R"({"Configuration": [["A", ["x"]]]})", {}},
        DerivationCase{"Configuration a text", R"({"Configuration": "DPI"})", {}},
        DerivationCase{"SubControls a list", R"({"Configuration": {"A": ["x"]}, "SubControls": [{"x": {"A": {"B": "R"}}}]})",
                       {"A text [x]"}},
        DerivationCase{"SubControls levels of the wrong type",
                       R"({"Configuration": {"A": ["x", "y", "z"]},
                           "SubControls": {"x": 5, "y": ["A"], "z": {"A": {"B": null}}}})",
                       {"A text [x,y,z]", "B text []"}},
        DerivationCase{"nested lists and objects as list members",
                       R"({"Configuration": {"A": [[1, 2], {"k": "v"}, null, 1.5, "x"]}})",
                       {R"(A text [[1, 2],{"k": "v"},null,1.5,x])"}}));

// The scan tab asks whether a default or saved value is one of a drop-down's items.
TEST(DerivedControlValues, MatchByValueAndType) {
  const auto controls = DeriveControls(Json::parse(R"({"Configuration": {
      "DPI": [100, 200], "Mode": ["a", "b"], "Mixed": [1, "1"],
      "Box": {"Label": "x", "Min": 1, "Max": 5}, "Odd": {"Min": 1}}})"));
  // Controls come in Configuration order, so each of the five names below picks its control by
  // position.
  ASSERT_EQ(controls.size(), 5u);
  const auto& dpi = controls[0];
  const auto& mode = controls[1];
  const auto& mixed = controls[2];
  const auto& box = controls[3];
  const auto& odd = controls[4];
  EXPECT_EQ(dpi.apiType, ApiType::Integer);
  EXPECT_EQ(mode.kind, ControlKind::TextDropDown);
  EXPECT_EQ(box.apiType, ApiType::Integer);

  struct Case {
    const scanner_api::ControlDefinition* control;
    Json value;
    int index;
    bool accepted;
  };
  // The index is the item's position in a drop-down, or -1. A box never has an index, but it
  // accepts integers from Min to Max inclusive. DPI refuses 200.0 and Mixed refuses 1, though they
  // are equal in value, because their JSON type differs. Odd, a record without Max, has no items,
  // so even its member name "Min" is refused.
  const Case cases[] = {
      {&dpi, 200, 1, true},       {&dpi, "200", -1, false},    {&dpi, 250, -1, false},
      {&dpi, 200.0, -1, false},   {&mode, "b", 1, true},       {&mode, "c", -1, false},
      {&mixed, "1", 1, true},     {&mixed, 1, -1, false},      {&box, 3, -1, true},
      {&box, 5, -1, true},        {&box, 6, -1, false},        {&box, "3", -1, false},
      {&box, true, -1, false},    {&odd, "Min", -1, false},    {&dpi, nullptr, -1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scanner_api::DropDownItemIndex(*c.control, c.value), c.index) << c.control->name << " " << c.value;
    EXPECT_EQ(scanner_api::ControlAcceptsValue(*c.control, c.value), c.accepted) << c.control->name << " " << c.value;
  }
}

}  // namespace
