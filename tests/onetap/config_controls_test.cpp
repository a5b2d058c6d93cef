// The run panel's configuration controls against the simulator serving small documents:
// setup from the defaults and the saved values, a refused DPI, the colour-mode sets, the
// sub-control walks and label writes, cropping, and the body the job sends.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobox.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "onetap/config_controls.h"
#include "onetap/run_commands_panel.h"
#include "tests/gui_support/gui_test.h"
#include "tests/onetap/job_fixture.h"
#include "ui_support/accessibility.h"

namespace {

using onetap::Json;
using onetap::OnetapSettings;

// A small scanner: two balance modes that each carry a "Red" sub-control under different
// names, a manual brightness mode, a cropping mode that brings the partial document.
Json SmallDocument() {
  // Sub-controls are keyed first by the chosen value, then by the primary control the value
  // belongs to. "Red" is both a ColorDropOut value and a Label under two balance modes.
  // "#NoPrimaryControl#" holds the range for MaxDocumentLength itself.
  return Json::parse(R"({
    "Configuration": {
      "ColorMode": ["Color", "GRAY_Deep", "bw", "COLOR_BW", "Sepia"],
      "DPI": [200, 300, 600],
      "ScanSide": ["Front", "Both"],
      "ColorDropOut": ["None", "Red"],
      "OutputType": ["Images", "Both"],
      "ColorAutoBrightnessMode": ["Off", "Manual"],
      "ColorBalanceMode": ["Off", "Manual", "Warm"],
      "ForegroundBoldnessMode": ["None", "Bold"],
      "BackgroundSmoothingMode": ["None", "Smooth"],
      "BinarizationMode": ["Fixed", "Adaptive"],
      "ColorSharpen": ["Normal", "High"],
      "CroppingMode": ["Automatic", "Manual"],
      "CroppingImage": ["FullDocument"],
      "MaxDocumentLength": []
    },
    "Defaults": {
      "ColorMode": "Color", "DPI": 300, "ScanSide": "Both", "SkipBlankPages": 1, "AutoStart": 1,
      "ColorDropOut": "Red", "ColorDropOutAggressiveness": 3, "OutputType": "Images",
      "ColorAutoBrightnessMode": "Manual", "ColorBrightness": 5, "ColorContrast": 6,
      "ColorBalanceMode": "Manual", "ForegroundBoldnessMode": "Bold", "BackgroundSmoothingMode": "None",
      "BinarizationMode": "Fixed", "MaxDocumentLength": 40, "ColorSharpen": "Normal",
      "CroppingMode": "Automatic", "CroppingImage": "FullDocument", "ImageOffsetX": 0
    },
    "SubControls": {
      "Manual": {
        "ColorBalanceMode": {
          "ColorBalanceRed": {"Label": "Red", "Min": 0, "Max": 255},
          "ColorBalanceBlue": {"Label": "Blue", "Min": 0, "Max": 255}
        },
        "ColorAutoBrightnessMode": {
          "ColorBrightness": {"Label": "Brightness", "Min": -50, "Max": 50},
          "ColorContrast": {"Label": "Contrast", "Min": -50, "Max": 50}
        },
        "CroppingMode": {"CroppingImage": ["PartialDocument", "FullDocument"]}
      },
      "Warm": {"ColorBalanceMode": {"WarmRed": {"Label": "Red", "Min": 0, "Max": 100}}},
      "Red": {"ColorDropOut": {"ColorDropOutAggressiveness": {"Label": "Aggressiveness", "Min": -5, "Max": 5}}},
      "Bold": {"ForegroundBoldnessMode": {"ForegroundBoldnessAggressiveness": {"Min": 0, "Max": 9}}},
      "Fixed": {"BinarizationMode": {"BinarizationContrast": {"Label": "Contrast", "Min": 0, "Max": 100}}},
      "PartialDocument": {"CroppingImage": {
        "ImageOffsetX": {"Label": "Offset X", "Min": 0, "Max": 800},
        "ImageOffsetY": {"Label": "Offset Y", "Min": 0, "Max": 800},
        "ImageWidth": {"Label": "Width", "Min": 0, "Max": 800},
        "ImageHeight": {"Label": "Height", "Min": 0, "Max": 800}}},
      "#NoPrimaryControl#": {
        "MaxDocumentLength": {"MaxDocumentLength": {"Label": "Longest", "Min": 1, "Max": 100}}
      }
    }
  })");
}

// Each test starts its own simulator serving SmallDocument with one page. Only OpenPanel creates
// the frame, so TearDown destroys it only when the test opened it.
class ConfigControls : public ::testing::Test {
 protected:
  // HTTP setup runs once for the whole suite, before any simulator starts.
  static void SetUpTestSuite() { scanner_api::InitHttpOnce(); }

  void SetUp() override {
    sim::Scenario scenario;
    scenario.capabilities = SmallDocument();
    scenario.pages = 1;
    scenario.interval = std::chrono::milliseconds(10);
    sim_ = std::make_unique<sim::ScannerSimulator>(std::move(scenario));
    // A positive result is required; otherwise the test stops before any panel is built.
    ASSERT_GT(sim_->Start(), 0);
  }

  void TearDown() override {
    if (frame_) {
      // Destroy only queues the frame for deletion, so pending events are drained to let the frame
      // and panel go before the temporary folder is removed.
      frame_->Destroy();
      gui_test::DrainPending();
    }
  }

  std::string SettingsPath() const { return (folder_.path / "Onetap.pkl").string(); }

  // Saved values pointing at the simulator, changed by `change`.
  void SaveSettings(const std::function<void(OnetapSettings&)>& change) {
    OnetapSettings s;
    s.scannerName = sim_->Address();
    // dot and domain are empty, so the simulator's address is used exactly as given.
    s.dot = "";
    s.domain = "";
    s.outputDestination = (folder_.path / "out").string();
    change(s);
    std::string error;
    // The file is written before OpenPanel, so the panel finds these values when it is
    // constructed.
    ASSERT_TRUE(onetap::WriteOnetapSettings(SettingsPath(), s, error)) << error;
  }

  // The panel in a frame; without a settings file the address is typed in.
  void OpenPanel() {
    frame_ = new wxFrame(nullptr, wxID_ANY, "controls");
    frame_->CreateStatusBar();
    panel_ = new onetap::RunCommandsPanel(frame_, SettingsPath(), onetap_test::FastTiming());
    controls_ = panel_->configControls.get();
    frame_->Show();
    // Without a saved file the name differs, so the address is typed into the boxes and the output
    // folder is set through the model, as a user would do before checking.
    if (panel_->Model()->Settings().scannerName != sim_->Address()) {
      panel_->scannerNameTxt->SetValue(sim_->Address());
      panel_->domainTxt->SetValue("");
      panel_->Model()->UpdateSettings(
          [&](OnetapSettings& s) { s.outputDestination = (folder_.path / "out").string(); });
    }
    // Draining lets the text-change events raised by SetValue reach the model before the test
    // continues.
    gui_test::DrainPending();
  }

  void CheckAddress() {
    // The button's event is processed directly, as a click would be, and draining lets the address
    // check and the control setup it triggers finish.
    wxCommandEvent click(wxEVT_BUTTON, panel_->checkScannerAddrBtn->GetId());
    panel_->checkScannerAddrBtn->GetEventHandler()->ProcessEvent(click);
    gui_test::DrainPending();
  }

  // "<missing>" is the fallback, so a key absent from the configuration record compares unequal to
  // any expected value.
  Json Record(const std::string& key) const { return panel_->Model()->Config().Get(key, "<missing>"); }
  // Reads the first field of the frame's status bar, where the address check reports its result.
  std::string Status() const { return frame_->GetStatusBar()->GetStatusText(0).utf8_string(); }

  void Choose(onetap::OnetapControl* control, const std::string& entry) {
    // Selecting an entry programmatically fires no handler, so tests call the matching On...Cb
    // themselves afterwards.
    ASSERT_TRUE(control->combo->SetStringSelection(entry)) << entry;
  }

  // Declared first, so it is destroyed last, after the simulator.
  onetap_test::TempFolder folder_;
  std::unique_ptr<sim::ScannerSimulator> sim_;
  wxFrame* frame_ = nullptr;
  onetap::RunCommandsPanel* panel_ = nullptr;
  onetap::OnetapConfigControls* controls_ = nullptr;
};

TEST_F(ConfigControls, HiddenUntilCheckedAndNamedForAccessibility) {
  OpenPanel();
  // Before the address check no configuration control is shown, although the image-file preference
  // radio box is.
  for (const auto& c : controls_->Controls()) EXPECT_FALSE(c.IsShown()) << c.stem;
  EXPECT_TRUE(panel_->imageFilePrefsRb->IsShown());
  CheckAddress();
  EXPECT_TRUE(panel_->Model()->ControlsAreSetUp());
  // The captions are the controls' label texts, not the document's keys, and the same name is
  // given to the widget as its accessible name.
  const std::pair<onetap::OnetapControl*, std::string> named[] = {
      {controls_->colorMode, "Color Mode"},
      {controls_->brightness, "Color Auto Brightness"},
      {controls_->balance, "Auto Color Balance"},
      {controls_->maxDocLength, "Max Document Length"},
      {controls_->balanceRed, "Red"},
  };
  for (const auto& [control, name] : named) {
    EXPECT_EQ(control->LabelText(), name);
    EXPECT_EQ(ui_support::GetAccessibleName(control->Widget()), name);
  }
  // The two brightness spin controls exist but are never shown or captioned.
  EXPECT_FALSE(controls_->brightnessAggressiveness->IsShown());
  EXPECT_FALSE(controls_->brightnessContrast->IsShown());
  EXPECT_EQ(controls_->brightnessAggressiveness->LabelText(), "");
}

TEST_F(ConfigControls, FirstRunWithoutSettingsFileHoldsEveryDefault) {
  OpenPanel();
  CheckAddress();
  const Json defaults = SmallDocument()["Defaults"];
  for (auto it = defaults.begin(); it != defaults.end(); ++it) {
    // The two check-box keys are skipped because the panel does not take their default of 1.
    if (it.key() == "SkipBlankPages" || it.key() == "AutoStart") continue;
    EXPECT_EQ(Record(it.key()), it.value()) << it.key();
  }
  // The check boxes start unticked, whatever the scanner's defaults say.
  EXPECT_EQ(Record("SkipBlankPages"), 0);
  EXPECT_EQ(Record("AutoStart"), 0);
  // The DPI combo shows the default as text, while the record holds it as a number.
  EXPECT_EQ(controls_->dpi->SelectedEntry(), "300");
  EXPECT_EQ(Status(), "Scanner Address Verification SUCCESSFUL");
}

TEST_F(ConfigControls, SavedValuesWinOverDefaults) {
  SaveSettings([](OnetapSettings& s) {
    s.dpi = std::string("600");
    s.colorMode = std::string("Color");
    s.scanSide = std::string("Front");
    s.autoStart = std::int64_t{1};
    s.balance = std::string("Warm");
    s.balanceRed = std::int64_t{77};
    s.maxDocLength = std::int64_t{12};
    s.imageFilePrefs = "View";
  });
  OpenPanel();
  // The radio box takes the saved preference as soon as the panel opens, before any check.
  EXPECT_EQ(panel_->imageFilePrefsRb->GetStringSelection(), "View");
  CheckAddress();
  EXPECT_EQ(Record("DPI"), 600);
  EXPECT_EQ(Record("ScanSide"), "Front");
  EXPECT_EQ(Record("AutoStart"), 1);
  EXPECT_EQ(Record("ColorBalanceMode"), "Warm");
  // The walk writes the saved value under the document's name of the "Red" sub-control.
  EXPECT_EQ(Record("WarmRed"), 77);
  EXPECT_EQ(controls_->balanceRed->spin->GetValue(), 77);
  // Max document length shows the saved value; the record keeps the scanner's default.
  EXPECT_EQ(controls_->maxDocLength->spin->GetValue(), 12);
  EXPECT_EQ(Record("MaxDocumentLength"), 40);
  // The spin's range comes from the "#NoPrimaryControl#" entry, Min 1 to Max 100.
  EXPECT_EQ(controls_->maxDocLength->spin->GetMax(), 100);
}

TEST_F(ConfigControls, RefusedSavedDpiFailsSetupUntilChanged) {
  // 1200 is not in the document's DPI list of 200, 300 and 600.
  SaveSettings([](OnetapSettings& s) { s.dpi = std::string("1200"); });
  OpenPanel();
  // The expected message box is registered before the check that raises it.
  gui_test::ExpectMessageBox("Failure setting up controls!", "You have a bug!");
  CheckAddress();
  EXPECT_FALSE(panel_->Model()->ControlsAreSetUp());
  EXPECT_EQ(Status(), "Saved DPI 1200 is not offered by this scanner");
  EXPECT_TRUE(controls_->dpi->IsShown());  // the controls are shown as they are
  EXPECT_EQ(Record("DPI"), 300);           // the default stays; nothing else was written
  gui_test::ExpectMessageBox("Failure setting up controls!", "You have a bug!");
  CheckAddress();  // retried at every check
  EXPECT_FALSE(panel_->Model()->ControlsAreSetUp());
  // Both expected message boxes must have appeared by this point.
  gui_test::VerifyDialogsSeen();
}

TEST_F(ConfigControls, ColourModeSetsComparedInLowerCase) {
  OpenPanel();
  CheckAddress();
  using Shown = std::vector<onetap::OnetapControl*>;
  auto* c = controls_;
  struct Case {
    std::string mode;
    Shown shown;
    bool skipEnabled;
  };
  // The mixed-case names "GRAY_Deep" and "COLOR_BW" still reach their sets. The unlisted "Sepia"
  // shows none of the mode controls and keeps skip blank pages enabled.
  const Case cases[] = {
      {"Color", {c->brightness, c->balance, c->boldness, c->smoothing, c->colorSharpen}, true},
      {"GRAY_Deep", {c->ecdo, c->brightness, c->boldness, c->smoothing, c->colorSharpen}, true},
      {"bw", {c->ecdo, c->binarization}, true},
      {"COLOR_BW",
       {c->ecdo, c->outputType, c->brightness, c->balance, c->boldness, c->smoothing, c->binarization,
        c->colorSharpen},
       false},
      {"Sepia", {}, true},
  };
  // These are all the controls a colour mode may show. Each case checks every one of them, so a
  // control not listed for a mode must be hidden.
  const Shown modeSet = {c->outputType, c->ecdo,     c->brightness, c->balance,     c->boldness,
                         c->smoothing,  c->binarization, c->colorSharpen};
  for (const auto& tc : cases) {
    // Skip blank pages is ticked before each mode, so the case shows whether that mode keeps it
    // enabled and recorded as 1.
    c->skipBlankPages->check->SetValue(true);
    c->OnSkipBlankPagesCb();
    Choose(c->colorMode, tc.mode);
    c->OnColorModeCb();
    // The handler records the mode exactly as chosen, with its case kept.
    EXPECT_EQ(Record("ColorMode"), tc.mode);
    for (auto* control : modeSet) {
      const bool expected = std::find(tc.shown.begin(), tc.shown.end(), control) != tc.shown.end();
      EXPECT_EQ(control->IsShown(), expected) << tc.mode << " " << control->stem;
    }
    // Only the combined COLOR_BW mode disables skip blank pages and writes 0 for it.
    EXPECT_EQ(c->skipBlankPages->check->IsEnabled(), tc.skipEnabled) << tc.mode;
    EXPECT_EQ(Record("SkipBlankPages"), tc.skipEnabled ? 1 : 0) << tc.mode;
    EXPECT_TRUE(c->dpi->label->IsShown()) << tc.mode;
  }
  // From the combined mode back to colour: skip blank pages stays 0 until ticked again.
  Choose(c->colorMode, "COLOR_BW");
  c->OnColorModeCb();
  Choose(c->colorMode, "Color");
  c->OnColorModeCb();
  EXPECT_EQ(Record("SkipBlankPages"), 0);
  EXPECT_FALSE(c->skipBlankPages->check->GetValue());
}

TEST_F(ConfigControls, WalksWriteSubControlsAndLabelWritesReachEveryMode) {
  SaveSettings([](OnetapSettings& s) {
    s.colorMode = std::string("COLOR_BW");
    s.ecdo = std::string("Red");
    s.ecdoAggressiveness = std::int64_t{2};
    s.boldness = std::string("Bold");
    s.brightness = std::string("Manual");
    s.colorBrightness = std::int64_t{-7};
    s.balance = std::string("Manual");
    s.balanceRed = std::int64_t{9};
  });
  OpenPanel();
  CheckAddress();
  auto* c = controls_;
  // The "Red" drop-out value brings its aggressiveness sub-control, which is written with the
  // saved 2.
  EXPECT_EQ(Record("ColorDropOutAggressiveness"), 2);
  EXPECT_EQ(Record("ColorBalanceRed"), 9);
  EXPECT_EQ(Record("ColorBalanceBlue"), onetap::UNSET_NUMBER);  // a sub-control value never set
  // A missing "Label" reads as empty text, so the boldness walk recognises nothing.
  EXPECT_FALSE(c->boldnessAggressiveness->IsShown());
  // The brightness walk shows the saved value but leaves the record's default.
  EXPECT_TRUE(c->colorBrightness->IsShown());
  EXPECT_EQ(c->colorBrightness->spin->GetValue(), -7);
  EXPECT_EQ(Record("ColorBrightness"), 5);

  // The red spin control writes under the "Red" of both balance modes.
  c->balanceRed->spin->SetValue(42);
  c->OnBalanceRedSc();
  EXPECT_EQ(Record("ColorBalanceRed"), 42);
  EXPECT_EQ(Record("WarmRed"), 42);
  // The saved setting is updated together with both record keys.
  EXPECT_EQ(panel_->Model()->Settings().balanceRed, onetap::SettingValue(std::int64_t{42}));
  // Drop-out aggressiveness writes its fixed key.
  c->ecdoAggressiveness->spin->SetValue(-3);
  c->OnEcdoAggressivenessSc();
  EXPECT_EQ(Record("ColorDropOutAggressiveness"), -3);
}

TEST_F(ConfigControls, CroppingModeBringsItsImagesAndWritesBoth) {
  OpenPanel();
  CheckAddress();
  auto* c = controls_;
  EXPECT_FALSE(c->imageOffsetX->IsShown());
  Choose(c->croppingMode, "Manual");
  c->OnCroppingModeCb();
  // Choosing Manual replaces the cropping-image choices with the list under SubControls, Manual,
  // CroppingMode, and records its first entry.
  EXPECT_EQ(c->croppingImage->choices, (std::vector<std::string>{"PartialDocument", "FullDocument"}));
  EXPECT_EQ(Record("CroppingMode"), "Manual");
  EXPECT_EQ(Record("CroppingImage"), "PartialDocument");
  for (auto* spin : {c->imageOffsetX, c->imageOffsetY, c->imageWidth, c->imageHeight})
    EXPECT_TRUE(spin->IsShown()) << spin->stem;
  // Each offset caption comes from its sub-control's Label.
  EXPECT_EQ(c->imageOffsetY->LabelText(), "Offset Y");
  // A colour-mode change leaves them.
  c->OnColorModeCb();
  EXPECT_TRUE(c->imageOffsetX->IsShown());
  Choose(c->croppingImage, "FullDocument");
  c->OnCroppingImageCb();
  EXPECT_EQ(Record("CroppingImage"), "FullDocument");
  // Going back to FullDocument hides the four partial-document spins again.
  EXPECT_FALSE(c->imageOffsetX->IsShown());
}

TEST_F(ConfigControls, JobSendsTheRecordAfterOpeningTheSession) {
  SaveSettings([](OnetapSettings& s) {
    s.colorMode = std::string("Color");
    s.balance = std::string("Warm");
    s.balanceRed = std::int64_t{33};
    s.colorSharpen = std::string("High");
  });
  OpenPanel();
  CheckAddress();
  controls_->colorSharpen->combo->SetValue("Typed");  // typed text waits for the handler
  EXPECT_EQ(Record("ColorSharpen"), "High");
  // OnStartTheMess starts the job, and DrainUntil pumps events until it stops running; the assert
  // fails if it never does.
  ASSERT_TRUE(panel_->Model()->OnStartTheMess());
  ASSERT_TRUE(gui_test::DrainUntil([&] { return !panel_->Model()->JobRunning(); }));
  const auto sent = sim_->RequestsFor("SetConfiguration");
  // Exactly one SetConfiguration request is sent, and its body equals the record's body text.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, panel_->Model()->Config().BodyText());
  const Json configuration = sim_->LastConfiguration();
  // The Warm mode's red is sent under its document name WarmRed. SkipBlankPages goes out as 0, as
  // the panel set it, not the scanner's default of 1.
  EXPECT_EQ(configuration["WarmRed"], 33);
  EXPECT_EQ(configuration["ColorBalanceMode"], "Warm");
  EXPECT_EQ(configuration["DPI"], 300);
  EXPECT_EQ(configuration["SkipBlankPages"], 0);
  EXPECT_EQ(configuration["ColorSharpen"], "High");
}

}  // namespace
