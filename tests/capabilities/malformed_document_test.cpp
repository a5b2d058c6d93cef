// Documents no scanner should send: nesting far deeper than any call stack, and huge lists.
#include <gtest/gtest.h>

#include "scanner_api/capabilities.h"
#include "tests/capabilities/describe_control.h"

using scanner_api::Json;

namespace {

constexpr int kDepth = 100000;

std::string Nested(const std::string& open, const std::string& inner, const std::string& close) {
  std::string text;
  text.reserve((open.size() + close.size()) * kDepth + inner.size());
  for (int i = 0; i < kDepth; ++i) text += open;
  text += inner;
  for (int i = 0; i < kDepth; ++i) text += close;
  return text;
}

TEST(MalformedDocument, DeepNestingNeverOverflows) {
  // A deep list as a definition, and a value for "A" found only at the bottom of a deep object.
  const std::string deepList = Nested("[", "\"v\"", "]");
  const std::string deepObject = Nested(R"({"A": [)", R"({"A": [7]})", "]}");
  // Assembled by moves: an ordered object that grows copies its earlier members recursively.
  Json document = Json::object();
  document["Configuration"] = nullptr;
  document["SubControls"] = nullptr;
  document["Configuration"] = Json::parse(R"({"A": [)" + deepList + R"(, "v"]})");
  document["SubControls"] = Json::parse(R"({"v": {"A": {"A": )" + deepObject + "}}}");

  const auto controls = scanner_api::DeriveControls(document);
  ASSERT_EQ(controls.size(), 1u);
  // The no-primary entry holds the deep object; as a definition it has no items.
  EXPECT_EQ(caps_test::Describe(controls[0]), "A text []");

  const auto list = scanner_api::ConvertListToStrList(document["Configuration"]["A"]);
  EXPECT_EQ(list.items, (std::vector<std::string>{"[...]", "v"}));

  scanner_api::SavedValueValidator validator(document);
  EXPECT_TRUE(validator.IsAccepted("A", 7));
  EXPECT_FALSE(validator.IsAccepted("A", 8));

  testing::internal::CaptureStdout();
  const Json found = scanner_api::GetFromDictionary(document, Json::array(), {"SubControls", "v", "A", "A"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(found.is_object());
  EXPECT_TRUE(found.contains("A"));
  // The deep list is itself one of A's allowed values; comparing walks it without recursion.
  EXPECT_TRUE(scanner_api::SavedValueIsAccepted(document, "A", Json::parse(deepList)));
  EXPECT_FALSE(scanner_api::SavedValueIsAccepted(document, "A", Json::parse(Nested("[", "\"w\"", "]"))));
}

TEST(MalformedDocument, HugeListsWithRepeatedValues) {
  // Every element of a long list finds the same large entry: it is walked once, not per element.
  Json subs = Json::object();
  for (int i = 0; i < 1000; ++i) subs["S" + std::to_string(i)] = Json::array({"w"});
  Json document;
  document["Configuration"]["A"] = Json(std::vector<std::string>(200000, "v"));
  document["SubControls"]["v"]["A"] = subs;
  document["SubControls"]["w"]["S0"]["T"] = {{"Label", "t"}, {"Min", 0}, {"Max", 1}};
  const auto controls = scanner_api::DeriveControls(document);
  ASSERT_EQ(controls.size(), 1002u);
  EXPECT_EQ(controls[0].name, "A");
  EXPECT_EQ(controls[0].items.size(), 200000u);
  EXPECT_EQ(controls[1].name, "S0");
  EXPECT_EQ(caps_test::Describe(controls[2]), "T box 0..1");
  EXPECT_EQ(controls[3].name, "S1");
  EXPECT_EQ(controls.back().name, "S999");
}

TEST(MalformedDocument, WrongTypesAtEveryLevelNeverThrow) {
  const char* documents[] = {
      "null", "5", R"("text")", "[]", R"({"Configuration": null, "SubControls": null, "Defaults": null})",
      R"({"Configuration": 5, "SubControls": "x"})",
      R"({"Configuration": {"A": {"Label": null, "Min": null, "Max": null}}, "SubControls": {"Min": {"A": {"A": null}}}})",
      R"({"Configuration": {"A": [null, [], {}]}, "SubControls": {"": {"A": {"": []}}}})",
      R"({"Configuration": {"A": {"Label": "x", "Min": 18446744073709551615, "Max": 1e300}}})",
      R"({"Configuration": {"A": ["x"]}, "SubControls": {"x": {"A": {"B": {"Label": "b", "Min": -1e300, "Max": -9223372036854775808}}}}})",
  };
  for (const char* text : documents) {
    const Json document = Json::parse(text);
    EXPECT_NO_THROW({
      const auto controls = scanner_api::DeriveControls(document);
      for (const auto& c : controls) {
        scanner_api::ControlAcceptsValue(c, Json(1));
        scanner_api::ControlAcceptsValue(c, Json("x"));
      }
      scanner_api::SavedValueValidator validator(document);
      validator.IsAccepted("A", 1);
      validator.IsAccepted("B", Json(-5));
      validator.ChooseInitialValue("A", Json("x"), Json(18446744073709551615ull));
      testing::internal::CaptureStdout();
      scanner_api::GetFromDictionary(document, Json(), {"Configuration", "A", "Label"});
      testing::internal::GetCapturedStdout();
    }) << text;
  }
}

TEST(MalformedDocument, ExtremeBoundsStayInRange) {
  const auto controls = scanner_api::DeriveControls(Json::parse(R"({"Configuration": {
      "Huge": {"Label": "x", "Min": 0, "Max": 18446744073709551615},
      "Wide": {"Label": "x", "Min": -1e300, "Max": 1e300}}})"));
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(caps_test::Describe(controls[0]), "Huge box 0..9223372036854775807");
  EXPECT_EQ(caps_test::Describe(controls[1]), "Wide box -9223372036854775808..9223372036854775807");
  const Json document = Json::parse(R"({"SubControls": {"x": {"Huge": {"Huge":
      {"Label": "x", "Min": 0, "Max": 18446744073709551615}}}}})");
  const scanner_api::SavedValueValidator validator(document);
  EXPECT_TRUE(validator.IsAccepted("Huge", Json(18446744073709551615ull)));
  EXPECT_FALSE(validator.IsAccepted("Huge", Json(-1)));
}

// Integers no control can send (beyond 64 bits) are left out of an integer drop-down; the
// rest, at the limits included, are offered in decimal. A list that holds a fraction is a
// text list and shows every member as written.
TEST(MalformedDocument, ListIntegersBeyondSixtyFourBitsAreLeftOut) {
  const auto controls = scanner_api::DeriveControls(Json::parse(R"({"Configuration": {
      "DPI": [200, 2147483647, 2147483648, 9223372036854775807, 9223372036854775808, 18446744073709551615,
              -9223372036854775808],
      "Only": [9223372036854775808],
      "Mixed": [300, 1e300]}})"));
  ASSERT_EQ(controls.size(), 3u);
  EXPECT_EQ(caps_test::Describe(controls[0]),
            "DPI int [200,2147483647,2147483648,9223372036854775807,-9223372036854775808]");
  EXPECT_EQ(caps_test::Describe(controls[1]), "Only int []");
  EXPECT_EQ(caps_test::Describe(controls[2]), "Mixed text [300,1e+300]");
}

}  // namespace
