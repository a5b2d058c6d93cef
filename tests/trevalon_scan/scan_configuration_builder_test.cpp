/*
 * Exercises ScanConfigurationBuilder, which is built from a capabilities document and fills a
 * settings map in two ways. ApplyDefaults walks the Defaults section against saved values and
 * returns what it left out and where it stopped. Set checks one user name and value against the
 * Configuration lists and SubControls ranges, and returns an empty string or a message. Every test
 * builds a fresh builder, so no settings carry over between cases, and the expectations compare
 * Settings().dump() text, so key order is checked as well.
 */
#include <gtest/gtest.h>

#include "tests/capabilities/defaults_pass_table.h"
#include "trevalon_scan/scan_configuration_builder.h"

namespace trevalon_scan {
namespace {

// A small document in every form a setting can take: text and integer lists, a range reached
// through a value, and the no-primary marker.
Json Capabilities() {
  // Parsed anew on each call, so a test can change its copy (as the stopping test does with
  // Defaults) without affecting the others.
  return Json::parse(R"({
    "Configuration": {
      "ColorMode": ["Color", "Gray", "BW"],
      "DPI": [100, 200, 300],
      "ColorAutoBrightnessMode": ["Automatic", "Manual"],
      "MaxDocumentLength": ["#NoPrimaryControl#"]
    },
    "SubControls": {
      "Manual": {"ColorAutoBrightnessMode": {
        "ColorBrightness": {"Label": "Brightness", "Min": -50, "Max": 50}}},
      "#NoPrimaryControl#": {"MaxDocumentLength": {
        "MaxDocumentLength": {"Label": "Length", "Min": 50, "Max": 863}}}
    },
    "Defaults": {"ColorMode": "Color", "DPI": 200, "ColorBrightness": 0, "MaxDocumentLength": 356}
  })");
}

TEST(ScanConfigurationBuilder, DefaultsInDocumentOrderThenSavedValuesTheDocumentAccepts) {
  ScanConfigurationBuilder builder(Capabilities());
  const auto pass = builder.ApplyDefaults(Json::object());
  EXPECT_TRUE(pass.notApplied.empty());
  EXPECT_FALSE(pass.stoppedAt);
  // ColorAutoBrightnessMode has no default and is absent, yet the default ColorBrightness is
  // stored although no default selects Manual.
  EXPECT_EQ(builder.Settings().dump(), R"({"ColorMode":"Color","DPI":200,"ColorBrightness":0,"MaxDocumentLength":356})");

  // A saved DPI still offered replaces the default; one no longer offered, and a saved text where
  // the scanner takes integers, yield to it. A saved 0 counts as no saved value.
  ScanConfigurationBuilder replay(Capabilities());
  // Traced: Gray is in the ColorMode list and stays; 600 is not among 100, 200, 300, so DPI keeps
  // 200; 20 lies within -50 to 50 and stays; the text "400" gives way to 356.
  replay.ApplyDefaults(Json::parse(R"({"ColorMode": "Gray", "DPI": 600, "ColorBrightness": 20,
                                       "MaxDocumentLength": "400"})"));
  EXPECT_EQ(replay.Settings().dump(), R"({"ColorMode":"Gray","DPI":200,"ColorBrightness":20,"MaxDocumentLength":356})");
}

TEST(ScanConfigurationBuilder, DefaultsStopAtANameWithoutControlAsCapformDoes) {
  Json document = Capabilities();
  // Gone has no control in Configuration or SubControls, so the pass stops there: Gray, before it,
  // is stored, and DPI 300, after it, never is.
  document["Defaults"] = Json::parse(R"({"ColorMode": "Gray", "Gone": 1, "DPI": 300})");
  ScanConfigurationBuilder builder(document);
  EXPECT_EQ(builder.ApplyDefaults(Json::object()).stoppedAt, "Gone");
  EXPECT_EQ(builder.Settings().dump(), R"({"ColorMode":"Gray"})");
}

TEST(ScanConfigurationBuilder, TheDefaultsPassTableGivesWhatCapformSends) {
  for (const auto& c : defaults_pass_table::Cases()) {
    SCOPED_TRACE(c.what);
    ScanConfigurationBuilder builder(Json::parse(c.capabilities));
    const auto pass = builder.ApplyDefaults(Json::parse(c.saved));
    // The expected text is parsed and dumped again, so spacing in the table does not matter while
    // key order still does.
    EXPECT_EQ(builder.Settings().dump(), Json::parse(c.settings).dump());
    EXPECT_EQ(pass.notApplied, c.notApplied);
    // An empty string in the table stands for a pass that ran to the end.
    EXPECT_EQ(pass.stoppedAt.value_or(""), c.stoppedAt);
  }
}

// One builder per case, so a refused value must leave the map empty. A leading plus is stored as a
// number. 1e1 and a value too long for an integer are refused with the range. An unknown name
// lists every setting, including those reached only through SubControls.
TEST(ScanConfigurationBuilder, UserValuesAreCheckedAgainstTheListOrRange) {
  const struct {
    std::string name, value;
    std::string problem;  // "" when accepted; else a part of the message
    std::string stored;   // the settings map afterwards, when accepted
  } cases[] = {
      {"DPI", "300", "", R"({"DPI":300})"},
      {"ColorMode", "Gray", "", R"({"ColorMode":"Gray"})"},
      {"ColorBrightness", "-50", "", R"({"ColorBrightness":-50})"},
      {"MaxDocumentLength", "+863", "", R"({"MaxDocumentLength":863})"},
      {"DPI", "250", "allowed: 100, 200, 300", ""},
      {"DPI", "300dpi", "does not offer DPI=300dpi", ""},
      {"ColorMode", "gray", "allowed: Color, Gray, BW", ""},
      {"ColorMode", "", "does not offer ColorMode=", ""},
      {"ColorBrightness", "51", "from -50 to 50", ""},
      {"ColorBrightness", "1e1", "from -50 to 50", ""},
      {"MaxDocumentLength", "99999999999999999999", "from 50 to 863", ""},
      {"Resolution", "300", "no setting \"Resolution\"; it offers: ColorMode, DPI, ColorAutoBrightnessMode, "
                            "ColorBrightness, MaxDocumentLength", ""},
      {"colormode", "Gray", "did you mean \"ColorMode\"?", ""},
  };
  for (const auto& c : cases) {
    ScanConfigurationBuilder builder(Capabilities());
    const std::string problem = builder.Set(c.name, c.value);
    if (c.problem.empty()) {
      EXPECT_EQ(problem, "") << c.name << "=" << c.value;
      EXPECT_EQ(builder.Settings().dump(), c.stored) << c.name << "=" << c.value;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << "=" << c.value << ": " << problem;
      EXPECT_TRUE(builder.Settings().empty()) << c.name << "=" << c.value;
    }
  }
}

TEST(ScanConfigurationBuilder, AUserValueOverridesADefaultInItsPlace) {
  ScanConfigurationBuilder builder(Capabilities());
  builder.ApplyDefaults(Json::object());
  ASSERT_EQ(builder.Set("ColorMode", "BW"), "");
  ASSERT_EQ(builder.Set("ColorAutoBrightnessMode", "Manual"), "");
  // ColorMode keeps its place while taking BW; ColorAutoBrightnessMode, which has no default, is
  // added at the end.
  EXPECT_EQ(builder.Settings().dump(),
            R"({"ColorMode":"BW","DPI":200,"ColorBrightness":0,"MaxDocumentLength":356,"ColorAutoBrightnessMode":"Manual"})");
}

}  // namespace
}  // namespace trevalon_scan
