// The bench's configuration tab against the scanner simulator, with a bench that records
// what the tab reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <set>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "client_common/capability_lookups.h"
#include "probex/config/config_panel.h"
#include "client_common/cropping_lookups.h"
#include "client_common/labelize.h"
#include "scanner_api/capabilities.h"
#include "scanner_api/http_transport.h"
#include "simulator/scanner_simulator.h"
#include "tests/gui_support/gui_test.h"
#include "ui_support/accessibility.h"

namespace probex {

using namespace client_common;  // the catalogue and lookups the tab is built from
namespace {

using namespace client_common;  // the catalogue and lookups the tab is built from

// The status expected when the simulator drops a request; the panel then reports this text and
// logs no reply.
const char* const kNoResponse = "No response from scanner. Verify Scanner Name, IP address and Network Connection";

// A small document with every form the tab reads: text and integer lists, the no-primary
// marker, per-value sub-controls, a balance mode with only "Red" and "Blue", one with the
// same label twice, cropping modes with their image lists and a cropping mode without one.
const char* const kTestDocument = R"doc({
  "Configuration": {
    "ColorMode": ["Color", "Gray", "BW", "Color_BW", "color"],
    "ScanSide": ["Both", "Front"],
    "DPI": [200, 300, 600],
    "OutputType": ["Single", "Dual"],
    "ColorDropOut": ["None", "Red"],
    "ColorAutoBrightnessMode": ["Automatic", "Manual"],
    "ColorBalanceMode": ["Neutral", "OnlyRB", "Nothing", "Twice"],
    "ForegroundBoldnessMode": ["None", "On"],
    "BackgroundSmoothingMode": ["None", "Automatic"],
    "BinarizationMode": ["Fixed", "Adaptive"],
    "ColorSharpen": ["None", "Normal"],
    "SkipBlankPages": [0, 1],
    "SkipBlankPagesContent": ["#NoPrimaryControl#"],
    "AutoStart": [0, 1],
    "MaxDocumentLength": ["#NoPrimaryControl#"],
    "MultifeedSensitivity": ["Low", "High"],
    "MultifeedResponse": ["Stop Scanning", "Continue"],
    "PostScanRotation": ["None", "90"],
    "EdgeFill": ["None", "White"],
    "ScanSource": ["Feeder"],
    "ImageBorder": ["None", "Add"],
    "DocumentFeederTimeout": ["#NoPrimaryControl#"],
    "DocumentFeederTimeoutResponse": ["Stop", "Pause"],
    "TransportHandling": ["Normal"],
    "JpegQuality": ["Good", "Best"],
    "HoleFill": [0, 1],
    "CroppingMode": ["Automatic", "Fixed", "FixedToo", "Relative"],
    "CroppingImage": ["EntireDocument", "PartialDocument", "EntireImage"]
  },
  "Defaults": {
    "ColorMode": "Color", "ScanSide": "Both", "DPI": 300, "OutputType": "Single",
    "ColorDropOut": "None", "ColorDropOutAggressiveness": 0,
    "ColorAutoBrightnessMode": "Manual", "ColorBrightness": 5, "ColorContrast": 6,
    "ColorBalanceMode": "Neutral", "ColorBalanceAggressiveness": 1, "ColorBalanceRed": 10,
    "ColorBalanceGreen": 20, "ColorBalanceBlue": 30,
    "ForegroundBoldnessMode": "None", "ForegroundBoldnessAggressiveness": 0,
    "BackgroundSmoothingMode": "Automatic", "BackgroundSmoothingAggressiveness": 3,
    "BinarizationMode": "Fixed", "BinarizationContrast": 40, "ColorSharpen": "Normal",
    "SkipBlankPages": 1, "SkipBlankPagesContent": 5, "AutoStart": 0, "MaxDocumentLength": 5000,
    "MultifeedSensitivity": "Low", "MultifeedResponse": "Stop Scanning", "PostScanRotation": "None",
    "EdgeFill": "White", "ScanSource": "Feeder", "ImageBorder": "None", "DocumentFeederTimeout": 15,
    "DocumentFeederTimeoutResponse": "Stop", "TransportHandling": "Normal", "JpegQuality": "Best",
    "HoleFill": 0, "CroppingMode": "Automatic", "CroppingImage": "EntireDocument",
    "ImageOffsetX": 1, "ImageOffsetY": 2, "ImageWidth": 216, "ImageHeight": 279
  },
  "SubControls": {
    "#NoPrimaryControl#": {
      "MaxDocumentLength": {"MaxDocumentLength": {"Label": "Maximum Length (mm)", "Min": 50, "Max": 863}},
      "SkipBlankPagesContent": {"SkipBlankPagesContent": {"Label": "Content (%)", "Min": 0, "Max": 100}},
      "DocumentFeederTimeout": {"DocumentFeederTimeout": {"Label": "Timeout (s)", "Min": 1, "Max": 300}}
    },
    "Red": {"ColorDropOut": {"ColorDropOutAggressiveness": {"Label": "Aggressiveness", "Min": -10, "Max": 10}}},
    "Manual": {"ColorAutoBrightnessMode": {
      "ColorBrightness": {"Label": "Brightness", "Min": -50, "Max": 50},
      "ColorContrast": {"Label": "Contrast", "Min": -40, "Max": 40}}},
    "Neutral": {"ColorBalanceMode": {
      "ColorBalanceAggressiveness": {"Label": "Aggressiveness", "Min": -2, "Max": 2},
      "ColorBalanceRed": {"Label": "Red", "Min": -50, "Max": 50},
      "ColorBalanceGreen": {"Label": "Green", "Min": -51, "Max": 51},
      "ColorBalanceBlue": {"Label": "Blue", "Min": -52, "Max": 52}}},
    "OnlyRB": {"ColorBalanceMode": {
      "ColorBalanceRed": {"Label": "Red", "Min": 0, "Max": 9},
      "ColorBalanceBlue": {"Label": "Blue", "Min": 0, "Max": 8}}},
    "Twice": {"ColorBalanceMode": {
      "ColorBalanceRed": {"Label": "Red", "Min": 0, "Max": 9},
      "RedAgain": {"Label": "Red", "Min": 1, "Max": 3}}},
    "Automatic": {
      "BackgroundSmoothingMode": {"BackgroundSmoothingAggressiveness": {"Label": "Aggressiveness", "Min": -10, "Max": 10}},
      "CroppingMode": {"CroppingImage": ["EntireDocument", "EntireImage"]}},
    "Fixed": {
      "BinarizationMode": {"BinarizationContrast": {"Label": "Contrast", "Min": 0, "Max": 100}},
      "CroppingMode": {"CroppingImage": ["EntireDocument", "PartialDocument"]}},
    "FixedToo": {"CroppingMode": {"CroppingImage": ["EntireDocument", "PartialDocument"]}},
    "PartialDocument": {"CroppingImage": {
      "ImageOffsetX": {"Label": "Offset X (mm)", "Min": 0, "Max": 300},
      "ImageOffsetY": {"Label": "Offset Y (mm)", "Min": 0, "Max": 400},
      "ImageWidth": {"Label": "Width (mm)", "Min": 1, "Max": 300},
      "ImageHeight": {"Label": "Height (mm)", "Min": 1, "Max": 400}}}
  }
})doc";

// Parsed again on each call, so a test can edit its own copy, as the empty-colour-mode and
// name-change tests do.
Json TestDocument() { return Json::parse(kTestDocument); }

// Takes the bench's place for the panel and records each report in order, so a test can compare
// exactly what the panel reported.
class RecordingBench : public BenchReporting {
 public:
  void ReportStatus(const std::string& text) override { statuses.push_back(text); }
  // Only the HTTP status of a reply reported as failed is kept; the tests compare codes such as
  // 404 and 400.
  void ReportStatusResponse(const scanner_api::HttpReply& reply) override { failedReplies.push_back(reply.status); }
  void PopUp(const std::string& title, const std::string& text) override { popUps.push_back(title + "\n" + text); }
  // Only the label is kept, which shows which button's reply was logged and in what order.
  void LogButtonResponses(const std::string& label, const scanner_api::HttpReply&) override {
    logLabels.push_back(label);
  }
  // Assigning a fresh object empties all four lists, so a test compares only what follows the
  // action under test.
  void Clear() { *this = RecordingBench(); }

  std::vector<std::string> statuses;
  std::vector<long> failedReplies;
  std::vector<std::string> popUps;
  std::vector<std::string> logLabels;
};

// ---- acting as the user ---------------------------------------------------------------

void Choose(wxComboBox* cb, const std::string& text) {
  // The search is exact and case-sensitive, so "color" and "Color" are different entries of the
  // test document.
  const int index = cb->FindString(wxString::FromUTF8(text), true);
  ASSERT_NE(index, wxNOT_FOUND) << "no entry " << text << " in " << cb->GetName();
  // A selection made in code fires no event, so the combo box event is built and sent by hand with
  // the index and text a user's choice would carry.
  cb->SetSelection(index);
  wxCommandEvent event(wxEVT_COMBOBOX, cb->GetId());
  event.SetEventObject(cb);
  event.SetInt(index);
  event.SetString(cb->GetString(index));
  cb->GetEventHandler()->ProcessEvent(event);
}

void Turn(wxSpinCtrl* sc, int value) {
  // As with Choose, setting the value fires nothing, so the spin event is sent explicitly with the
  // new value as its position.
  sc->SetValue(value);
  wxSpinEvent event(wxEVT_SPINCTRL, sc->GetId());
  event.SetEventObject(sc);
  event.SetPosition(value);
  sc->GetEventHandler()->ProcessEvent(event);
}

void Press(wxButton* button) {
  // The event goes through the button's own handler, so handlers bound on the button or its
  // parents run as they would for a click.
  wxCommandEvent event(wxEVT_BUTTON, button->GetId());
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
}

std::vector<std::string> Entries(wxComboBox* cb) {
  std::vector<std::string> entries;
  // Entries are collected in list order and as UTF-8, so they compare with vectors of std::string.
  for (unsigned i = 0; i < cb->GetCount(); ++i) entries.push_back(cb->GetString(i).utf8_string());
  return entries;
}

std::vector<std::string> Keys(const Json& map) {
  std::vector<std::string> keys;
  // Keys come in the object's own order. The tests compare this with the order in which the panel
  // added keys, so the record keeps insertion order.
  for (const auto& [key, value] : map.items()) keys.push_back(key);
  return keys;
}

// Opens a session over HTTP the way a bench start would and returns its id. It returns "" when no
// reply arrives, when the body is not JSON, or when the body has no SessionId.
std::string OpenSession(const std::string& address) {
  scanner_api::HttpRequest request;
  request.method = "POST";
  request.url = "http://" + address + "/api/session";
  const auto reply = scanner_api::SendHttp(request);
  Json body;
  if (!reply.received || !scanner_api::TryParseJson(reply.body, body)) return "";
  return body.value("SessionId", "");
}

// Builds a fault for the first call of the named request, using status 500 unless another is
// given.
sim::Fault MakeFault(const std::string& request, const std::string& kind, long status = 500) {
  sim::Fault fault;
  fault.request = request;
  fault.call = 1;
  fault.kind = kind;
  fault.status = status;
  return fault;
}

// ---- fixture --------------------------------------------------------------------------

class ConfigPanelTest : public testing::Test {
 protected:
  // HTTP is set up once for the whole suite, before any test sends a request.
  static void SetUpTestSuite() { scanner_api::InitHttpOnce(); }

  void StartScanner(sim::Scenario scenario) {
    simulator = std::make_unique<sim::ScannerSimulator>(std::move(scenario));
    // The test stops unless Start returns a positive value, and the address is read only after
    // that.
    ASSERT_GT(simulator->Start(0), 0);
    address = simulator->Address();
  }
  void StartScanner(const Json& capabilities) {
    sim::Scenario scenario;
    scenario.capabilities = capabilities;
    StartScanner(std::move(scenario));
  }

  void MakePanel() {
    // The frame has the same size as the application's frame, so layout positions match.
    frame = new wxFrame(nullptr, wxID_ANY, "Configure Scanner", wxDefaultPosition, wxSize(1050, 750));
    // The panel gets the simulator's address with empty dot and domain. Building it sends nothing,
    // as the first test checks.
    panel = new ConfigPanel(frame, bench, address, "", "");
    frame->Show();
    // Pending events are processed so that layout and visibility are settled before the test reads
    // them.
    gui_test::DrainPending();
  }

  // A session start as the bench makes it: the address parts and a fresh session.
  bool Load() {
    // Each Load opens a new session, so sessionId changes on every call; the last argument is left
    // empty.
    sessionId = OpenSession(address);
    // The result is false when the capabilities document could not be loaded.
    return panel->UpdateConfigPanel(address, "", "", sessionId, std::nullopt);
  }

  void StartAndLoad(const Json& capabilities) {
    StartScanner(capabilities);
    MakePanel();
    ASSERT_TRUE(Load());
  }

  ConfigControl& C(const std::string& key) {
    ConfigControl* control = panel->ControlFor(key);
    // An unknown key adds a test failure naming the key.
    if (!control) ADD_FAILURE() << "no control for " << key;
    return *control;
  }
  // Each helper returns the widget of the control's kind for the key.
  wxComboBox* Cb(const std::string& key) { return C(key).Combo(); }
  wxSpinCtrl* Sc(const std::string& key) { return C(key).Spin(); }
  wxCheckBox* Ck(const std::string& key) { return C(key).Check(); }
  template <typename T>
  T* Named(const char* name) {
    // Looks a child up by its window name. The result is nullptr when the name is missing or the
    // widget has another type.
    return dynamic_cast<T*>(panel->FindWindow(name));
  }
  // The "Configuration" object inside the panel's record; the tests call this the record.
  const Json& Record() { return panel->ConfigDict()["Configuration"]; }
  std::set<std::string> ShownKeys() {
    std::set<std::string> shown;
    // Walks the whole catalogue, so a key added to the catalogue is covered as well.
    for (const auto& controlEntry : ControlCatalogue())
      if (C(controlEntry.key).IsShown()) shown.insert(controlEntry.key);
    return shown;
  }

  RecordingBench bench;
  std::unique_ptr<sim::ScannerSimulator> simulator;
  std::string address;
  std::string sessionId;
  wxFrame* frame = nullptr;
  ConfigPanel* panel = nullptr;
};

// ---- construction and first load ------------------------------------------------------

TEST_F(ConfigPanelTest, BeforeAnyLoadOnlyTheFixedControlsShowAndOnlyDpiHasACaption) {
  // Before any load, six fixed controls show, every other control hides, and no capabilities
  // request has gone out.
  StartScanner(TestDocument());
  MakePanel();
  const std::set<std::string> always = {"ColorMode", "ScanSide", "DPI", "MaxDocumentLength", "SkipBlankPages",
                                        "AutoStart"};
  EXPECT_EQ(ShownKeys(), always);
  for (const auto& controlEntry : ControlCatalogue()) {
    SCOPED_TRACE(controlEntry.key);
    // DPI's caption text is set from the start, but its label stays hidden until a load; the other
    // five shown controls have empty, shown labels.
    const bool labelShown = always.count(controlEntry.key) && controlEntry.key != "DPI";
    EXPECT_EQ(C(controlEntry.key).Label()->IsShown(), labelShown);
    EXPECT_EQ(C(controlEntry.key).LabelText(), controlEntry.key == "DPI" ? "DPI" : "");
  }
  // The record starts as an empty Configuration object.
  EXPECT_EQ(panel->ConfigDict(), Json::parse(R"({"Configuration": {}})"));
  EXPECT_EQ(Named<wxTextCtrl>("setConfigCtl")->GetValue(), "");
  EXPECT_EQ(Named<wxTextCtrl>("configDataCtl")->GetValue(), "");
  EXPECT_TRUE(Named<wxButton>("getConfigBtn")->IsShown());
  EXPECT_TRUE(Named<wxButton>("setConfigBtn")->IsEnabled());
  EXPECT_TRUE(simulator->RequestsFor("GetCapabilities").empty());
}

// One load of the test document must make one capabilities request. It fills lists and defaults,
// sets captions from their three sources, chooses which controls show, and writes record keys in
// the order the handlers run.
TEST_F(ConfigPanelTest, FirstLoadFillsListsValuesCaptionsAndTheRecordInHandlerOrder) {
  StartAndLoad(TestDocument());

  const auto requests = simulator->RequestsFor("GetCapabilities");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  // The query asks for the V2 form of the document.
  EXPECT_EQ(requests[0].target, "/api/scanner/capabilities?V2");
  EXPECT_EQ(bench.logLabels, std::vector<std::string>{"Get Capabilities"});
  // After a load the lists count as up to date, so later loads reuse them.
  EXPECT_TRUE(panel->CbListsUpdated());

  // Lists and the values put into the widgets.
  EXPECT_EQ(Entries(Cb("DPI")), (std::vector<std::string>{"200", "300", "600"}));
  EXPECT_EQ(Entries(Cb("ScanSide")), (std::vector<std::string>{"Both", "Front"}));
  EXPECT_EQ(Cb("DPI")->GetValue(), "300");
  EXPECT_EQ(Cb("ColorMode")->GetValue(), "Color");
  EXPECT_EQ(Cb("MultifeedResponse")->GetValue(), "Stop Scanning");
  EXPECT_TRUE(Ck("SkipBlankPages")->GetValue());
  EXPECT_FALSE(Ck("AutoStart")->GetValue());
  // The cropping mode's own image list replaced the full one, first entry selected.
  EXPECT_EQ(Entries(Cb("CroppingImage")), (std::vector<std::string>{"EntireDocument", "EntireImage"}));
  EXPECT_EQ(Cb("CroppingImage")->GetValue(), "EntireDocument");
  // Range first, then the value: 5000 is outside 50..863 and the spin control clamps it.
  EXPECT_EQ(Sc("MaxDocumentLength")->GetMin(), 50);
  EXPECT_EQ(Sc("MaxDocumentLength")->GetMax(), 863);
  EXPECT_EQ(Sc("MaxDocumentLength")->GetValue(), 863);
  // Balance and brightness take their values from Defaults and their ranges from the Neutral and
  // Manual records chosen by the default modes; Red's range is -50..50.
  EXPECT_EQ(Sc("ColorBalanceRed")->GetValue(), 10);
  EXPECT_EQ(Sc("ColorBalanceRed")->GetMin(), -50);
  EXPECT_EQ(Sc("ColorBrightness")->GetValue(), 5);

  // Captions come from three sources: the key split into words, a sub-control record's "Label", or
  // nothing until a walk finds a record.
  const std::map<std::string, std::string> captions = {
      {"ColorMode", "Color Mode"},
      {"DPI", "DPI"},
      {"MaxDocumentLength", "Maximum Length (mm)"},
      {"SkipBlankPagesContent", "Skip Blank Pages Content"},
      {"ColorAutoBrightnessMode", "Color Auto Brightness Mode"},
      {"ColorBalanceRed", "Red"},
      {"ColorBrightness", "Brightness"},
      {"ColorContrast", "Contrast"},
      {"BackgroundSmoothingAggressiveness", "Aggressiveness"},
      {"DocumentFeederTimeout", "Document Feeder Timeout"},
      {"ImageOffsetX", "Offset X (mm)"},
      {"ImageHeight", "Height (mm)"},
      {"CroppingImage", "Cropping Image"},
      {"ColorDropOutAggressiveness", ""},  // left to its walk, which found nothing yet
  };
  for (const auto& [key, caption] : captions) EXPECT_EQ(C(key).LabelText(), caption) << key;

  // The default mode, Color, shows its five mode combos plus the spins of the Manual, Neutral and
  // Automatic records. OutputType, ColorDropOut and BinarizationMode stay hidden.
  const std::set<std::string> shown = {
      "ColorMode", "ScanSide", "DPI", "MaxDocumentLength", "SkipBlankPages", "AutoStart",
      // the colour set and what its walks found
      "ColorAutoBrightnessMode", "ColorBrightness", "ColorContrast", "ColorBalanceMode",
      "ColorBalanceAggressiveness", "ColorBalanceRed", "ColorBalanceGreen", "ColorBalanceBlue",
      "ForegroundBoldnessMode", "BackgroundSmoothingMode", "BackgroundSmoothingAggressiveness", "ColorSharpen",
      // what the scanner lists
      "SkipBlankPagesContent", "MultifeedSensitivity", "MultifeedResponse", "PostScanRotation", "EdgeFill",
      "ScanSource", "ImageBorder", "DocumentFeederTimeout", "DocumentFeederTimeoutResponse", "TransportHandling",
      "JpegQuality", "HoleFill", "CroppingMode", "CroppingImage"};
  EXPECT_EQ(ShownKeys(), shown);
  EXPECT_TRUE(C("DPI").Label()->IsShown());

  // The colour set's handlers, the mode itself, then the supported controls' handlers.
  EXPECT_EQ(Keys(Record()),
            (std::vector<std::string>{"ColorAutoBrightnessMode", "ColorBalanceMode", "ForegroundBoldnessMode",
                                      "BackgroundSmoothingMode", "ColorSharpen", "ColorMode", "MultifeedSensitivity",
                                      "MultifeedResponse", "PostScanRotation", "EdgeFill", "ScanSource",
                                      "SkipBlankPagesContent", "ImageBorder", "DocumentFeederTimeout",
                                      "DocumentFeederTimeoutResponse", "TransportHandling", "JpegQuality",
                                      "HoleFill", "CroppingMode", "CroppingImage"}));
  // The body is compact JSON apart from its two line breaks. "Stop Scanning" is sent as
  // "StopScanning", without the space the list shows.
  EXPECT_EQ(panel->ConfigData(),
            "{\"Configuration\":\n"
            "{\"ColorAutoBrightnessMode\":\"Manual\",\"ColorBalanceMode\":\"Neutral\","
            "\"ForegroundBoldnessMode\":\"None\",\"BackgroundSmoothingMode\":\"Automatic\",\"ColorSharpen\":\"Normal\","
            "\"ColorMode\":\"Color\",\"MultifeedSensitivity\":\"Low\",\"MultifeedResponse\":\"StopScanning\","
            "\"PostScanRotation\":\"None\",\"EdgeFill\":\"White\",\"ScanSource\":\"Feeder\","
            "\"SkipBlankPagesContent\":5,\"ImageBorder\":\"None\",\"DocumentFeederTimeout\":15,"
            "\"DocumentFeederTimeoutResponse\":\"Stop\",\"TransportHandling\":\"Normal\",\"JpegQuality\":\"Best\","
            "\"HoleFill\":0,\"CroppingMode\":\"Automatic\",\"CroppingImage\":\"EntireDocument\"}\n"
            "}");
  EXPECT_EQ(Named<wxTextCtrl>("configDataCtl")->GetValue().utf8_string(), panel->ConfigData());
  // The URL field shows the PUT target for the current session.
  EXPECT_EQ(Named<wxTextCtrl>("setConfigCtl")->GetValue().utf8_string(),
            "http://" + address + "/api/session?SessionId=" + sessionId);
  // A successful load reports no status.
  EXPECT_TRUE(bench.statuses.empty());
}

TEST_F(ConfigPanelTest, ASparseDocumentHidesWhatItDoesNotListYetTheRecordHoldsEveryKey) {
  StartAndLoad(Json::parse(R"({"Configuration": {"ColorMode": ["Color"], "DPI": [100]},
                               "Defaults": {"ColorMode": "Color"}})"));
  EXPECT_EQ(C("MaxDocumentLength").LabelText(), "?");
  EXPECT_EQ(Sc("MaxDocumentLength")->GetMin(), 0);
  EXPECT_EQ(Sc("MaxDocumentLength")->GetMax(), 0);
  EXPECT_EQ(C("ColorBrightness").LabelText(), "?");
  EXPECT_EQ(ShownKeys(), (std::set<std::string>{"ColorMode", "ScanSide", "DPI", "MaxDocumentLength",
                                                "SkipBlankPages", "AutoStart", "ColorAutoBrightnessMode",
                                                "ColorBalanceMode", "ForegroundBoldnessMode",
                                                "BackgroundSmoothingMode"}));
  // Unlisted combo boxes write empty text, spin controls and check boxes their value.
  for (const char* key : {"MultifeedSensitivity", "ColorSharpen", "CroppingMode", "CroppingImage", "ScanSource"})
    EXPECT_EQ(Record()[key], Json("")) << key;
  EXPECT_EQ(Record()["DocumentFeederTimeout"], Json(0));
  EXPECT_EQ(Record()["SkipBlankPagesContent"], Json(0));
  EXPECT_EQ(Record()["HoleFill"], Json(0));
  // Empty texts still leave no space anywhere in the body.
  EXPECT_EQ(panel->ConfigData().find(' '), std::string::npos);
}

// A DPI no 64-bit integer holds is not offered (before, it showed as chosen while the record
// kept the previous one); a range bound beyond what a spin control holds is cut to its limit.
TEST_F(ConfigPanelTest, NumbersBeyondTheIntegerLimitsAreNotOffered) {
  // Only 200 and the signed 64-bit maximum survive. Values above that maximum, below the minimum,
  // or written as a double are dropped.
  StartAndLoad(Json::parse(R"({"Configuration": {"ColorMode": ["Color"],
      "DPI": [200, 9223372036854775807, 9223372036854775808, 18446744073709551616, 1e300, -9223372036854775809]},
      "Defaults": {"ColorMode": "Color", "DPI": 200},
      "SubControls": {"#NoPrimaryControl#": {
        "DocumentFeederTimeout": {"DocumentFeederTimeout": {"Label": "T", "Min": -1e300, "Max": 18446744073709551616}}}}})"));
  EXPECT_EQ(Entries(Cb("DPI")), (std::vector<std::string>{"200", "9223372036854775807"}));
  Choose(Cb("DPI"), "9223372036854775807");
  // The record holds the chosen value as a 64-bit integer, not as a double.
  EXPECT_EQ(Record()["DPI"], Json(9223372036854775807LL));
  Choose(Cb("DPI"), "200");
  EXPECT_EQ(Record()["DPI"], Json(200));
  // Bounds of -1e300 and 2^64 are cut to the limits of int.
  EXPECT_EQ(Sc("DocumentFeederTimeout")->GetMin(), INT_MIN);
  EXPECT_EQ(Sc("DocumentFeederTimeout")->GetMax(), INT_MAX);
}

// Against the simulator's bundled document, each combo list and caption must match the lookups the
// panel is built from, and the scanner must accept a Set Config of the record.
TEST_F(ConfigPanelTest, ListsAndCaptionsFollowTheBundledDocumentAndTheScannerAcceptsTheRecord) {
  StartScanner(sim::Scenario{});
  MakePanel();
  ASSERT_TRUE(Load());
  const Json doc = sim::ScannerSimulator::BundledCapabilities();
  // The cropping image list is the default cropping mode's own, when it has one.
  std::vector<std::string> images = CroppingImagesForMode(doc, ValueText(DefaultValue(doc, "CroppingMode", "")));
  if (images.empty()) images = ChoiceTexts(AllowedValues(doc, "CroppingImage"));
  for (const auto& controlEntry : ControlCatalogue()) {
    SCOPED_TRACE(controlEntry.key);
    if (controlEntry.kind == WidgetKind::Combo) {
      // DPI uses its own text form, CroppingImage uses the list worked out above, and every other
      // combo uses its allowed values.
      EXPECT_EQ(Entries(Cb(controlEntry.key)), controlEntry.key == "DPI"             ? DpiChoiceTexts(doc)
                                       : controlEntry.key == "CroppingImage" ? images
                                                                     : ChoiceTexts(AllowedValues(doc, controlEntry.key)));
    }
    if (controlEntry.label == LabelSource::Labelize) {
      EXPECT_EQ(C(controlEntry.key).LabelText(), Labelize(controlEntry.key));
    }
    if (controlEntry.label == LabelSource::RangeLabel) {
      EXPECT_EQ(C(controlEntry.key).LabelText(), LabelAt(doc, controlEntry.rangePath, "?"));
    }
  }
  Choose(Cb("DPI"), "600");
  EXPECT_EQ(Record()["DPI"], Json(600));

  Press(Named<wxButton>("setConfigBtn"));
  const auto sets = simulator->RequestsFor("SetConfiguration");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].method, "PUT");
  EXPECT_EQ(sets[0].target, "/api/session?SessionId=" + sessionId);
  // The PUT body is exactly the text the panel shows, with no spaces.
  EXPECT_EQ(sets[0].body, panel->ConfigData());
  EXPECT_EQ(sets[0].body.find(' '), std::string::npos);
  EXPECT_EQ(bench.statuses, std::vector<std::string>{"Configuration Data Sent"});
  EXPECT_TRUE(bench.failedReplies.empty());
  EXPECT_EQ(bench.logLabels.back(), "Set Config");
  // The simulator's stored configuration confirms that the chosen DPI arrived.
  EXPECT_EQ(simulator->LastConfiguration()["DPI"], Json(600));
}

// ---- colour mode ----------------------------------------------------------------------

TEST_F(ConfigPanelTest, EachColourModeShowsItsSetAndAddsItsKeysInHandlerOrder) {
  // Each case gives the mode combos that must show with their labels, whether SkipBlankPages is
  // ticked and enabled, and the keys the record gains after its existing ones.
  struct Case {
    const char* mode;
    std::set<std::string> modeCombos;
    bool skipTickedAndEnabled;
    std::vector<std::string> newKeys;
  };
  const std::set<std::string> combined = {"ColorDropOut",           "OutputType",           "ColorAutoBrightnessMode",
                                          "ColorBalanceMode",       "ForegroundBoldnessMode", "BackgroundSmoothingMode",
                                          "BinarizationMode",       "ColorSharpen"};
  // The combined modes write SkipBlankPages as 0 before their own combos' keys.
  const std::vector<std::string> combinedKeys = {"SkipBlankPages", "ColorDropOut", "OutputType", "BinarizationMode"};
  const std::vector<Case> cases = {
      {"Color",
       {"ColorAutoBrightnessMode", "ColorBalanceMode", "ForegroundBoldnessMode", "BackgroundSmoothingMode",
        "ColorSharpen"},
       true,
       {}},
      {"Gray",
       {"ColorDropOut", "ColorAutoBrightnessMode", "ForegroundBoldnessMode", "BackgroundSmoothingMode",
        "ColorSharpen"},
       true,
       {"ColorDropOut"}},
      {"BW", {"ColorDropOut", "BinarizationMode"}, true, {"BinarizationMode", "ColorDropOut"}},
      {"Color_BW", combined, false, combinedKeys},
      {"color", combined, false, combinedKeys},  // not "Color": the comparison is exact
  };
  const std::vector<std::string> modeCombos = {"ColorDropOut",     "OutputType",
                                               "ColorAutoBrightnessMode", "ColorBalanceMode",
                                               "ForegroundBoldnessMode",  "BackgroundSmoothingMode",
                                               "BinarizationMode",        "ColorSharpen"};
  StartScanner(TestDocument());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Each case gets a new panel, so each mode starts from the load's record and not from the
    // previous case's.
    MakePanel();
    ASSERT_TRUE(Load());
    const std::vector<std::string> before = Keys(Record());
    Choose(Cb("ColorMode"), c.mode);

    std::set<std::string> shownCombos;
    for (const auto& key : modeCombos)
      if (C(key).IsShown() && C(key).Label()->IsShown()) shownCombos.insert(key);
    EXPECT_EQ(shownCombos, c.modeCombos);
    EXPECT_TRUE(C("DPI").Label()->IsShown());
    // Color, Gray and BW leave SkipBlankPages ticked and enabled, while the combined modes clear
    // and disable it.
    EXPECT_EQ(Ck("SkipBlankPages")->GetValue(), c.skipTickedAndEnabled);
    EXPECT_EQ(Ck("SkipBlankPages")->IsEnabled(), c.skipTickedAndEnabled);
    if (!c.skipTickedAndEnabled) {
      EXPECT_EQ(Record()["SkipBlankPages"], Json(0));
    }

    // Keys are never removed: the colour keys stay whatever the new mode.
    std::vector<std::string> after = Keys(Record());
    ASSERT_GE(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    // Color adds no keys because its handlers already wrote them at load; BW adds BinarizationMode
    // before ColorDropOut.
    EXPECT_EQ(std::vector<std::string>(after.begin() + before.size(), after.end()), c.newKeys);
    EXPECT_EQ(Record()["ColorMode"], Json(c.mode));
    // ColorBalanceMode keeps its Neutral load value even where the new mode hides its combo.
    EXPECT_EQ(Record()["ColorBalanceMode"], Json("Neutral"));
    EXPECT_NE(panel->ConfigData().find(std::string("\"ColorMode\":\"") + c.mode + "\""), std::string::npos);
    // The frame is destroyed and events drained before the next case builds its panel.
    frame->Destroy();
    gui_test::DrainPending();
  }
}

// With no default colour mode, the record holds "" and the combined-mode controls show.
// SkipBlankPages is cleared, but the load's last step enables it again.
TEST_F(ConfigPanelTest, AnEmptyColourModeIsTheCombinedModeAndTheLoadEnablesSkipBlankPagesAgain) {
  Json doc = TestDocument();
  doc["Defaults"].erase("ColorMode");
  StartAndLoad(doc);
  EXPECT_EQ(Record()["ColorMode"], Json(""));
  EXPECT_TRUE(C("OutputType").IsShown());
  EXPECT_TRUE(C("BinarizationMode").IsShown());
  EXPECT_FALSE(Ck("SkipBlankPages")->GetValue());
  EXPECT_TRUE(Ck("SkipBlankPages")->IsEnabled()) << "the load ends by enabling the session-bound controls";
  EXPECT_EQ(Record()["SkipBlankPages"], Json(0));
}

// ---- sub-control walks ----------------------------------------------------------------

TEST_F(ConfigPanelTest, BalanceModesShowTheSpinControlsTheirEntryNames) {
  // Each balance mode shows only the spins its record names by label, with ranges from that
  // record. The load's values are clamped into those ranges: 10 becomes 9 for Red's 0..9, and 30
  // becomes 8 for Blue's 0..8.
  struct Spin {
    const char* key;
    int min, max, value;
  };
  struct Case {
    const char* mode;
    std::vector<Spin> shown;
  };
  const std::vector<Case> cases = {
      {"Neutral",
       {{"ColorBalanceAggressiveness", -2, 2, 1},
        {"ColorBalanceRed", -50, 50, 10},
        {"ColorBalanceGreen", -51, 51, 20},
        {"ColorBalanceBlue", -52, 52, 30}}},
      {"OnlyRB", {{"ColorBalanceRed", 0, 9, 9}, {"ColorBalanceBlue", 0, 8, 8}}},  // values clamped into range
      {"Nothing", {}},
      {"Twice", {{"ColorBalanceRed", 1, 3, 3}}},  // the later of two "Red" entries sets the range
  };
  const std::vector<std::string> balanceSpins = {"ColorBalanceAggressiveness", "ColorBalanceRed",
                                                 "ColorBalanceGreen", "ColorBalanceBlue"};
  StartAndLoad(TestDocument());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // All cases run on one panel in turn, so each starts from the controls the previous case left.
    Choose(Cb("ColorBalanceMode"), c.mode);
    EXPECT_EQ(Record()["ColorBalanceMode"], Json(c.mode));
    for (const auto& key : balanceSpins) {
      const auto it = std::find_if(c.shown.begin(), c.shown.end(), [&](const Spin& s) { return s.key == key; });
      // A spin and its label are shown or hidden together.
      EXPECT_EQ(C(key).IsShown(), it != c.shown.end()) << key;
      EXPECT_EQ(C(key).Label()->IsShown(), it != c.shown.end()) << key;
      if (it == c.shown.end()) continue;
      EXPECT_EQ(Sc(key)->GetMin(), it->min) << key;
      EXPECT_EQ(Sc(key)->GetMax(), it->max) << key;
      EXPECT_EQ(Sc(key)->GetValue(), it->value) << key;
    }
    // Showing a sub-control writes nothing into the record.
    for (const auto& key : balanceSpins) EXPECT_FALSE(Record().contains(key)) << key;
  }
  // The caption is still the "Red" from the last mode that showed the control.
  EXPECT_EQ(C("ColorBalanceRed").LabelText(), "Red");
  // Turning a shown spin is what writes its key; showing it never does.
  Turn(Sc("ColorBalanceRed"), 2);
  EXPECT_EQ(Record()["ColorBalanceRed"], Json(2));
  EXPECT_NE(panel->ConfigData().find("\"ColorBalanceRed\":2"), std::string::npos);
}

TEST_F(ConfigPanelTest, ModeWalksFindTheirSubControlByLabel) {
  // A mode combo's spin is found by label within the chosen value's record. A value without a
  // record, or a record without that control, hides the spin.
  struct Case {
    const char* colourMode;
    const char* modeKey;
    const char* value;
    const char* spinKey;
    bool shown;
    const char* caption;
    int min, max;
  };
  const std::vector<Case> cases = {
      {"Gray", "ColorDropOut", "Red", "ColorDropOutAggressiveness", true, "Aggressiveness", -10, 10},
      {"Gray", "ColorDropOut", "None", "ColorDropOutAggressiveness", false, "", 0, 0},
      {"BW", "BinarizationMode", "Fixed", "BinarizationContrast", true, "Contrast", 0, 100},
      {"BW", "BinarizationMode", "Adaptive", "BinarizationContrast", false, "", 0, 0},
      {"Color", "ColorAutoBrightnessMode", "Automatic", "ColorBrightness", false, "", 0, 0},
      {"Color", "ColorAutoBrightnessMode", "Manual", "ColorContrast", true, "Contrast", -40, 40},
      {"Color", "BackgroundSmoothingMode", "None", "BackgroundSmoothingAggressiveness", false, "", 0, 0},
      {"Color", "ForegroundBoldnessMode", "On", "ForegroundBoldnessAggressiveness", false, "", 0, 0},
  };
  StartAndLoad(TestDocument());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.modeKey) + " " + c.value);
    // The colour mode is chosen first, so the mode combo under test is showing before it is used.
    Choose(Cb("ColorMode"), c.colourMode);
    Choose(Cb(c.modeKey), c.value);
    EXPECT_EQ(Record()[c.modeKey], Json(c.value));
    EXPECT_EQ(C(c.spinKey).IsShown(), c.shown);
    // A hidden control has no caption or range to check.
    if (!c.shown) continue;
    EXPECT_EQ(C(c.spinKey).LabelText(), c.caption);
    EXPECT_EQ(Sc(c.spinKey)->GetMin(), c.min);
    EXPECT_EQ(Sc(c.spinKey)->GetMax(), c.max);
  }
}

// ---- cropping -------------------------------------------------------------------------

TEST_F(ConfigPanelTest, CroppingModeReplacesOrKeepsTheImageListAndPartialDocumentBringsOffsets) {
  StartAndLoad(TestDocument());
  const std::vector<std::string> fixedList = {"EntireDocument", "PartialDocument"};
  // The steps run in order on one panel. Each checks the image list, the chosen image, both record
  // values, and whether the four offset controls show.
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> images;
    const char* image;
    const char* mode;
    bool offsetsShown;
  };
  const std::vector<Step> steps = {
      {"a mode with another list selects its first entry", [&] { Choose(Cb("CroppingMode"), "Fixed"); },
       fixedList, "EntireDocument", "Fixed", false},
      {"the image with sub-controls", [&] { Choose(Cb("CroppingImage"), "PartialDocument"); }, fixedList,
       "PartialDocument", "Fixed", true},
      {"a mode with the same list keeps the image", [&] { Choose(Cb("CroppingMode"), "FixedToo"); }, fixedList,
       "PartialDocument", "FixedToo", true},
      {"a mode without a list keeps list and image", [&] { Choose(Cb("CroppingMode"), "Relative"); }, fixedList,
       "PartialDocument", "Relative", true},
      {"a colour mode change hides the offsets", [&] { Choose(Cb("ColorMode"), "Gray"); }, fixedList,
       "PartialDocument", "Relative", false},
      {"choosing the image again brings them back", [&] { Choose(Cb("CroppingImage"), "PartialDocument"); },
       fixedList, "PartialDocument", "Relative", true},
      {"an image without sub-controls", [&] { Choose(Cb("CroppingImage"), "EntireDocument"); }, fixedList,
       "EntireDocument", "Relative", false},
  };
  // The colour mode step hides the offsets even though the image stays PartialDocument; choosing
  // that image again runs its walk and shows them.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(Entries(Cb("CroppingImage")), step.images);
    EXPECT_EQ(Cb("CroppingImage")->GetValue().utf8_string(), step.image);
    EXPECT_EQ(Record()["CroppingImage"], Json(step.image));
    EXPECT_EQ(Record()["CroppingMode"], Json(step.mode));
    for (const char* key : {"ImageOffsetX", "ImageOffsetY", "ImageWidth", "ImageHeight"}) {
      EXPECT_EQ(C(key).IsShown(), step.offsetsShown) << key;
      EXPECT_EQ(C(key).Label()->IsShown(), step.offsetsShown) << key;
    }
  }
  // Captions, ranges and values came from the "PartialDocument" records at load.
  Choose(Cb("CroppingImage"), "PartialDocument");
  EXPECT_EQ(C("ImageWidth").LabelText(), "Width (mm)");
  EXPECT_EQ(Sc("ImageWidth")->GetMax(), 300);
  EXPECT_EQ(Sc("ImageWidth")->GetValue(), 216);
  EXPECT_EQ(Sc("ImageOffsetY")->GetValue(), 2);
  // The shown width was never written at load; only turning the spin writes it.
  EXPECT_FALSE(Record().contains("ImageWidth"));
  Turn(Sc("ImageWidth"), 100);
  EXPECT_EQ(Record()["ImageWidth"], Json(100));
}

// Ticking or clearing the check box runs the same no-primary walk, so the content spin stays shown
// with range 0..100 and value 5.
TEST_F(ConfigPanelTest, SkipBlankPagesRunsItsOwnWalkWhateverTheTick) {
  StartAndLoad(TestDocument());
  for (bool tick : {false, true}) {
    SCOPED_TRACE(tick);
    // SetValue fires no event, so the check box event is built with the tick as its int and
    // processed by hand.
    Ck("SkipBlankPages")->SetValue(tick);
    wxCommandEvent event(wxEVT_CHECKBOX, Ck("SkipBlankPages")->GetId());
    event.SetEventObject(Ck("SkipBlankPages"));
    event.SetInt(tick);
    Ck("SkipBlankPages")->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ(Record()["SkipBlankPages"], Json(tick ? 1 : 0));
    EXPECT_TRUE(C("SkipBlankPagesContent").IsShown());
    EXPECT_EQ(Sc("SkipBlankPagesContent")->GetMax(), 100);
    EXPECT_EQ(Sc("SkipBlankPagesContent")->GetValue(), 5);
  }
}

// ---- layout and accessibility ---------------------------------------------------------

TEST_F(ConfigPanelTest, AHiddenControlLeavesItsCellEmpty) {
  StartAndLoad(TestDocument());
  const int aggressivenessX = Sc("ColorBalanceAggressiveness")->GetPosition().x;
  const int redX = Sc("ColorBalanceRed")->GetPosition().x;
  const int greenX = Sc("ColorBalanceGreen")->GetPosition().x;
  const int blueY = Sc("ColorBalanceBlue")->GetPosition().y;
  ASSERT_LT(aggressivenessX, redX);
  ASSERT_LT(redX, greenX);
  Choose(Cb("ColorBalanceMode"), "OnlyRB");
  ASSERT_FALSE(C("ColorBalanceAggressiveness").IsShown());
  EXPECT_EQ(Sc("ColorBalanceRed")->GetPosition().x, redX);
  EXPECT_EQ(Sc("ColorBalanceBlue")->GetPosition().y, blueY);
  // Blue's cell opens a new row pair, in the same column as ColorMode.
  EXPECT_EQ(Sc("ColorBalanceBlue")->GetPosition().x, Cb("ColorMode")->GetPosition().x) << "blue opens row pair 4";
}

// Before a load, a control's accessible name comes from its key's words or a fixed text. Once a
// load or walk sets a caption, the name follows that caption.
TEST_F(ConfigPanelTest, ControlsAreNamedForAssistiveTechnologyAndFollowTheirCaptions) {
  StartScanner(TestDocument());
  MakePanel();
  EXPECT_EQ(ui_support::GetAccessibleName(Named<wxWindow>("ecdoAggressivenessSc")), "Color Drop Out Aggressiveness");
  EXPECT_EQ(ui_support::GetAccessibleName(Named<wxWindow>("dpiCb")), "DPI");
  EXPECT_EQ(ui_support::GetAccessibleName(Named<wxWindow>("setConfigCtl")), "Configuration URL");
  ASSERT_TRUE(Load());
  // Gray, then Red, runs the drop-out walk, which sets the caption "Aggressiveness" and the
  // accessible name with it.
  Choose(Cb("ColorMode"), "Gray");
  Choose(Cb("ColorDropOut"), "Red");
  const std::map<std::string, std::string> names = {
      {"colorModeCb", "Color Mode"},
      {"maxDocLengthSc", "Maximum Length (mm)"},
      {"ecdoAggressivenessSc", "Aggressiveness"},
      {"skipBlankPagesCk", "Skip Blank Pages"},
      {"imageOffsetXSc", "Offset X (mm)"},
      {"configDataCtl", "Configuration Data"},
      {"getConfigBtn", "Get Config"},
  };
  for (const auto& [name, accessible] : names)
    EXPECT_EQ(ui_support::GetAccessibleName(Named<wxWindow>(name.c_str())), accessible) << name;
}

// ---- Get Config, Set Config, End Session ----------------------------------------------

TEST_F(ConfigPanelTest, GetConfigReplacesTheRecordAndTheWidgetsShowTheScannersValues) {
  sim::Scenario scenario;
  scenario.capabilities = TestDocument();
  sim::Fault reply = MakeFault("GetSession", "json");
  reply.json = Json::parse(R"({
    "Status": {"State": "In Session", "ErrorNum": 0, "NumImagesScanned": 0, "NumImagesStored": 0, "PercentAvailable": 100},
    "Configuration": {"ColorMode": "BW", "DPI": 600, "ScanSide": "Front", "BinarizationMode": "Fixed",
                      "BinarizationContrast": 70, "ColorBalanceMode": "OnlyRB", "SkipBlankPages": 0}})");
  scenario.faults.push_back(reply);
  StartScanner(std::move(scenario));
  MakePanel();
  ASSERT_TRUE(Load());
  // Cleared so that only the reports of the Get Config press are compared.
  bench.Clear();

  Press(Named<wxButton>("getConfigBtn"));
  const auto gets = simulator->RequestsFor("GetSession");
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0].target, "/api/session?SessionId=" + sessionId);
  EXPECT_EQ(bench.logLabels, std::vector<std::string>{"Get Config"});
  EXPECT_EQ(bench.statuses, std::vector<std::string>{"Configuration Data Retrieved"});
  EXPECT_EQ(simulator->RequestsFor("GetCapabilities").size(), 1u) << "the document is loaded once";

  EXPECT_EQ(panel->ConfigDict()["Status"], reply.json["Status"]) << "carried along";
  const std::vector<std::string> replyKeys = Keys(reply.json["Configuration"]);
  const std::vector<std::string> keys = Keys(Record());
  ASSERT_GE(keys.size(), replyKeys.size());
  EXPECT_TRUE(std::equal(replyKeys.begin(), replyKeys.end(), keys.begin()));
  for (const auto& key : replyKeys) EXPECT_EQ(Record()[key], reply.json["Configuration"][key]) << key;
  // The reply's OnlyRB mode shows the Red spin but does not write its key.
  EXPECT_FALSE(Record().contains("ColorBalanceRed"));

  EXPECT_EQ(Cb("ColorMode")->GetValue(), "BW");
  EXPECT_EQ(Cb("DPI")->GetValue(), "600");
  EXPECT_EQ(Cb("ScanSide")->GetValue(), "Front");
  EXPECT_FALSE(Ck("SkipBlankPages")->GetValue());
  EXPECT_TRUE(C("BinarizationContrast").IsShown());
  EXPECT_EQ(Sc("BinarizationContrast")->GetValue(), 70);
  EXPECT_FALSE(C("ColorBalanceMode").IsShown()) << "bitonal mode";
  // The reply holds no SkipBlankPagesContent, so the no-primary walk finds nothing to show.
  EXPECT_FALSE(C("SkipBlankPagesContent").IsShown()) << "the reply holds no content value";
  EXPECT_EQ(Named<wxTextCtrl>("configDataCtl")->GetValue().utf8_string(), panel->ConfigData());
}

TEST_F(ConfigPanelTest, FailedGetAndSetConfigChangeNothingAndSayWhy) {
  // A failing Get or Set Config must leave the record, body and widgets as they were. The bench
  // gets a status text, a failed status code or a log label, depending on how it failed.
  struct Case {
    const char* what;
    const char* button;
    sim::Fault fault;
    std::vector<std::string> statuses;
    std::vector<long> failedReplies;
    std::vector<std::string> logLabels;
  };
  const std::string noConfiguration =
      "Get Config: the scanner's reply holds no Configuration; the settings shown are unchanged";
  // A JSON reply with only Status gets the same message as a body that is not JSON.
  sim::Fault statusOnly = MakeFault("GetSession", "json");
  statusOnly.json = Json::parse(R"({"Status": {"State": "In Session", "ErrorNum": 0}})");
  // An error status is logged and passed on as a failed reply without a status text. A dropped
  // request reports the no-response text and logs nothing.
  const std::vector<Case> cases = {
      {"get: error status", "getConfigBtn", MakeFault("GetSession", "http-error", 404), {}, {404}, {"Get Config"}},
      {"get: no answer", "getConfigBtn", MakeFault("GetSession", "drop"), {kNoResponse}, {}, {}},
      {"get: not JSON", "getConfigBtn", MakeFault("GetSession", "not-json"), {noConfiguration}, {}, {"Get Config"}},
      {"get: no Configuration", "getConfigBtn", statusOnly, {noConfiguration}, {}, {"Get Config"}},
      {"set: error status", "setConfigBtn", MakeFault("SetConfiguration", "http-error", 400), {}, {400},
       {"Set Config"}},
      {"set: no answer", "setConfigBtn", MakeFault("SetConfiguration", "drop"), {kNoResponse}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Scenario scenario;
    scenario.capabilities = TestDocument();
    scenario.faults.push_back(c.fault);
    StartScanner(std::move(scenario));
    MakePanel();
    ASSERT_TRUE(Load());
    // This change comes after the load, so the check also shows that a failure does not undo the
    // user's choices.
    Choose(Cb("ColorBalanceMode"), "OnlyRB");
    const Json record = panel->ConfigDict();
    const std::string body = panel->ConfigData();
    bench.Clear();

    Press(Named<wxButton>(c.button));
    EXPECT_EQ(bench.statuses, c.statuses);
    EXPECT_EQ(bench.failedReplies, c.failedReplies);
    EXPECT_EQ(bench.logLabels, c.logLabels);
    EXPECT_EQ(panel->ConfigDict(), record);
    EXPECT_EQ(panel->ConfigData(), body);
    EXPECT_EQ(Cb("ColorBalanceMode")->GetValue(), "OnlyRB");
    frame->Destroy();
    gui_test::DrainPending();
  }
}

// Ending the session empties the URL and body fields and disables ColorMode, ScanSide, DPI, both
// check boxes and both buttons. Controls the document showed stay enabled, and the next load
// restores everything without a new fetch.
TEST_F(ConfigPanelTest, EndSessionEmptiesTheFieldsAndDisablesOnlyTheSessionBoundControls) {
  StartAndLoad(TestDocument());
  Choose(Cb("ColorBalanceMode"), "OnlyRB");
  panel->EndSession();
  EXPECT_EQ(Named<wxTextCtrl>("setConfigCtl")->GetValue(), "");
  EXPECT_EQ(Named<wxTextCtrl>("configDataCtl")->GetValue(), "");
  for (const char* name : {"colorModeCb", "scanSideCb", "dpiCb", "skipBlankPagesCk", "autoStartCk", "getConfigBtn",
                           "setConfigBtn"})
    EXPECT_FALSE(Named<wxWindow>(name)->IsEnabled()) << name;
  for (const char* name : {"balanceCb", "balanceRedSc", "maxDocLengthSc", "croppingModeCb", "holeFillCk"}) {
    // The lookup is asserted first, so a missing name fails the test instead of being
    // dereferenced.
    ASSERT_NE(Named<wxWindow>(name), nullptr) << name;
    EXPECT_TRUE(Named<wxWindow>(name)->IsEnabled()) << name;
  }

  // A visible sub-control still works and fills the emptied body field again.
  Turn(Sc("ColorBalanceRed"), 4);
  EXPECT_EQ(Record()["ColorBalanceRed"], Json(4));
  EXPECT_NE(Named<wxTextCtrl>("configDataCtl")->GetValue().Find("\"ColorBalanceRed\":4"), wxNOT_FOUND);

  // The next session start: no new capabilities request, the user's choices come back.
  ASSERT_TRUE(Load());
  // The lists are still up to date, so the new session's load reuses the document it holds.
  EXPECT_EQ(simulator->RequestsFor("GetCapabilities").size(), 1u);
  EXPECT_EQ(Cb("ColorBalanceMode")->GetValue(), "OnlyRB");
  EXPECT_EQ(Sc("ColorBalanceRed")->GetValue(), 4);
  EXPECT_TRUE(Cb("ColorMode")->IsEnabled());
  EXPECT_TRUE(Named<wxButton>("getConfigBtn")->IsEnabled());
  EXPECT_EQ(Named<wxTextCtrl>("setConfigCtl")->GetValue().utf8_string(),
            "http://" + address + "/api/session?SessionId=" + sessionId);
}

// ---- loading again, and failing to load -----------------------------------------------

TEST_F(ConfigPanelTest, AScannerNameChangeLoadsTheNewDocumentAndKeepsTheRecordsKeys) {
  // After a scanner name change the panel must be told its lists are out of date. The next load
  // then fetches the new scanner's document and replaces lists and defaults, while every record
  // key stays.
  StartAndLoad(TestDocument());
  Choose(Cb("ColorMode"), "BW");
  ASSERT_TRUE(Record().contains("BinarizationMode"));

  Json second = TestDocument();
  second["Configuration"]["DPI"] = Json::array({100, 1200});
  second["Defaults"]["DPI"] = 1200;
  second["Defaults"]["ColorMode"] = "Gray";
  // The first simulator is kept alive so that its request count can show the new load went only to
  // the new address.
  auto firstScanner = std::move(simulator);
  StartScanner(second);

  // Without this call the load would reuse the held lists, as the load after End Session does.
  panel->MarkListsOutOfDate();
  ASSERT_TRUE(Load());
  EXPECT_EQ(simulator->RequestsFor("GetCapabilities").size(), 1u);
  EXPECT_EQ(Entries(Cb("DPI")), (std::vector<std::string>{"100", "1200"}));
  EXPECT_EQ(Cb("DPI")->GetValue(), "1200");
  // The new document's default replaces the earlier BW choice.
  EXPECT_EQ(Cb("ColorMode")->GetValue(), "Gray");
  EXPECT_TRUE(Record().contains("BinarizationMode")) << "keys written before stay";
  EXPECT_EQ(firstScanner->RequestsFor("GetCapabilities").size(), 1u);
}

// A failed capabilities load returns false and leaves the reporting to the bench. The lists still
// count as up to date, so the next load does not retry and the panel works on an empty document.
TEST_F(ConfigPanelTest, AFailedCapabilitiesLoadIsReportedOnceAndNotRetried) {
  struct Case {
    const char* what;
    sim::Fault fault;
    std::vector<std::string> logLabels;
  };
  const std::vector<Case> cases = {
      {"no answer", MakeFault("GetCapabilities", "drop"), {}},
      {"not JSON", MakeFault("GetCapabilities", "not-json"), {"Get Capabilities"}},
      {"error status", MakeFault("GetCapabilities", "http-error", 500), {"Get Capabilities"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Scenario scenario;
    scenario.capabilities = TestDocument();
    scenario.faults.push_back(c.fault);
    StartScanner(std::move(scenario));
    MakePanel();
    bench.Clear();

    EXPECT_FALSE(Load());
    EXPECT_EQ(bench.logLabels, c.logLabels);
    EXPECT_TRUE(bench.statuses.empty()) << "the bench reports the failure";
    // The lists are marked up to date even though the load failed.
    EXPECT_TRUE(panel->CbListsUpdated());
    EXPECT_EQ(Named<wxTextCtrl>("setConfigCtl")->GetValue(), "") << "the URL is not built";

    // Not retried until the scanner name changes; the panel works on an empty document.
    EXPECT_TRUE(Load());
    // The second load succeeded without a new request. ColorMode then has no entries and writes ""
    // into the record.
    EXPECT_EQ(simulator->RequestsFor("GetCapabilities").size(), 1u);
    EXPECT_EQ(Cb("ColorMode")->GetCount(), 0u);
    EXPECT_EQ(Record()["ColorMode"], Json(""));
    EXPECT_NE(Named<wxTextCtrl>("setConfigCtl")->GetValue(), "");
    frame->Destroy();
    gui_test::DrainPending();
  }
}

}  // namespace
}  // namespace probex
