/*
 * Tests GetFromDictionary, which follows a list of keys through nested JSON objects and returns
 * what stands at the end. On a miss it prints a warning naming the whole dotted path and returns
 * the given default. Each case captures stdout around the call and checks both the result, by
 * value and type through SameValue, and the printed text.
 */
#include <gtest/gtest.h>

#include "scanner_api/capabilities.h"
#include "scanner_api/capabilities_json_values.h"

using scanner_api::GetFromDictionary;
using scanner_api::Json;

namespace {

// Holds a null and a false, so a falsy value that is found can be told apart from a default
// returned on a miss.
const Json kDocument = Json::parse(R"({
  "Configuration": {"DPI": [100, 200], "ColorMode": ["Color", "Gray"]},
  "Defaults": {"DPI": 200, "ColorMode": "Color", "Nothing": null, "Flag": false},
  "SubControls": {"Manual": {"ColorAutoBrightnessMode": {"ColorBrightness": {"Label": "Brightness", "Min": -50, "Max": 50}}}}
})");

struct LookupCase {
  const char* what;
  Json object;
  Json defaultValue;
  std::vector<std::string> keys;
  Json expected;
  std::string expectedOutput;
};
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.what; }


class KeyPathLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(KeyPathLookup, ReturnsWhatStandsThereOrWarnsAndReturnsTheDefault) {
  const auto& c = GetParam();
  // The warning is the only output, so an empty capture proves the value was found. In "false
  // stands there" that separates false from the default 0.
  testing::internal::CaptureStdout();
  const Json result = GetFromDictionary(c.object, c.defaultValue, c.keys);
  const std::string output = testing::internal::GetCapturedStdout();
  // By value and type: a null found must not come back as the default, nor the reverse.
  EXPECT_TRUE(scanner_api::SameValue(result, c.expected)) << c.what << ": " << result;
  EXPECT_EQ(output, c.expectedOutput) << c.what;
}

// The same record that stands at SubControls.Manual.ColorAutoBrightnessMode.ColorBrightness in
// kDocument.
const Json kRange = Json::parse(R"({"Label": "Brightness", "Min": -50, "Max": 50})");

// A step into a list, number or null counts as a miss, and "0" does not index a list. The warning
// names every key given, even when the first one already fails. With no keys the object itself
// comes back. A top level that is not an object warns on its first key.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyPathLookup,
    testing::Values(
        LookupCase{"a list", kDocument, Json::array(), {"Configuration", "DPI"}, Json::parse("[100, 200]"), ""},
        LookupCase{"an object four levels down", kDocument, Json::object(),
                   {"SubControls", "Manual", "ColorAutoBrightnessMode", "ColorBrightness"}, kRange, ""},
        LookupCase{"an integer", kDocument, 0, {"Defaults", "DPI"}, 200, ""},
        LookupCase{"a text", kDocument, "", {"Defaults", "ColorMode"}, "Color", ""},
        LookupCase{"null stands there, so null comes back", kDocument, "?", {"Defaults", "Nothing"}, nullptr, ""},
        LookupCase{"false stands there", kDocument, 0, {"Defaults", "Flag"}, false, ""},
        LookupCase{"no keys: the object itself", Json::parse(R"({"a": 1})"), 0, {}, Json::parse(R"({"a": 1})"), ""},
        LookupCase{"the first key is missing: all five keys are named",
                   Json::parse(R"({"Configuration": {}})"), "?",
                   {"SubControls", "#NoPrimaryControl#", "MaxDocumentLength", "MaxDocumentLength", "Label"}, "?",
                   "Warning... 'SubControls.#NoPrimaryControl#.MaxDocumentLength.MaxDocumentLength.Label' key does not exist\n"},
        LookupCase{"the last key is missing", kDocument, 0, {"Defaults", "Missing"}, 0,
                   "Warning... 'Defaults.Missing' key does not exist\n"},
        LookupCase{"a step into a list", kDocument, Json::array(), {"Configuration", "DPI", "0"}, Json::array(),
                   "Warning... 'Configuration.DPI.0' key does not exist\n"},
        LookupCase{"a step into a number", kDocument, "", {"Defaults", "DPI", "x"}, "",
                   "Warning... 'Defaults.DPI.x' key does not exist\n"},
        LookupCase{"a step into null", kDocument, 0, {"Defaults", "Nothing", "x"}, 0,
                   "Warning... 'Defaults.Nothing.x' key does not exist\n"},
        LookupCase{"the object is not an object", Json::array({1}), Json::object(), {"a"}, Json::object(),
                   "Warning... 'a' key does not exist\n"}));

}  // namespace
