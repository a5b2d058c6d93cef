// The simulator's own capabilities document, derived and validated end to end.
#include <algorithm>

#include <gtest/gtest.h>

#include "scanner_api/capabilities.h"
#include "scanner_api/capabilities_json_values.h"
#include "simulator/scanner_simulator.h"
#include "tests/capabilities/describe_control.h"

using scanner_api::Json;

namespace {

// Each expected line is a control as Describe prints it: either its name, kind and items, or "box"
// with Min..Max. The vectors are compared whole, so a control out of order fails just as a missing
// one does.
TEST(SimulatorDocument, DerivesEveryControlInLayoutOrder) {
  const std::vector<std::string> expected = {
      "ScanSource text [DocumentFeeder,Automatic,Flatbed]",
      "ScanSide text [Both,Front,Back]",
      "ColorMode text [Color,Gray,BW,Color_BW]",
      "DPI int [100,150,200,240,300,400,600]",
      "OutputType text [Single,Dual]",
      "JpegQuality text [Draft,Good,Better,Best,Superior]",
      "ColorDropOut text [None,Red,Green,Blue,Predominant,Multiple]",
      "ColorDropOutAggressiveness box -10..10",
      "ColorAutoBrightnessMode text [None,Automatic,Manual]",
      "ColorBrightness box -50..50",
      "ColorContrast box -50..50",
      "ColorBalanceMode text [None,Automatic,AutomaticAdvanced,Manual]",
      "ColorBalanceAggressiveness box -2..2",
      "ColorBalanceRed box -50..50",
      "ColorBalanceGreen box -50..50",
      "ColorBalanceBlue box -50..50",
      "ForegroundBoldnessMode text [None,Automatic,AutomaticAdvanced]",
      "ForegroundBoldnessAggressiveness box -10..10",
      "BackgroundSmoothingMode text [None,Automatic,AutomaticAdvanced]",
      "BackgroundSmoothingAggressiveness box -10..10",
      "BinarizationMode text [Fixed,Adaptive,Automatic]",
      "BinarizationContrast box 0..100",
      "ColorSharpen text [None,Normal,High,Exaggerated]",
      "SkipBlankPages int [0,1]",
      "SkipBlankPagesContent box 0..100",
      "AutoStart int [0,1]",
      "MaxDocumentLength box 50..863",
      "MultifeedSensitivity text [None,Low,Medium,High]",
      "MultifeedResponse text [StopScanning,StopScanningLeavePaper,ContinueScanning]",
      "PostScanRotation text [None,Automatic,90,180,270]",
      "EdgeFill text [None,Automatic,White,Black]",
      "ImageBorder text [None,AddBorder,RemoveBorder]",
      "DocumentFeederTimeout box 1..300",
      "DocumentFeederTimeoutResponse text [StopScanning,PauseScanning]",
      "TransportHandling text [Normal,Fragile,ThickDocuments,ThinDocuments]",
      "HoleFill int [0,1]",
      "CroppingMode text [Automatic,AggressiveAutomatic,Fixed,Relative]",
      "CroppingImage text [EntireDocument,PartialDocument]",
      "ImageOffsetX box 0..215",
      "ImageOffsetY box 0..862",
      "ImageWidth box 10..216",
      "ImageHeight box 10..863",
  };
  EXPECT_EQ(caps_test::DescribeAll(scanner_api::DeriveControls(sim::ScannerSimulator::BundledCapabilities())),
            expected);
}

TEST(SimulatorDocument, EveryDefaultHasAControlThatShowsIt) {
  const Json document = sim::ScannerSimulator::BundledCapabilities();
  const auto controls = scanner_api::DeriveControls(document);
  // Without these guards an absent or empty Defaults would let the loop pass without checking
  // anything.
  ASSERT_TRUE(document["Defaults"].is_object());
  ASSERT_FALSE(document["Defaults"].empty());
  // The search runs through the derived controls by name. ASSERT_NE ends the test at the first
  // default that has no control.
  for (const auto& [name, value] : document["Defaults"].items()) {
    auto control = std::find_if(controls.begin(), controls.end(), [&](const auto& c) { return c.name == name; });
    ASSERT_NE(control, controls.end()) << name;
    EXPECT_TRUE(scanner_api::ControlAcceptsValue(*control, value)) << name << " " << value;
  }
}

// ColorBrightness 40 lies within -50..50 and is kept, while ColorBalanceAggressiveness 40 lies
// outside -2..2 and falls back to 0. PostScanRotation accepts the text "90" but not the integer
// 90, because its items are texts. CroppingImage "EntireImage" is accepted although the derived
// CroppingImage list does not show it. SkipBlankPagesContent's saved 0 does not count as set.
TEST(SimulatorDocument, SavedValuesCheckedAgainstIt) {
  const Json document = sim::ScannerSimulator::BundledCapabilities();
  const scanner_api::SavedValueValidator validator(document);
  // One choice case: the setting name, its default, the saved value, and the value
  // ChooseInitialValue must return.
  struct Case {
    const char* name;
    Json defaultValue, saved, chosen;
  };
  const Case cases[] = {
      {"DPI", 200, 300, 300},
      {"DPI", 200, 250, 200},
      {"DPI", 200, "300", 200},
      {"ColorBrightness", 0, 40, 40},
      {"ColorBalanceAggressiveness", 0, 40, 0},
      {"CroppingImage", "EntireDocument", "EntireImage", "EntireImage"},
      {"SkipBlankPagesContent", 5, 0, 5},
      {"PostScanRotation", "None", 90, "None"},
      {"PostScanRotation", "None", "90", "90"},
  };
  // The single validator built from the document serves every case. A failure names the setting
  // and the saved value.
  for (const auto& c : cases)
    EXPECT_TRUE(scanner_api::SameValue(validator.ChooseInitialValue(c.name, c.defaultValue, c.saved), c.chosen))
        << c.name << " " << c.saved;
}

}  // namespace
