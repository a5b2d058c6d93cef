// The command bench: address boxes, session start and end, reporting and failures.
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "bench_fixture.h"
#include "probex/connection_failure.h"
#include "probex/scanner_info_panel.h"
#include "scanner_api/http_transport.h"
#include "scanner_api/json_text.h"
#include "tests/gui_support/gui_test.h"

namespace probex_test {
namespace {

using gui_test::ExpectMessageBox;

// Starts with no settings file, so the boxes show the placeholder scanner name and domain.
TEST_F(BenchTest, AddressBoxesRebuildTheUrlsAndDropTheDomainForAnIPv4Address) {
  StartSimulator();
  OpenFrame();  // no settings file: the placeholder address
  EXPECT_EQ(Box(bench->scannerNameTxt), "tv5000-00000000");
  EXPECT_EQ(Box(bench->domainTxt), "trevalon.example");
  EXPECT_EQ(Box(bench->noSessionStatusUrlTxt), "http://tv5000-00000000.trevalon.example/api/scanner/status");
  EXPECT_EQ(Box(bench->startSessionUrlTxt), "http://tv5000-00000000.trevalon.example/api/session");

  bench->scannerNameTxt->SetValue("10.1.2.3");
  EXPECT_EQ(Box(bench->domainTxt), "");
  EXPECT_EQ(bench->dot, "");
  EXPECT_EQ(Box(bench->noSessionStatusUrlTxt), "http://10.1.2.3/api/scanner/status");
  EXPECT_EQ(Box(bench->startSessionUrlTxt), "http://10.1.2.3/api/session");
  // Changing the scanner name marks the configuration tab out of date once.
  EXPECT_EQ(configTab.outOfDate, 1);

  bench->domainTxt->SetValue("lab.example");
  EXPECT_EQ(bench->dot, ".");
  EXPECT_EQ(Box(bench->noSessionStatusUrlTxt), "http://10.1.2.3.lab.example/api/scanner/status");
  EXPECT_EQ(configTab.outOfDate, 1) << "a domain edit alone keeps the lists";
  const auto* info = frame->nb->scannerInfoPanel;
  // The scanner info panel gets the same name, dot and domain as the bench.
  EXPECT_EQ(info->scannerName + info->dot + info->domain, "10.1.2.3.lab.example");

  // Not an address of four groups: the domain stays.
  bench->scannerNameTxt->SetValue("10.1.2");
  EXPECT_EQ(Box(bench->domainTxt), "lab.example");
  // A name that is not a four-group address keeps the domain and its dot: 10.1.2 plus lab.example.
  EXPECT_EQ(Box(bench->startSessionUrlTxt), "http://10.1.2.lab.example/api/session");
}

TEST_F(BenchTest, SessionStartFillsEveryUrlAndSessionEndEmptiesThem) {
  StartSimulator();
  WriteSettingsForSimulator();
  OpenFrame();
  // The written settings hold the simulator's address with an empty domain.
  EXPECT_EQ(Box(bench->domainTxt), "") << "the settings file holds an empty domain";
  const std::string base = "http://" + simulator->Address() + "/api/session";

  StartSession();
  const std::string id = bench->sessionId;
  const std::string q = "?SessionId=" + id;
  EXPECT_EQ(Box(bench->sessionIdTxt), id);
  EXPECT_EQ(Box(bench->statusUrlTxt), base + q);
  EXPECT_EQ(Box(bench->endSessionUrlTxt), base + q);
  EXPECT_EQ(Box(bench->startScanUrlTxt), base + "/StartScan" + q);
  EXPECT_EQ(Box(bench->stopScanUrlTxt), base + "/StopScan" + q);
  // No status has been asked for yet, so the image, metadata and delete URLs start at number 0.
  EXPECT_EQ(Box(bench->imgUrlTxt), base + "/image/0" + q);
  EXPECT_EQ(Box(bench->metaUrlTxt), base + "/metadata/0" + q);
  EXPECT_EQ(Box(bench->delImgUrlTxt), base + "/image/0" + q);
  EXPECT_EQ(StatusText(), "Starting Session");
  // While a session is held, the address boxes are locked.
  EXPECT_FALSE(bench->scannerNameTxt->IsEnabled());
  EXPECT_FALSE(bench->domainTxt->IsEnabled());
  for (wxWindow* w : {static_cast<wxWindow*>(bench->startScanningBtn), static_cast<wxWindow*>(bench->imgNumSpn),
                      static_cast<wxWindow*>(bench->endSessionBtn), static_cast<wxWindow*>(bench->metaImgNumSpn)}) {
    EXPECT_TRUE(w->IsEnabled());
  }
  // The configuration tab is told about the new session exactly once, in a record holding the
  // simulator address and the session id.
  EXPECT_EQ(configTab.updates, std::vector<std::string>{simulator->Address() + "|||" + id});

  // The session request on the wire: a POST with an empty body and nothing of our own.
  const auto begin = simulator->RequestsFor("BeginSession");
  ASSERT_EQ(begin.size(), 1u);
  EXPECT_EQ(begin[0].method, "POST");
  EXPECT_EQ(begin[0].target, "/api/session");
  EXPECT_EQ(begin[0].body, "");
  bool contentLengthZero = false;
  // Header names are compared case-insensitively. No Content-Type may be sent, and Content-Length
  // must be 0.
  for (const auto& [name, value] : begin[0].headers) {
    EXPECT_NE(wxString(name).Lower(), "content-type");
    if (wxString(name).Lower() == "content-length") contentLengthZero = value == "0";
  }
  EXPECT_TRUE(contentLengthZero);
  // The reply carries no status text, so the log block says "No Status".
  EXPECT_NE(LogText().find("\n\nStart Session:\nresponse.url:\n" + base + "\nresponse.status_code:\n200\n"
                           "Status Text:\nNo Status\nresponse.headers:\n{\n"),
            std::string::npos)
      << LogText();
  EXPECT_NE(LogText().find("response.json:\n{\n    'SessionId': '" + id + "'\n}"), std::string::npos);

  Press(bench->endSessionBtn);
  EXPECT_EQ(Targets("EndSession"), std::vector<std::string>{"DELETE /api/session" + q});
  EXPECT_EQ(StatusText(), "Session Ended");
  EXPECT_EQ(bench->sessionId, "");
  // Ending the session empties every session URL box and the id box.
  for (wxTextCtrl* box : {bench->sessionIdTxt, bench->statusUrlTxt, bench->endSessionUrlTxt, bench->startScanUrlTxt,
                          bench->stopScanUrlTxt, bench->imgUrlTxt, bench->metaUrlTxt, bench->delImgUrlTxt}) {
    EXPECT_EQ(Box(box), "");
  }
  EXPECT_EQ(Box(bench->startSessionUrlTxt), base) << "the address URLs stay";
  EXPECT_TRUE(bench->scannerNameTxt->IsEnabled());
  EXPECT_FALSE(bench->endSessionBtn->IsEnabled());
  EXPECT_FALSE(bench->getImageBtn->IsEnabled());
  EXPECT_TRUE(bench->getAllImagesBtn->IsEnabled());
  // With the session gone, the counters drop back to a maximum of 0.
  EXPECT_EQ(bench->imgNumSpn->GetMax(), 0);
  // The configuration tab is told of the end once.
  EXPECT_EQ(configTab.endSessions, 1);
}

TEST_F(BenchTest, ATypedSessionIdentifierTakesThatSessionInsteadOfOpeningOne) {
  StartSimulator();
  WriteSettingsForSimulator();
  OpenFrame();
  EXPECT_TRUE(bench->sessionIdTxt->IsEditable()) << "no session held: an identifier may be typed";

  // A session some other program opened and left (a crashed job, say).
  scanner_api::HttpRequest open;
  open.method = "POST";
  open.url = "http://" + simulator->Address() + "/api/session";
  // This session is opened by sending HTTP directly, not through the bench, so it counts as the
  // one BeginSession seen below.
  const scanner_api::HttpReply opened = scanner_api::SendHttp(open);
  scanner_api::Json json;
  ASSERT_TRUE(scanner_api::TryParseJson(opened.body, json)) << opened.body;
  const std::string id = json["SessionId"].get<std::string>();

  // Not a plain identifier, and a session the scanner does not know: nothing is taken.
  bench->sessionIdTxt->ChangeValue("abc def");
  Press(bench->startSessionBtn);
  // A space breaks the character rule. No request is sent for it: the only GetSession targets
  // below are for the other two identifiers.
  EXPECT_EQ(StatusText(), "A session identifier holds only letters, digits and - _ . ~");
  bench->sessionIdTxt->ChangeValue("no-such-session");
  Press(bench->startSessionBtn);
  // An identifier the scanner does not know is checked with a status request. When that fails, the
  // box reads "Not Ready" and no session is held.
  EXPECT_EQ(Box(bench->sessionIdTxt), "Not Ready");
  EXPECT_EQ(bench->sessionId, "");
  EXPECT_FALSE(bench->endSessionBtn->IsEnabled());

  // Spaces around the identifier are dropped. A status request confirms it, and the session is
  // taken without a new BeginSession.
  bench->sessionIdTxt->ChangeValue(" " + id + " ");
  Press(bench->startSessionBtn);
  EXPECT_EQ(bench->sessionId, id);
  EXPECT_EQ(StatusText(), "Starting Session");
  EXPECT_FALSE(bench->sessionIdTxt->IsEditable());
  EXPECT_TRUE(bench->endSessionBtn->IsEnabled());
  EXPECT_EQ(Targets("BeginSession").size(), 1u) << "only the other program's";
  EXPECT_EQ(Targets("GetSession"), (std::vector<std::string>{"GET /api/session?SessionId=no-such-session",
                                                              "GET /api/session?SessionId=" + id}));

  Press(bench->endSessionBtn);
  EXPECT_EQ(Targets("EndSession"), std::vector<std::string>{"DELETE /api/session?SessionId=" + id});
  // Ending the taken session deletes it on the scanner and makes the id box editable again.
  EXPECT_TRUE(bench->sessionIdTxt->IsEditable());

  // "Not Ready" left in the box is no identifier: Start Session opens a session as always.
  bench->sessionIdTxt->ChangeValue("Not Ready");
  StartSession();
  EXPECT_EQ(Targets("BeginSession").size(), 2u);
}

TEST_F(BenchTest, ConnectionFailuresOfTheTwoSessionlessButtonsPopUp) {
  StartSimulator();
  WriteSettingsForSimulator();
  // Stopping the simulator before the frame opens means every request meets a closed port.
  simulator->Stop();  // nobody listens there any more
  OpenFrame();
  ExpectMessageBox(probex::CONNECTION_FAILURE_TITLE, probex::CONNECTION_FAILURE_TEXT);
  // Each of the two buttons pops up the connection failure and also puts its text in the status
  // bar.
  Press(bench->noSessionStatusBtn);
  EXPECT_EQ(StatusText(), probex::CONNECTION_FAILURE_TEXT);
  ExpectMessageBox(probex::CONNECTION_FAILURE_TITLE, probex::CONNECTION_FAILURE_TEXT);
  Press(bench->startSessionBtn);
  // A failed start leaves no session id.
  EXPECT_EQ(bench->sessionId, "");
  gui_test::VerifyDialogsSeen();
}

TEST_F(BenchTest, ScannerStatusButtonShowsTheStateOrTheReplyStatusText) {
  sim::Scenario scenario = FastScenario();
  // The second scanner-status request gets a 503 carrying an X-Status header.
  sim::Fault fault;
  fault.request = "GetScannerInfo";
  fault.call = 2;
  fault.kind = "http-error";
  fault.status = 503;
  fault.headers = {{"X-Status", "Scanner asleep"}};
  scenario.faults.push_back(fault);
  StartSimulator(scenario);
  WriteSettingsForSimulator();
  OpenFrame();

  Press(bench->noSessionStatusBtn);
  // A good reply shows the scanner state.
  EXPECT_EQ(StatusText(), "Non Session Status: Idle");
  EXPECT_NE(LogText().find("\n\nNon Session Status:\nresponse.url:\nhttp://" + simulator->Address() +
                           "/api/scanner/status\n"),
            std::string::npos);

  Press(bench->noSessionStatusBtn);
  // On the error reply, the status bar shows "Status:" followed by the X-Status text, and the
  // session box shows "Not Ready".
  EXPECT_EQ(StatusText(), "Status:Scanner asleep");
  EXPECT_EQ(Box(bench->sessionIdTxt), "Not Ready");
}

TEST_F(BenchTest, AConfigurationTabThatCannotLoadIsReportedAndTheSessionKept) {
  StartSimulator();
  WriteSettingsForSimulator();
  OpenFrame();
  // From here the configuration tab fails to load, which is reported as a connection failure.
  configTab.loads = false;
  ExpectMessageBox(probex::CONNECTION_FAILURE_TITLE, probex::CONNECTION_FAILURE_TEXT);
  StartSession();
  EXPECT_EQ(StatusText(), probex::CONNECTION_FAILURE_TEXT);
  // The load failure does not end the session: session buttons stay enabled and the simulator
  // still holds it open.
  EXPECT_TRUE(bench->getStatusBtn->IsEnabled());
  EXPECT_TRUE(simulator->SessionOpen());
}

TEST_F(BenchTest, StartSessionWithoutASessionIdIsAFailedConnection) {
  sim::Scenario scenario = FastScenario();
  sim::Fault fault;
  fault.request = "BeginSession";
  fault.kind = "json";
  // The reply holds no SessionId member, so no session can be taken.
  fault.json = {{"Session", "x"}};
  scenario.faults.push_back(fault);
  StartSimulator(scenario);
  WriteSettingsForSimulator();
  OpenFrame();
  ExpectMessageBox(probex::CONNECTION_FAILURE_TITLE, probex::CONNECTION_FAILURE_TEXT);
  Press(bench->startSessionBtn);
  EXPECT_EQ(bench->sessionId, "");
  EXPECT_FALSE(bench->endSessionBtn->IsEnabled());
}

TEST_F(BenchTest, WithoutAnyReplyTheOtherButtonsSayNoResponseInTheStatusBarOnly) {
  StartSimulator();
  WriteSettingsForSimulator();
  OpenFrame();
  StartSession();
  simulator->Stop();
  // No pop-up is expected: an unexpected one fails the test.
  for (wxButton* button : {bench->startScanningBtn, bench->getStatusBtn, bench->getImageBtn, bench->getMetaDataBtn,
                           bench->deleteImageBtn, bench->stopScanningBtn, bench->endSessionBtn}) {
    // The status bar is cleared before each press, so the check cannot pass on text left by the
    // previous button.
    bench->ReportStatus("");
    Press(button);
    EXPECT_EQ(StatusText(), probex::CONNECTION_FAILURE_TEXT) << button->GetLabel().utf8_string();
  }
  // Even End Session keeps the id when the scanner gives no reply.
  EXPECT_FALSE(bench->sessionId.empty()) << "the session is still held";
  EXPECT_TRUE(gui_test::ShownDialogs().empty());
}

TEST_F(BenchTest, StopScanningAcceptsOnly200) {
  sim::Scenario scenario = FastScenario();
  sim::Fault fault;
  fault.request = "StopScan";
  // The second stop request is answered with no content.
  fault.call = 2;
  fault.kind = "no-content";
  scenario.faults.push_back(fault);
  StartSimulator(scenario);
  WriteSettingsForSimulator();
  OpenFrame();
  StartSession();
  Press(bench->stopScanningBtn);
  EXPECT_EQ(StatusText(), "Stopping Scanning");
  EXPECT_EQ(Targets("StopScan"), std::vector<std::string>{"POST /api/session/StopScan?SessionId=" + bench->sessionId});
  Press(bench->stopScanningBtn);
  // Any code other than 200, 204 included, is shown as "Status:" plus the code.
  EXPECT_EQ(StatusText(), "Status:204");
}

TEST_F(BenchTest, ConfigurationTabGuardPopsUpWithoutASession) {
  StartSimulator();
  WriteSettingsForSimulator();
  OpenFrame();
  auto* nb = frame->nb;
  // The guard runs on every attempt, not just the first. Each move to page 1 without a session
  // pops up once and disables the tab once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    ExpectMessageBox("Change to Configuration Tab Failure",
                     "Session ID is required prior to accessing configuration data.\n"
                     "Perform a Start Session to acquire a Session ID");
    nb->SetSelection(1);
    gui_test::VerifyDialogsSeen();
    EXPECT_EQ(nb->GetSelection(), 1) << "the page change is never refused";
    nb->SetSelection(0);
  }
  EXPECT_EQ(configTab.disables, 2);
  const int enablesBefore = configTab.enables;
  StartSession();
  // With a session held, moving to the tab enables it once and does not disable it.
  nb->SetSelection(1);
  EXPECT_EQ(configTab.disables, 2);
  EXPECT_EQ(configTab.enables, enablesBefore + 1);
}

TEST_F(BenchTest, TheConfigurationTabLoadsTheCapabilitiesOncePerScannerName) {
  StartSimulator();
  WriteSettingsForSimulator();
  OpenFrame(true);
  StartSession();
  EXPECT_EQ(Targets("GetCapabilities"), std::vector<std::string>{"GET /api/scanner/capabilities?V2"});
  EXPECT_NE(LogText().find("\n\nGet Capabilities:\n"), std::string::npos);
  Press(bench->endSessionBtn);
  StartSession();
  // The capabilities load once for a scanner name, even across sessions.
  EXPECT_EQ(Targets("GetCapabilities").size(), 1u) << "same scanner name: no second load";
  Press(bench->endSessionBtn);
  // Any edit of the name box forces a reload, even one that sets the same name.
  bench->scannerNameTxt->SetValue(simulator->Address());  // an edit, even to the same name
  StartSession();
  EXPECT_EQ(Targets("GetCapabilities").size(), 2u);
}

}  // namespace
}  // namespace probex_test
