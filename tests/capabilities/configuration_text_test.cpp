/*
 * Checks the two ways a configuration becomes text. CapformConfigurationText writes the object on
 * one line, keeping its spacing and member insertion order. ConfigurationBodyText wraps a bare
 * settings map in a "Configuration" member over three lines and removes every space.
 */
#include <gtest/gtest.h>

#include "scanner_api/capabilities.h"

using scanner_api::Json;

namespace {

TEST(ConfigurationText, CapformWritesTheWholeObjectOnOneLine) {
  const std::pair<const char*, std::string> cases[] = {
      {R"({"Configuration": {}})", R"({"Configuration": {}})"},
      {R"({"Configuration": {"DPI": 300, "ColorMode": "Color", "Note": "a b\u00e9", "AutoStart": 0}})",
       R"({"Configuration": {"DPI": 300, "ColorMode": "Color", "Note": "a b\u00e9", "AutoStart": 0}})"},
      // insertion order, not name order
      {R"({"Configuration": {"Z": 1, "A": 2}})", R"({"Configuration": {"Z": 1, "A": 2}})"},
  };
  // Each expected text equals its input, so the spacing after colons and commas must come out
  // exactly as given.
  for (const auto& [object, expected] : cases)
    EXPECT_EQ(scanner_api::CapformConfigurationText(Json::parse(object)), expected);
}

TEST(ConfigurationText, BodyTextKeepsLineFeedsAndDropsEveryBlank) {
  const std::pair<const char*, std::string> cases[] = {
      {"{}", "{\"Configuration\":\n{}\n}"},
      {R"({"DPI": 300, "ColorMode": "Color"})", "{\"Configuration\":\n{\"DPI\":300,\"ColorMode\":\"Color\"}\n}"},
      {R"({"Spaced Name": "two  words ", "List": [1, 2]})",
       "{\"Configuration\":\n{\"SpacedName\":\"twowords\",\"List\":[1,2]}\n}"},
      // a line feed or tab inside a value is escaped by the writer; only U+0020 goes
      {R"({"T": "a\nb\tc"})", "{\"Configuration\":\n{\"T\":\"a\\nb\\tc\"}\n}"},
      {R"({"U": "caf\u00e9 \u00a0"})", "{\"Configuration\":\n{\"U\":\"caf\\u00e9\\u00a0\"}\n}"},
  };
  for (const auto& [map, expected] : cases) EXPECT_EQ(scanner_api::ConfigurationBodyText(Json::parse(map)), expected);
}

}  // namespace
