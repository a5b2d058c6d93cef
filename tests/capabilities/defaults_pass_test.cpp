// The defaults pass over the shared table, and what a control can hold.
#include <gtest/gtest.h>

#include "scanner_api/capabilities_defaults_pass.h"
#include "tests/capabilities/defaults_pass_table.h"

namespace {

using scanner_api::ControlDefinition;
using scanner_api::ControlKind;
using scanner_api::Json;

// Each row runs DeriveControls and RunDefaultsPass with its saved map, and its empty stoppedAt
// matches value_or(""). In the first row, 5 for a text list is held as "5" and "-1" for an integer
// list as -1. Narrow's and Big's defaults fit no control and are named in notApplied.
TEST(DefaultsPass, TheTableGivesItsConfigurationAndNotes) {
  for (const auto& c : defaults_pass_table::Cases()) {
    SCOPED_TRACE(c.what);
    const Json capabilities = Json::parse(c.capabilities);
    const auto pass = scanner_api::RunDefaultsPass(capabilities, scanner_api::DeriveControls(capabilities),
                                                   Json::parse(c.saved));
    // Compared as text: equal JSON numbers of either signedness would compare equal after wrapping.
    EXPECT_EQ(pass.settings.dump(), Json::parse(c.settings).dump());
    EXPECT_EQ(pass.notApplied, c.notApplied);
    EXPECT_EQ(pass.stoppedAt.value_or(""), c.stoppedAt);
  }
}

TEST(DefaultsPass, ADocumentWithoutDefaultsGivesAnEmptyConfiguration) {
  // None of these has an object Defaults: Configuration only, Defaults a list, a list, and null.
  // The saved DPI must then be dropped, and nothing may be reported.
  for (const char* text : {R"({"Configuration": {"DPI": [100]}})", R"({"Defaults": [1]})", "[]", "null"}) {
    const Json capabilities = Json::parse(text);
    const auto pass = scanner_api::RunDefaultsPass(capabilities, scanner_api::DeriveControls(capabilities),
                                                   Json::parse(R"({"DPI": 100})"));
    EXPECT_EQ(pass.settings, Json::object()) << text;
    EXPECT_TRUE(pass.notApplied.empty()) << text;
    EXPECT_FALSE(pass.stoppedAt) << text;
  }
}

// The box's Max is the largest 64-bit integer, so the cases test one past it and the unsigned
// maximum.
TEST(DefaultsPass, WhatEachKindOfControlHolds) {
  ControlDefinition box;
  box.kind = ControlKind::NumberBox;
  box.min = -5;
  box.max = 9223372036854775807;
  ControlDefinition integers;
  integers.kind = ControlKind::IntegerDropDown;
  integers.items = {"-1", "300"};
  ControlDefinition texts;
  texts.kind = ControlKind::TextDropDown;
  texts.items = {"Gray", "300", "true"};
  // A box takes an in-range integer, or a decimal text of one, but refuses a leading "+", a text
  // beyond 64 bits, 4.0 and true. A text drop-down matches case exactly and turns 300 and true
  // into texts.
  const struct {
    const ControlDefinition& control;
    const char* value;  // JSON text
    const char* held;   // JSON text; "" when the control cannot hold the value
  } cases[] = {
      {box, "-5", "-5"},
      {box, "-6", ""},
      {box, "9223372036854775807", "9223372036854775807"},
      {box, "9223372036854775808", ""},
      {box, "18446744073709551615", ""},
      {box, "\"42\"", "42"},
      {box, "\"+42\"", ""},
      {box, "\"99999999999999999999\"", ""},
      {box, "4.0", ""},
      {box, "true", ""},
      {integers, "-1", "-1"},
      {integers, "18446744073709551615", ""},
      {integers, "\"300\"", "300"},
      {integers, "300.0", ""},
      {texts, "\"Gray\"", "\"Gray\""},
      {texts, "\"gray\"", ""},
      {texts, "300", "\"300\""},
      {texts, "true", "\"true\""},
  };
  for (const auto& c : cases) {
    const auto held = scanner_api::ControlValueFor(c.control, Json::parse(c.value));
    // Both sides are compared as dumped text, so 300 and "300" differ. An empty expected text
    // means the control must hold nothing.
    EXPECT_EQ(held ? held->dump() : "", std::string(c.held).empty() ? "" : Json::parse(c.held).dump()) << c.value;
  }
}

}  // namespace
