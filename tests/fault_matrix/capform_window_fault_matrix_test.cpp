// Capform's requests outside a scan job, through the window, against one fault at a time:
// connecting (capabilities), the log tab's meters and scanner information, and the nine
// manual-mode buttons. Whatever the fault, the handler returns, the user sees the text the
// failure calls for (status line, pop-up, URL line, log), and a manual session can still be
// ended from the window.
#include <wx/dialog.h>
#include <wx/textdlg.h>

#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>

#include "tests/capform/capform_window_fixture.h"
#include "tests/fault_matrix/capform_fault_classes.h"
#include "tests/fault_matrix/fault_kinds.h"

namespace capform_test {
namespace {

// Past the 7 s request time-out by more than curl's one-second check.
constexpr int kStallMs = 10000;

struct WindowCase {
  std::string request;
  fault_matrix::FaultKind kind;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.kind.name << " on " << c.request; }

std::string CaseName(const testing::TestParamInfo<WindowCase>& info) {
  return info.param.request + "_" + info.param.kind.name;
}

// The manual buttons in the order a user steps through a session.
struct Step {
  std::string request;
  wxButton* capform::TabScanPanel::*button;
  std::string numberCaption;  // the image-number dialog's caption; empty: none
};
const std::vector<Step> kManualSteps = {
    {"BeginSession", &capform::TabScanPanel::ManualBeginSessionButton, ""},
    {"SetConfiguration", &capform::TabScanPanel::ManualSetConfigButton, ""},
    {"StartScan", &capform::TabScanPanel::ManualStartScanButton, ""},
    {"GetStatus", &capform::TabScanPanel::ManualGetStatusButton, ""},
    {"GetImage", &capform::TabScanPanel::ManualGetImageButton, "Get Image"},
    {"GetImageMetadata", &capform::TabScanPanel::ManualGetMetadataButton, "Get Image Metadata"},
    {"DeleteImage", &capform::TabScanPanel::ManualDeleteImageButton, "Delete Image"},
    {"StopScan", &capform::TabScanPanel::ManualStopScanButton, ""},
    {"EndSession", &capform::TabScanPanel::ManualEndSessionButton, ""}};

// Rows: connect, the log tab's two buttons, the manual buttons. The stall holds the window
// for the whole time-out, so it is tried on connecting and on one manual button only.
std::vector<WindowCase> AllCases() {
  std::vector<std::string> rows = {"GetCapabilities", "GetMeters", "GetScannerInfo"};
  for (const Step& step : kManualSteps) rows.push_back(step.request);
  std::vector<WindowCase> cases;
  for (const std::string& row : rows) {
    for (const auto& kind : fault_matrix::AllFaultKinds(kStallMs)) {
      if (kind.name == "stall" && row != "GetCapabilities" && row != "BeginSession") continue;
      cases.push_back({row, kind});
    }
  }
  return cases;
}

using capform_fault::Answer;
using capform_fault::AnswerOf;
using capform_fault::PageText;
using capform_fault::ScannerCarriesOut;

class CapformWindowFaultMatrix : public CapformWindowTest, public testing::WithParamInterface<WindowCase> {
 protected:
  // The request of that operation as the scanner received it first, and the URL line it makes.
  std::optional<sim::RecordedRequest> FirstRequest(const std::string& operation) const {
    const auto requests = simulator->RequestsFor(operation);
    if (requests.empty()) return std::nullopt;
    return requests.front();
  }
  std::string UrlOf(const sim::RecordedRequest& request) const { return request.method + " " + Base() + request.target; }

  // Presses a manual button, answering the image-number dialog with 1 and then `dialog` if
  // given, and waits until the URL line shows the request and `settled` holds.
  void Press(const Step& step, const std::function<bool()>& settled = [] { return true; },
             std::optional<gui_test::ExpectedDialog> dialog = std::nullopt) {
    if (!step.numberCaption.empty()) gui_test::ExpectDialog({step.numberCaption, "", wxID_OK, nullptr});
    if (dialog) gui_test::ExpectDialog(*dialog);
    Click(scan->*step.button);
    const auto request = FirstRequest(step.request);
    ASSERT_TRUE(request) << step.request << " was not sent";
    ASSERT_TRUE(gui_test::DrainUntil([&] { return UrlLine() == UrlOf(*request) && settled(); }))
        << step.request << ": URL line \"" << UrlLine() << "\", status \"" << Status() << "\"";
  }

  // The faulted request's log block shows what came back; no reply at all is said so.
  void ExpectLogged(const std::string& operation) {
    const auto request = FirstRequest(operation);
    ASSERT_TRUE(request);
    const std::string text = LogText();
    const size_t at = text.find("\n" + UrlOf(*request) + "\n");
    ASSERT_NE(at, std::string::npos) << UrlOf(*request);
    const int status = capform_fault::LoggedStatus(GetParam().kind);
    const std::string response = "\nResponse (" + std::to_string(status) + "):\n" +
                                 (status == 0 ? "Exception caught! Error occurred\n" : "");
    EXPECT_EQ(text.find("\nResponse (", at), text.find(response, at)) << text.substr(at);
  }

  // The body a stand-in answer gave instead of the scanner's.
  std::string StandInBody() const {
    const sim::Fault& f = GetParam().kind.fault;
    if (f.kind == "not-json") return "<html>OK</html>";
    if (f.kind == "json") return f.json.dump();
    return "";
  }
};

TEST_P(CapformWindowFaultMatrix, HandlerReturnsAndTellsWhatFailed) {
  const WindowCase& c = GetParam();
  const Answer answer = AnswerOf(c.kind.name);
  const bool failed = answer == Answer::None || answer == Answer::ErrorPage;
  sim::Fault fault = c.kind.fault;
  fault.request = c.request;
  fault.call = 1;
  if (c.request.find("Image") != std::string::npos) fault.imageNumber = 1;
  sim::Scenario scenario;
  scenario.pages = 2;
  scenario.interval = 20ms;
  scenario.faults = {fault};
  StartSimulator(scenario);
  WriteSettings("\"ManualMode\": true");
  OpenWindow();
  auto connected = [this] { return scan->ManualBeginSessionButton->IsEnabled(); };
  const auto started = std::chrono::steady_clock::now();

  if (c.request == "GetCapabilities") {
    if (failed) gui_test::ExpectMessageBox("Unable to connect to scanner", scan_engine::GENERIC_SCANNER_ERROR);
    Click(settings->AddressButton);
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(gui_test::DrainUntil([&] { return failed ? !gui_test::ShownDialogs().empty() : connected(); }));
    gui_test::DrainPending();
    EXPECT_EQ(connected(), !failed);
    // A reply that is not the document connects all the same, with no controls to show.
    EXPECT_EQ(scan->ConfigControls().empty(), answer != Answer::Normal);
    ExpectLogged("GetCapabilities");
    if (c.kind.name == "stall") {
      EXPECT_GE(waited, 7s);
      EXPECT_LT(waited, std::chrono::milliseconds(kStallMs));
    }
    return;
  }
  Connect();
  gui_test::DrainPending();

  if (c.request == "GetMeters" || c.request == "GetScannerInfo") {
    // The log tab's buttons only log what came back.
    Click(c.request == "GetMeters" ? log->GetMetersButton : log->GetScannerInfoButton);
    ASSERT_TRUE(gui_test::DrainUntil([&] { return LogText().find(c.request == "GetMeters" ? "/api/session/meters\n"
                                                                                            : "/api/scanner/status\n") !=
                                                  std::string::npos; }));
    gui_test::DrainPending();
    ExpectLogged(c.request);
    EXPECT_EQ(Status(), "");
    EXPECT_TRUE(gui_test::ShownDialogs().empty());
    return;
  }

  // Manual mode: the steps before the faulted one go as usual.
  size_t faultedIndex = 0;
  while (kManualSteps[faultedIndex].request != c.request) ++faultedIndex;
  std::string metadataShown;
  const gui_test::ExpectedDialog metadataDialog{"Image Metadata for Image #1", "", wxID_OK, [&](wxDialog* d) {
                                                  auto* dialog = dynamic_cast<wxTextEntryDialog*>(d);
                                                  ASSERT_NE(dialog, nullptr);
                                                  metadataShown = dialog->GetValue().utf8_string();
                                                }};
  for (size_t i = 0; i < faultedIndex; ++i) {
    const Step& step = kManualSteps[i];
    if (step.request == "StartScan") {
      Press(step, [this] { return simulator->ScannedPageTotal() == 2; });
    } else if (step.request == "GetImageMetadata") {
      Press(step, [] { return true; }, metadataDialog);
    } else {
      Press(step);
    }
  }
  gui_test::VerifyDialogsSeen();
  gui_test::ClearShownDialogs();
  const size_t launchedBefore = launcher.Started().size();
  const std::string statusBefore = Status();

  // The faulted button: what the user must see, by what came back.
  const Step& step = kManualSteps[faultedIndex];
  std::vector<std::string> dialogs;  // "title\ntext" as shown, the image number's first
  if (!step.numberCaption.empty()) {
    gui_test::ExpectDialog({step.numberCaption, "", wxID_OK, nullptr});
    dialogs.push_back(step.numberCaption + "\n");
  }
  // End Session that got no reply or a server error goes once more after a second, and its
  // answer is the one the user sees: the end of a session the scanner still holds, or, when
  // the scanner had ended it already, its word that the session has ended.
  const bool repeated = step.request == "EndSession" &&
                        (answer == Answer::None || (answer == Answer::ErrorPage && c.kind.fault.status >= 500));
  const bool carried = ScannerCarriesOut(c.kind.name);
  const std::string session = capform::ScannerWebApi->WebApi().SessionID();
  if (answer == Answer::None && !repeated) {
    gui_test::ExpectMessageBox("Unable to start scan", scan_engine::GENERIC_SCANNER_ERROR);
    dialogs.push_back("Unable to start scan\n" + scan_engine::GENERIC_SCANNER_ERROR);
  }
  if (!failed && step.request == "GetImage" && answer != Answer::Normal) {
    const std::string type = c.kind.fault.kind == "not-json" ? "text/html"
                             : c.kind.fault.kind == "json"   ? "application/json"
                                                             : "(none)";
    const std::string text = "Image #1 cannot be shown: " + std::to_string(StandInBody().size()) +
                             " bytes were received with Content-Type " + type + ".";
    gui_test::ExpectMessageBox("Unable to show image", text);
    dialogs.push_back("Unable to show image\n" + text);
  }
  if (!failed && step.request == "GetImageMetadata") {
    gui_test::ExpectDialog(metadataDialog);
    dialogs.push_back("Image Metadata for Image #1\n");
  }
  std::function<bool()> statusShown;
  std::string statusExpected;
  if (repeated) {
    statusExpected = carried ? PageText(410, "Gone", "Session " + session + " has ended") : statusBefore;
  } else if (answer == Answer::None) {
    statusExpected = "";  // the error text of no reply is empty; the pop-up tells
  } else if (answer == Answer::ErrorPage) {
    statusExpected = PageText(static_cast<int>(c.kind.fault.status));
  } else if (step.request == "GetStatus") {
    const std::string& s = scan_engine::TEXT_SPACER;
    statusExpected = answer == Answer::Normal ? "" : "Scanner State: " + s + "Images Available: 0" + s +
                                                         "Images Stored in Scanner: 0" + s + "Memory Available: 0";
  } else if (step.request == "BeginSession") {
    statusExpected = "Scanning...";
  } else {
    statusExpected = statusBefore;
  }
  const bool liveStatus = step.request == "GetStatus" && answer == Answer::Normal;
  const auto clicked = std::chrono::steady_clock::now();
  Click(scan->*step.button);
  const auto waited = std::chrono::steady_clock::now() - clicked;
  const auto request = FirstRequest(step.request);
  ASSERT_TRUE(request) << step.request << " was not sent";
  ASSERT_TRUE(gui_test::DrainUntil([&] {
    return UrlLine() == UrlOf(*request) && gui_test::ShownDialogs().size() == dialogs.size() &&
           (liveStatus || Status() == statusExpected);
  })) << "URL line \"" << UrlLine() << "\", status \"" << Status() << "\"";
  gui_test::DrainPending();
  EXPECT_EQ(UrlLine(), UrlOf(*request));
  EXPECT_EQ(gui_test::ShownDialogs(), dialogs);
  if (liveStatus) {
    EXPECT_EQ(Status().rfind("Scanner State: ", 0), 0u) << Status();
    EXPECT_NE(Status().find("Images Available: 2"), std::string::npos) << Status();
  } else {
    EXPECT_EQ(Status(), statusExpected);
  }
  ExpectLogged(step.request);
  if (c.kind.name == "stall") {
    EXPECT_GE(waited, 7s);
    EXPECT_LT(waited, std::chrono::milliseconds(kStallMs));
  }
  // Only the scanner's own image reaches the viewer, byte for byte.
  const auto launched = launcher.Started();
  if (step.request == "GetImage" && answer == Answer::Normal) {
    ASSERT_EQ(launched.size(), launchedBefore + 1);
    std::ifstream in(launched.back().back(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_TRUE(bytes.str() == simulator->ImageBytes(1)) << launched.back().back();
  } else {
    EXPECT_EQ(launched.size(), launchedBefore);
  }
  if (step.request == "GetImageMetadata" && !failed) {
    if (answer == Answer::Normal) {
      const sim::Json shown = sim::Json::parse(metadataShown, nullptr, false);
      EXPECT_TRUE(shown.is_object() && shown.value("ImageNumber", 0L) == 1) << metadataShown;
    } else {
      EXPECT_EQ(metadataShown, answer == Answer::OddJson ? scanner_api::WriteJsonIndented(c.kind.fault.json, 4) : "{}");
    }
  }

  // The user ends the session from the window; one whose end was refused can be ended with
  // the button again. Out of reach: a session opened by a reply that never arrived, and one whose
  // end was answered as a success in the scanner's stead.
  if (step.request != "EndSession") Press(kManualSteps.back(), [&] { return settings->AddressButton->IsEnabled(); });
  ASSERT_TRUE(gui_test::DrainUntil([&] { return settings->AddressButton->IsEnabled(); }));
  EXPECT_TRUE(scan->ManualEndSessionButton->IsEnabled());
  const bool outOfReach = (step.request == "BeginSession" && answer == Answer::None && carried) ||
                          (step.request == "EndSession" && !failed && !carried);
  if (step.request == "EndSession" && failed && !carried && !repeated) {
    EXPECT_EQ(simulator->OpenSessionCount(), 1);
    simulator->ClearRequests();
    Click(scan->ManualEndSessionButton);
    ASSERT_TRUE(FirstRequest("EndSession"));
    ASSERT_TRUE(gui_test::DrainUntil([&] { return UrlLine() == UrlOf(*FirstRequest("EndSession")); }));
  }
  EXPECT_EQ(simulator->OpenSessionCount(), outOfReach ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Window, CapformWindowFaultMatrix, testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace capform_test
