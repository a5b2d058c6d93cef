// The window at start, connecting, the grid built from the capabilities, the log tab.
#include <climits>
#include <filesystem>

#include <gtk/gtk.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "scanner_api/capabilities.h"
#include "tests/capabilities/defaults_pass_table.h"
#include "tests/capform/capform_window_fixture.h"
#include "ui_support/accessibility.h"

namespace capform_test {
namespace {

namespace fs = std::filesystem;
using scanner_api::EVENT_STATUS_UPDATE;
using ui_support::GetAccessibleName;

// A small document with every form the derivation knows: integer and text lists, a primary
// setting with range sub-controls, the no-primary marker, and a "state" member to skip.
const char* kSmallCapabilities = R"({
  "Configuration": {
    "DPI": [100, 200, 300],
    "ColorMode": ["Color", "Gray", "BW"],
    "ColorAutoBrightnessMode": ["Automatic", "Manual"],
    "MaxDocumentLength": ["#NoPrimaryControl#"],
    "State": ["Idle"]
  },
  "SubControls": {
    "Manual": {"ColorAutoBrightnessMode": {
      "ColorBrightness": {"Label": "Brightness", "Min": -100, "Max": 100},
      "ColorContrast": {"Label": "Contrast", "Min": -100, "Max": 100}}},
    "#NoPrimaryControl#": {"MaxDocumentLength": {"MaxDocumentLength": {"Label": "Length", "Min": 50, "Max": 500}}}
  },
  "Defaults": {"ColorMode": "Color", "DPI": 200, "ColorAutoBrightnessMode": "Automatic",
               "ColorBrightness": 0, "ColorContrast": 10, "MaxDocumentLength": 356}
})";

// Only the capabilities document the simulator serves differs from a default scenario; every other
// field keeps its default.
sim::Scenario WithCapabilities(const std::string& text) {
  sim::Scenario scenario;
  scenario.capabilities = Json::parse(text);
  return scenario;
}

// Each control's window name, as UTF-8, in the order given; the tests compare these with setting
// names, so a control is expected to be named by its setting.
std::vector<std::string> Names(const std::vector<wxWindow*>& controls) {
  std::vector<std::string> names;
  for (wxWindow* w : controls) names.push_back(w->GetName().utf8_string());
  return names;
}

// The caption of each grid cell, in grid order.
std::vector<std::string> Captions(wxFlexGridSizer* grid) {
  // Each top-level cell of the flex grid is a sizer of its own; only the wxStaticText windows
  // inside it count, so the control beside a caption is skipped.
  std::vector<std::string> captions;
  for (wxSizerItem* cell : grid->GetChildren()) {
    for (wxSizerItem* item : cell->GetSizer()->GetChildren()) {
      if (auto* caption = item->IsWindow() ? dynamic_cast<wxStaticText*>(item->GetWindow()) : nullptr) {
        captions.push_back(caption->GetLabel().utf8_string());
      }
    }
  }
  return captions;
}

TEST_F(CapformWindowTest, StartStateFollowsTheSavedMode) {
  // Each round opens and closes a fresh window on a freshly written settings file, so the two
  // modes do not see each other's state.
  for (bool manual : {false, true}) {
    SCOPED_TRACE(manual ? "manual mode" : "automatic mode");
    StartSimulator();
    WriteSettings(std::string("\"ManualMode\": ") + (manual ? "true" : "false"));
    OpenWindow();
    EXPECT_EQ(frame->GetTitle(), "Trevalon Scanning App");
    EXPECT_EQ(frame->GetSize(), wxSize(1200, 750));
    ASSERT_EQ(notebook->GetPageCount(), 5u);
    const char* labels[] = {"Scan", "Settings", "Log", "About", "Pages"};  // "Pages" after the four
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(notebook->GetPageText(i), labels[i]);
    // Index 1 is Settings: before any connection there is nothing to show on the Scan tab.
    EXPECT_EQ(notebook->GetSelection(), 1) << "opens on the Settings tab";

    // Every button that needs a scanner is off at start in both modes, including the Log tab's two
    // request buttons.
    for (wxButton* b : {scan->AutomaticStartScanButton, scan->AutomaticStopScanButton, scan->ManualBeginSessionButton,
                        scan->ManualSetConfigButton, scan->ManualGetStatusButton, scan->ManualStartScanButton,
                        scan->ManualGetImageButton, scan->ManualGetMetadataButton, scan->ManualDeleteImageButton,
                        scan->ManualStopScanButton, scan->ManualEndSessionButton, log->GetMetersButton,
                        log->GetScannerInfoButton}) {
      EXPECT_FALSE(b->IsEnabled()) << b->GetLabel();
    }
    EXPECT_EQ(Status(), "");
    // The saved ManualMode alone decides which row is shown: the automatic Start and Stop, or the
    // manual buttons with their link.
    EXPECT_EQ(scan->AutomaticStartScanButton->IsShown(), !manual);
    EXPECT_EQ(scan->AutomaticStopScanButton->IsShown(), !manual);
    EXPECT_EQ(scan->ManualEndSessionButton->IsShown(), manual);
    EXPECT_EQ(scan->ManualModeUrl->IsShown(), manual);
    EXPECT_EQ(settings->GetMetadataCheckBox->IsEnabled(), !manual);
    EXPECT_EQ(settings->ManualModeCheckBox->GetValue(), manual);
    EXPECT_EQ(settings->AddressText->GetValue().utf8_string(), simulator->Address());
    EXPECT_TRUE(scan->ConfigControls().empty());
    EXPECT_TRUE(simulator->Requests().empty()) << "nothing is sent before Connect";
    CloseWindow();
  }
}

TEST_F(CapformWindowTest, SwitchingTheModeShowsTheOtherRow) {
  StartSimulator();
  WriteSettings();
  OpenWindow();
  // The switch reaches the Scan tab through queued events, so each check waits for the row to
  // appear instead of reading it at once.
  Tick(settings->ManualModeCheckBox, true);
  ASSERT_TRUE(gui_test::DrainUntil([this] { return scan->ManualBeginSessionButton->IsShown(); }));
  EXPECT_FALSE(scan->AutomaticStartScanButton->IsShown());
  EXPECT_TRUE(scan->ManualModeUrl->IsShown());
  EXPECT_FALSE(settings->GetMetadataCheckBox->IsEnabled());
  // The choice is written into the in-memory settings at once, not only when the window closes.
  EXPECT_EQ(settings->Settings["ManualMode"], true);
  Tick(settings->ManualModeCheckBox, false);
  ASSERT_TRUE(gui_test::DrainUntil([this] { return scan->AutomaticStartScanButton->IsShown(); }));
  EXPECT_FALSE(scan->ManualBeginSessionButton->IsShown());
  EXPECT_TRUE(settings->GetMetadataCheckBox->IsEnabled());
}

TEST_F(CapformWindowTest, ControlsAndTheStatusLineHaveAccessibleNames) {
  StartSimulator();
  WriteSettings();
  OpenWindow();
  EXPECT_EQ(GetAccessibleName(settings->AddressText), "Scanner Address");
  EXPECT_EQ(GetAccessibleName(settings->AddressButton), "Connect");
  EXPECT_EQ(GetAccessibleName(settings->GetMetadataCheckBox), "Save Image Metadata");
  EXPECT_EQ(GetAccessibleName(settings->ManualModeCheckBox), "Perform Manual Scan");
  EXPECT_EQ(GetAccessibleName(scan->ManualGetImageButton), "Get Image");
  EXPECT_EQ(GetAccessibleName(log->GetMetersButton), "Get Meters");
  Connect();
  // Once connected, a grid control's accessible name is its raw setting name.
  EXPECT_EQ(GetAccessibleName(scan->FindConfigControl("DPI")), "DPI");
  EXPECT_EQ(GetAccessibleName(scan->FindConfigControl("ColorBalanceRed")), "ColorBalanceRed");
  // NotifyUI only queues the update; StatusText changes when the queue is drained, and its
  // accessible name follows its text.
  notebook->NotifyUI(EVENT_STATUS_UPDATE, {"Scanner State: Ready"});
  ASSERT_TRUE(gui_test::DrainUntil([this] { return Status() == "Scanner State: Ready"; }));
  EXPECT_EQ(GetAccessibleName(scan->StatusText), "Scanner State: Ready");
}

TEST_F(CapformWindowTest, ConnectBuildsTheGridInDerivationOrderWithDefaultsAndAcceptedSavedValues) {
  // Worked through: DPI 300 is in [100, 200, 300] and is kept; "Sepia" is not in the ColorMode
  // list, so the default "Color" stands; 500 lies outside the contrast range -100..100, so the
  // default 10 stands; 120 lies inside 50..500 and is kept.
  StartSimulator(WithCapabilities(kSmallCapabilities));
  // DPI 300 and MaxDocumentLength 120 are accepted; "Sepia" is not a colour mode, 500 is
  // outside the contrast range, and a saved 0 never counts.
  WriteSettings(R"("Configuration": {"DPI": 300, "ColorMode": "Sepia", "ColorContrast": 500,
                                     "MaxDocumentLength": 120, "ColorBrightness": 0})");
  OpenWindow();
  Connect();

  // Primaries come in Configuration order, each followed by its sub-controls. "State" gets no
  // control. MaxDocumentLength carries the no-primary marker, so only its range sub-control
  // appears, in the place of its primary.
  const std::vector<std::string> order = {"DPI", "ColorMode", "ColorAutoBrightnessMode",
                                          "ColorBrightness", "ColorContrast", "MaxDocumentLength"};
  EXPECT_EQ(Names(scan->ConfigControls()), order);
  EXPECT_EQ(Captions(scan->GridForControls), order) << "captions are the raw setting names";
  EXPECT_EQ(scan->GridForControls->GetCols(), 5);

  auto* dpi = dynamic_cast<wxComboBox*>(scan->FindConfigControl("DPI"));
  ASSERT_NE(dpi, nullptr);
  // One entry per offered DPI value, with the accepted saved 300 selected.
  EXPECT_EQ(dpi->GetCount(), 3u);
  EXPECT_EQ(dpi->GetStringSelection(), "300");
  EXPECT_EQ(dynamic_cast<wxComboBox*>(scan->FindConfigControl("ColorMode"))->GetStringSelection(), "Color");
  auto* contrast = dynamic_cast<wxSpinCtrl*>(scan->FindConfigControl("ColorContrast"));
  ASSERT_NE(contrast, nullptr);
  EXPECT_EQ(contrast->GetMin(), -100);
  EXPECT_EQ(contrast->GetMax(), 100);
  EXPECT_EQ(contrast->GetValue(), 10);
  EXPECT_EQ(dynamic_cast<wxSpinCtrl*>(scan->FindConfigControl("MaxDocumentLength"))->GetValue(), 120);

  // Members follow the order of "Defaults" (ColorMode before DPI), not the grid order: the
  // defaults fill the configuration first, and accepted saved values then replace them in place.
  EXPECT_EQ(scanner_api::WriteJson(capform::ScannerWebApi->ScanConfiguration()),
            R"({"Configuration": {"ColorMode": "Color", "DPI": 300, "ColorAutoBrightnessMode": "Automatic", )"
            R"("ColorBrightness": 0, "ColorContrast": 10, "MaxDocumentLength": 120}})");

  // Index 0 is the Scan tab. Stop stays off because no job runs, while the manual and log request
  // buttons come on.
  EXPECT_EQ(notebook->GetSelection(), 0) << "a successful connection shows the Scan tab";
  EXPECT_FALSE(scan->AutomaticStopScanButton->IsEnabled());
  EXPECT_TRUE(scan->ManualBeginSessionButton->IsEnabled());
  EXPECT_TRUE(log->GetMetersButton->IsEnabled());
  EXPECT_TRUE(log->GetScannerInfoButton->IsEnabled());

  // A user change is written into the configuration at once, as an integer for DPI.
  dpi->SetSelection(0);
  // wxComboBox::SetSelection sends no event, so the pick is delivered by hand. Index 0 is "100",
  // and the handler stores it as the integer 100, not the text.
  wxCommandEvent pick(wxEVT_COMBOBOX, dpi->GetId());
  pick.SetEventObject(dpi);
  dpi->GetEventHandler()->ProcessEvent(pick);
  EXPECT_EQ(capform::ScannerWebApi->ScanConfiguration()["Configuration"]["DPI"], 100);

  // Connecting again rebuilds everything from nothing, with a fresh engine.
  auto first = capform::ScannerWebApi;
  // The old engine pointer is kept so the check can show that Connect replaced it. The grid's item
  // count equals the control count, so the old controls were removed, not added to.
  Connect();
  EXPECT_NE(capform::ScannerWebApi, first);
  EXPECT_EQ(Names(scan->ConfigControls()), order);
  EXPECT_EQ(scan->GridForControls->GetItemCount(), order.size());
}

TEST_F(CapformWindowTest, TheBundledDocumentGivesOneControlPerDerivedSetting) {
  StartSimulator();
  WriteSettings();
  OpenWindow();
  Connect();
  std::vector<std::string> derived;
  // With the simulator's own bundled document, the grid matches DeriveControls one for one and in
  // the same order.
  for (const auto& d : scanner_api::DeriveControls(sim::ScannerSimulator::BundledCapabilities())) {
    derived.push_back(d.name);
  }
  EXPECT_EQ(Names(scan->ConfigControls()), derived);
  // Every member of "Defaults" has a control here, so each one reached the configuration.
  const Json defaults = sim::ScannerSimulator::BundledCapabilities()["Defaults"];
  const Json configuration = capform::ScannerWebApi->ScanConfiguration()["Configuration"];
  std::vector<std::string> defaultNames, configNames;
  for (auto it = defaults.begin(); it != defaults.end(); ++it) defaultNames.push_back(it.key());
  for (auto it = configuration.begin(); it != configuration.end(); ++it) configNames.push_back(it.key());
  EXPECT_EQ(configNames, defaultNames);
}

TEST_F(CapformWindowTest, ApplyingDefaultsStopsAtTheFirstMemberWithoutAControl) {
  // Defaults are applied in their own order until the first name with no control, which is
  // reported on standard output. In the first case DPI 200 lands, then "Unknown" stops the walk,
  // so "Gray" is never applied. In the second case the walk stops at once and the configuration
  // stays empty. In both, the ColorMode box has no selection.
  const struct {
    const char* defaults;
    const char* configuration;
    const char* warning;
  } cases[] = {
      {R"({"DPI": 200, "Unknown": 1, "ColorMode": "Gray"})", R"({"DPI": 200})", "Unknown"},
      {R"({"Nothing": 1, "DPI": 200, "ColorMode": "Gray"})", R"({})", "Nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.defaults);
    Json document = Json::parse(R"({"Configuration": {"DPI": [100, 200], "ColorMode": ["Color", "Gray"]}})");
    document["Defaults"] = Json::parse(c.defaults);
    sim::Scenario scenario;
    scenario.capabilities = document;
    StartSimulator(scenario);
    WriteSettings();
    OpenWindow();
    // Only Connect's output is captured, since that is where the warning is printed.
    testing::internal::CaptureStdout();
    Connect();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(std::string("Warning: Control '") + c.warning + "' doesn't exist"), std::string::npos) << out;
    EXPECT_EQ(capform::ScannerWebApi->ScanConfiguration()["Configuration"], Json::parse(c.configuration));
    EXPECT_EQ(dynamic_cast<wxComboBox*>(scan->FindConfigControl("ColorMode"))->GetSelection(), wxNOT_FOUND);
    CloseWindow();
  }
}

TEST_F(CapformWindowTest, TheDefaultsPassTableGivesTheSameConfigurationAsTheCommandLine) {
  // The same table drives the command-line tests. Each case gives a capabilities document, a saved
  // configuration, the expected configuration and the member where the defaults stop, which is
  // empty when none stops.
  for (const auto& c : defaults_pass_table::Cases()) {
    SCOPED_TRACE(c.what);
    sim::Scenario scenario;
    scenario.capabilities = Json::parse(c.capabilities);
    StartSimulator(scenario);
    WriteSettings(std::string("\"Configuration\": ") + c.saved);
    OpenWindow();
    testing::internal::CaptureStdout();
    Connect();
    const std::string out = testing::internal::GetCapturedStdout();
    // Compared as text: equal JSON numbers of either signedness would compare equal after wrapping.
    EXPECT_EQ(capform::ScannerWebApi->ScanConfiguration()["Configuration"].dump(), Json::parse(c.settings).dump());
    const std::string warning = std::string("Warning: Control '") + c.stoppedAt + "' doesn't exist\n";
    // An empty stoppedAt means nothing may be printed at all.
    EXPECT_EQ(out, std::string(c.stoppedAt).empty() ? "" : warning);
    // Only cases that offer a "Wide" spin control are checked: an empty saved object expects
    // INT_MAX, any other INT_MIN.
    if (auto* wide = dynamic_cast<wxSpinCtrl*>(scan->FindConfigControl("Wide"))) {
      // Beyond an int the box shows its nearest end; the configuration keeps the exact value.
      EXPECT_EQ(wide->GetValue(), c.saved == std::string("{}") ? INT_MAX : INT_MIN);
    }
    CloseWindow();
  }
}

TEST_F(CapformWindowTest, AFailedConnectionPopsUpAndDisablesWhatAConnectionEnabled) {
  StartSimulator();
  WriteSettings();
  OpenWindow();
  // A first, successful connection gives the failure something to disable.
  Connect();
  ASSERT_FALSE(scan->ConfigControls().empty());

  // Typing the address and pressing Enter connects as the button does.
  settings->AddressText->SetValue("127.0.0.1:1");
  // wxTextCtrl::SetValue sends a text event, and its handler writes the address into the settings
  // straight away.
  EXPECT_EQ(settings->Settings["ScannerAddress"], "127.0.0.1:1");
  notebook->SetSelection(1);
  // The expected box is registered before the event that raises it, so the fixture can answer it.
  gui_test::ExpectMessageBox("Unable to connect to scanner", scan_engine::GENERIC_SCANNER_ERROR);
  testing::internal::CaptureStdout();
  wxCommandEvent enter(wxEVT_TEXT_ENTER, settings->AddressText->GetId());
  enter.SetEventObject(settings->AddressText);
  settings->AddressText->GetEventHandler()->ProcessEvent(enter);
  // The failure comes back from the engine later, so the test waits for the box to be shown before
  // reading the captured output.
  EXPECT_TRUE(gui_test::DrainUntil([] { return !gui_test::ShownDialogs().empty(); }));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Unable to get capabilities\n");
  gui_test::DrainPending();

  // A failed connection leaves the tab as it was, empties the grid and its sizer, and turns off
  // every connected-only button, while Connect stays on for another try.
  EXPECT_EQ(notebook->GetSelection(), 1) << "stays on the Settings tab";
  EXPECT_TRUE(scan->ConfigControls().empty());
  EXPECT_EQ(scan->GridForControls->GetItemCount(), 0u);
  EXPECT_FALSE(scan->AutomaticStartScanButton->IsEnabled());
  EXPECT_FALSE(scan->ManualBeginSessionButton->IsEnabled());
  EXPECT_FALSE(log->GetMetersButton->IsEnabled());
  EXPECT_TRUE(settings->AddressButton->IsEnabled());
  // The failed request is still written to the log.
  EXPECT_NE(LogText().find("GET http://127.0.0.1:1/api/scanner/capabilities?v2"), std::string::npos);
}

TEST_F(CapformWindowTest, LogTabShowsEachRequestAndClears) {
  StartSimulator();
  WriteSettings();
  OpenWindow();
  Connect();
  // The test waits for the capabilities request to be logged before Clear; otherwise it could land
  // after the clear and spoil the one-block check.
  ASSERT_TRUE(gui_test::DrainUntil([this] { return LogText().find("api/scanner/capabilities?v2") != std::string::npos; }));
  Click(log->ClearButton);
  EXPECT_EQ(LogText(), "");

  Click(log->GetMetersButton);
  ASSERT_TRUE(gui_test::DrainUntil([this] { return !LogText().empty(); }));
  // Each request is logged as a block framed by a rule of 114 dashes, and the block ends with the
  // rule and three newlines. The second rule found must be that closing one, which proves the text
  // holds exactly one block.
  const std::string rule(114, '-');
  const std::string text = LogText();
  EXPECT_EQ(text.rfind(rule + "\nGET " + Base() + "/api/session/meters\n\nBody:\nNone\n\nResponse (200):\n", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - rule.size() - 3), rule + "\n\n\n") << "exactly one block";
  EXPECT_EQ(text.find(rule, rule.size()), text.size() - rule.size() - 3);

  Click(log->GetScannerInfoButton);
  ASSERT_TRUE(gui_test::DrainUntil([this] { return LogText().find("/api/scanner/status") != std::string::npos; }));
  // The Scanner Info request is logged like the others and leaves the Scan tab selected.
  EXPECT_EQ(notebook->GetSelection(), 0) << "the requests change nothing else";
}

// The text the log's view shows, which is not always the field's own while the tab is hidden.
std::string TextInView(wxTextCtrl* field) {
  // The text is read from the GTK buffer behind the control rather than through wx.
  // gtk_text_buffer_get_text returns a new string, which is copied and then freed with g_free;
  // FALSE leaves out hidden characters.
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(field->GetConnectWidget()));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  std::string result(text);
  g_free(text);
  return result;
}

// A hidden Log tab holds its text without laying it out: what is appended, cleared or frozen
// around meanwhile must read back exactly, hidden and once shown.
TEST_F(CapformWindowTest, TheLogKeepsItsTextExactWhileItsTabIsHiddenAndShown) {
  StartSimulator();
  WriteSettings();
  OpenWindow();
  ASSERT_NE(notebook->GetCurrentPage(), log);
  // The Log tab is not the selected page, and the freeze of a hidden log is applied through
  // events, hence the wait.
  ASSERT_TRUE(gui_test::DrainUntil([this] { return log->LogTextWindow->IsFrozen(); })) << "a hidden log is held";
  log->AddToLog("one\n");
  log->AddToLog("two\n");
  // Clear empties the field while it is frozen, so "one" and "two" must be gone from the
  // read-back.
  Click(log->ClearButton);
  log->AddToLog("three\n");
  notebook->ProcessUIEvent(EVENT_STATUS_UPDATE, {"Ready"});  // the notebook's own freeze and thaw
  notebook->ProcessUIEvent(scanner_api::EVENT_UPDATE_LOG, {"four\n"});
  // After the notebook's thaw and a log event, the hidden field holds exactly what was kept since
  // the clear and is still frozen.
  EXPECT_EQ(LogText(), "three\nfour\n");
  EXPECT_TRUE(log->LogTextWindow->IsFrozen());

  // Selecting the tab thaws the log through events; the GTK view must then show the same text the
  // field holds.
  notebook->SetSelection(notebook->FindPage(log));
  ASSERT_TRUE(gui_test::DrainUntil([this] { return !log->LogTextWindow->IsFrozen(); })) << "a shown log is live";
  EXPECT_EQ(TextInView(log->LogTextWindow), "three\nfour\n");
  notebook->ProcessUIEvent(EVENT_STATUS_UPDATE, {"Ready"});
  log->AddToLog("five\n");
  EXPECT_FALSE(log->LogTextWindow->IsFrozen());
  EXPECT_EQ(LogText(), "three\nfour\nfive\n");
  EXPECT_EQ(TextInView(log->LogTextWindow), "three\nfour\nfive\n");

  // Leaving the tab freezes the log again, and text added while it is frozen still reads back in
  // full.
  notebook->SetSelection(0);
  ASSERT_TRUE(gui_test::DrainUntil([this] { return log->LogTextWindow->IsFrozen(); }));
  log->AddToLog("six\n");
  EXPECT_EQ(LogText(), "three\nfour\nfive\nsix\n");
  CloseWindow();  // closes with the log held
}

TEST_F(CapformWindowTest, TheScanFolderIsMadeAndOpenFolderStartsTheFileBrowserOnIt) {
  StartSimulator();
  WriteSettings();
  // The scan folder does not exist before the window opens; opening creates it and points
  // DestinationDirectory at it.
  ASSERT_FALSE(fs::exists(folder.File("scan")));
  OpenWindow();
  EXPECT_TRUE(fs::is_directory(folder.File("scan")));
  EXPECT_EQ(settings->DestinationDirectory, folder.File("scan").string());
  EXPECT_EQ(settings->FileNameText->GetValue(), "image-%T-%d");
  // One launch is recorded, and its last argument is the scan folder.
  Click(settings->OpenFolderButton);
  ASSERT_EQ(launcher.Started().size(), 1u);
  EXPECT_EQ(launcher.Started()[0].back(), folder.File("scan").string());
}

}  // namespace
}  // namespace capform_test
