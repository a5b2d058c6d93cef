// Manual mode: one request per button, the URL line, and the session state of the window.
#include <fstream>
#include <sstream>

#include <wx/dialog.h>
#include <wx/spinctrl.h>
#include <wx/textdlg.h>

#include "tests/capform/capform_window_fixture.h"

namespace capform_test {
namespace {

// Depth-first search of the dialog's children, returning the first spin control found, or nullptr
// if there is none.
wxSpinCtrl* EntryOf(wxWindow* window) {
  for (wxWindow* child : window->GetChildren()) {
    if (auto* spin = dynamic_cast<wxSpinCtrl*>(child)) return spin;
    if (auto* inner = EntryOf(child)) return inner;
  }
  return nullptr;
}

// The number-entry dialog answered with OK after typing `number`.
void ExpectImageNumber(const std::string& caption, int number) {
  // Before typing, checks that the entry allows 1 to 1000 and starts at 1; answering OK then sends
  // the number typed.
  gui_test::ExpectDialog({caption, "", wxID_OK, [number](wxDialog* dialog) {
                            wxSpinCtrl* entry = EntryOf(dialog);
                            ASSERT_NE(entry, nullptr);
                            EXPECT_EQ(entry->GetMin(), 1);
                            EXPECT_EQ(entry->GetMax(), 1000);
                            EXPECT_EQ(entry->GetValue(), 1) << "starts at 1";
                            entry->SetValue(number);
                          }});
}

class ManualModeTest : public CapformWindowTest {
 protected:
  void OpenConnected(sim::Scenario scenario = {}) {
    StartSimulator(std::move(scenario));
    // Settings turn manual mode on, so Connect leads to the manual buttons.
    WriteSettings("\"ManualMode\": true");
    OpenWindow();
    Connect();
    // Runs the events Connect queued, so each test starts from an idle, settled page.
    gui_test::DrainPending();
  }
  // Counts every request the simulator received, of any kind; a count that does not change shows
  // that nothing was sent.
  size_t RequestCount() const { return simulator->Requests().size(); }
};

TEST_F(ManualModeTest, ASessionDisablesTheSettingsKeepsTheControlsAndEndSessionReturnsToIdle) {
  OpenConnected();

  Click(scan->ManualBeginSessionButton);
  // The session is open as soon as Click returns, while the URL line is updated only once queued
  // events have run, hence the drain.
  EXPECT_TRUE(simulator->SessionOpen());
  ASSERT_TRUE(gui_test::DrainUntil([this] { return UrlLine() == "POST " + Base() + "/api/session"; })) << UrlLine();
  EXPECT_EQ(Status(), "Scanning...");
  EXPECT_FALSE(settings->AddressText->IsEnabled());
  EXPECT_FALSE(settings->AddressButton->IsEnabled());
  EXPECT_FALSE(settings->GetMetadataCheckBox->IsEnabled());
  EXPECT_FALSE(settings->ManualModeCheckBox->IsEnabled());
  ASSERT_FALSE(scan->ConfigControls().empty());
  // The configuration controls stay enabled during the session, so Set Config can still send
  // changed values.
  for (wxWindow* w : scan->ConfigControls()) EXPECT_TRUE(w->IsEnabled()) << w->GetName();
  // The session id the window holds; later URLs carry it in their query.
  const std::string session = capform::ScannerWebApi->WebApi().SessionID();
  ASSERT_FALSE(session.empty());

  Click(scan->ManualSetConfigButton);
  // What the scanner last received is the Configuration member the window holds.
  EXPECT_EQ(simulator->LastConfiguration(), capform::ScannerWebApi->ScanConfiguration()["Configuration"]);
  ASSERT_TRUE(gui_test::DrainUntil([&] { return UrlLine() == "PUT " + Base() + "/api/session?SessionId=" + session; }));

  Click(scan->ManualGetStatusButton);
  ASSERT_TRUE(gui_test::DrainUntil([&] { return UrlLine() == "GET " + Base() + "/api/session/status?SessionId=" + session; }));
  // A manual Get Status shows the scanner state only, without the download count or last-error
  // parts of the automatic status line.
  EXPECT_EQ(Status().rfind("Scanner State: ", 0), 0u) << Status();
  EXPECT_EQ(Status().find("Images Downloaded"), std::string::npos);
  EXPECT_EQ(Status().find("Last Error"), std::string::npos);

  Click(scan->ManualEndSessionButton);
  // The address button enabled again is the sign that the page has left its session state.
  ASSERT_TRUE(gui_test::DrainUntil([this] { return settings->AddressButton->IsEnabled(); }));
  EXPECT_EQ(UrlLine(), "DELETE " + Base() + "/api/session?SessionId=" + session);
  EXPECT_TRUE(settings->AddressText->IsEnabled());
  EXPECT_TRUE(settings->ManualModeCheckBox->IsEnabled());
  EXPECT_FALSE(settings->GetMetadataCheckBox->IsEnabled()) << "metadata stays off in manual mode";
  EXPECT_FALSE(simulator->SessionOpen());
  EXPECT_EQ(simulator->RequestsFor("EndSession").size(), 1u);
}

// End Session that gets no reply or a server error is sent once more after a second. While
// the session may still be open, the page keeps its session state and the URL line its
// identifier, so the user can end it again.
TEST_F(ManualModeTest, AFailedEndSessionIsRepeatedOnceAndThePageKeepsASessionThatMayBeOpen) {
  // Each case opens its own window and simulator and closes them at its end, so the cases do not
  // share state.
  struct Case {
    std::string name;
    std::string kind;
    int times;            // failing calls in a row
    bool keptOpen;        // the page stays in its session state
    std::string status;   // the status line afterwards; "*": the scanner's own answer, checked below
  };
  // With times 1 the repetition succeeds and with 2 it fails too; either way exactly two End
  // Session requests are sent, so there is never a third try on its own.
  const Case cases[] = {
      {"server error, then ended", "http-error", 1, false, ""},
      {"no reply, then ended", "drop", 1, false, ""},
      {"ended but its reply lost; the repetition is told it has ended", "drop-mid-body", 1, false, "*"},
      {"server error twice", "http-error", 2, true, "Server Error"},
      {"no reply twice", "drop", 2, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Scenario scenario;
    sim::Fault fault;
    fault.request = "EndSession";
    fault.call = 1;
    fault.times = c.times;
    fault.kind = c.kind;
    fault.status = 503;
    // The heading of this body is what the server-error-twice case expects on the status line.
    fault.body = "<html><body><h1>Server Error</h1></body></html>";
    scenario.faults.push_back(fault);
    OpenConnected(scenario);
    Click(scan->ManualBeginSessionButton);
    const std::string session = capform::ScannerWebApi->WebApi().SessionID();
    ASSERT_FALSE(session.empty());
    gui_test::DrainPending();

    // Only a last try with no reply at all pops up the generic error; a server error answer shows
    // on the status line instead.
    const bool popUp = c.kind == "drop" && c.keptOpen;  // the last try got no reply at all
    if (popUp) gui_test::ExpectMessageBox("Unable to start scan", scan_engine::GENERIC_SCANNER_ERROR);
    Click(scan->ManualEndSessionButton);
    const std::string url = "DELETE " + Base() + "/api/session?SessionId=" + session;
    ASSERT_TRUE(gui_test::DrainUntil([&] { return UrlLine() == url; })) << UrlLine();
    // Runs the events left after the URL line updates, so the status and button states below are
    // final.
    gui_test::DrainPending();
    gui_test::VerifyDialogsSeen();

    const auto sent = simulator->RequestsFor("EndSession");
    ASSERT_EQ(sent.size(), 2u);
    // Received times of the two requests show the one-second pause before the repetition.
    EXPECT_GE(sent[1].received - sent[0].received, 1s) << "repeated after a second";
    EXPECT_EQ(settings->AddressButton->IsEnabled(), !c.keptOpen);
    EXPECT_EQ(settings->ManualModeCheckBox->IsEnabled(), !c.keptOpen);
    EXPECT_EQ(simulator->SessionOpen(), c.keptOpen);
    // The lost-reply case passes when the scanner's own answer to the repetition says the session
    // has ended.
    if (c.status == "*") {
      EXPECT_NE(Status().find("has ended"), std::string::npos) << Status();
    } else {
      EXPECT_EQ(Status(), c.status);
    }
    if (c.keptOpen) {
      // The window keeps the session id, so the next End Session targets the same session.
      EXPECT_EQ(capform::ScannerWebApi->WebApi().SessionID(), session);
      // The scanner answers again: End Session ends it and the page is idle.
      Click(scan->ManualEndSessionButton);
      ASSERT_TRUE(gui_test::DrainUntil([this] { return settings->AddressButton->IsEnabled(); }));
      EXPECT_FALSE(simulator->SessionOpen());
      // Three in all: the two failed tries and this successful one.
      EXPECT_EQ(simulator->RequestsFor("EndSession").size(), 3u);
    }
    CloseWindow();
    // Cleared so the dialogs of one case do not count against the next.
    gui_test::ClearShownDialogs();
  }
}

TEST_F(ManualModeTest, EndSessionWithoutASessionSendsTheBareQuery) {
  OpenConnected();
  Click(scan->ManualEndSessionButton);
  ASSERT_TRUE(gui_test::DrainUntil([this] { return !UrlLine().empty(); }));
  // Without a session the query is just the bare name SessionId with no equals sign, and it
  // reaches the scanner exactly like that.
  EXPECT_EQ(UrlLine(), "DELETE " + Base() + "/api/session?SessionId");
  ASSERT_EQ(simulator->RequestsFor("EndSession").size(), 1u);
  EXPECT_EQ(simulator->RequestsFor("EndSession")[0].query, "SessionId");
  // The page stays idle, since no session was open to end.
  EXPECT_TRUE(settings->AddressButton->IsEnabled());
}

TEST_F(ManualModeTest, ImagesAreFetchedShownAndDeletedByNumber) {
  sim::Scenario scenario;
  scenario.pages = 2;
  scenario.interval = 20ms;
  OpenConnected(scenario);
  Click(scan->ManualBeginSessionButton);
  Click(scan->ManualStartScanButton);
  // Waits until the scanner holds both pages, so both numbers exist when asked for.
  ASSERT_TRUE(gui_test::DrainUntil([this] { return simulator->StoredImageNumbers().size() == 2; }));
  const std::string session = capform::ScannerWebApi->WebApi().SessionID();

  // Cancelling the number sends nothing and leaves the URL line as it was.
  gui_test::DrainUntil([&] { return UrlLine() == "POST " + Base() + "/api/session/StartScan?SessionId=" + session; });
  const std::string urlBefore = UrlLine();
  // Snapshot taken after the URL line has settled on StartScan, so a cancelled dialog can be shown
  // to change neither.
  const size_t before = RequestCount();
  gui_test::ExpectDialog({"Get Image", "", wxID_CANCEL, nullptr});
  Click(scan->ManualGetImageButton);
  gui_test::DrainPending();
  EXPECT_EQ(RequestCount(), before);
  EXPECT_EQ(UrlLine(), urlBefore);

  // Image 2 reaches the default viewer as a file holding the bytes received.
  ExpectImageNumber("Get Image", 2);
  Click(scan->ManualGetImageButton);
  // The viewer is launched before Click returns, so the launch is already recorded without
  // draining.
  ASSERT_EQ(launcher.Started().size(), 1u);
  const std::string shown = launcher.Started()[0].back();
  EXPECT_EQ(shown.substr(shown.size() - 4), ".jpg") << shown;
  std::ifstream in(shown, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // The file handed to the viewer holds exactly the bytes the scanner sent for image 2.
  EXPECT_EQ(bytes.str(), simulator->ImageBytes(2));
  ASSERT_TRUE(gui_test::DrainUntil([&] { return UrlLine() == "GET " + Base() + "/api/session/image/2?SessionId=" + session; }))
      << UrlLine();

  // The metadata of image 1, indented by four blanks, in a dialog with OK only.
  std::string shownMetadata;
  // Sets the number entry to 1 directly; the OK answer sends it.
  gui_test::ExpectDialog({"Get Image Metadata", "", wxID_OK, [](wxDialog* d) { EntryOf(d)->SetValue(1); }});
  gui_test::ExpectDialog({"Image Metadata for Image #1", "", wxID_OK, [&](wxDialog* d) {
                            auto* dialog = dynamic_cast<wxTextEntryDialog*>(d);
                            ASSERT_NE(dialog, nullptr);
                            shownMetadata = dialog->GetValue().utf8_string();
                            // The metadata dialog offers no Cancel button, only OK.
                            EXPECT_EQ(d->FindWindow(wxID_CANCEL), nullptr);
                          }});
  Click(scan->ManualGetMetadataButton);
  Json metadata;
  ASSERT_TRUE(scanner_api::TryParseJson(shownMetadata, metadata)) << shownMetadata;
  EXPECT_TRUE(metadata.is_object() && !metadata.empty());
  // The shown text is exactly the parsed metadata written back with an indent of 4, so the window
  // adds no other formatting.
  EXPECT_EQ(shownMetadata, scanner_api::WriteJsonIndented(metadata, 4));
  EXPECT_NE(shownMetadata.find("\n    \""), std::string::npos);

  ExpectImageNumber("Delete Image", 1);
  Click(scan->ManualDeleteImageButton);
  // Deleting image 1 leaves only image 2 on the scanner, and this holds as soon as Click returns.
  EXPECT_EQ(simulator->StoredImageNumbers(), std::vector<long>{2});
  ASSERT_TRUE(gui_test::DrainUntil([&] { return UrlLine() == "DELETE " + Base() + "/api/session/image/1?SessionId=" + session; }));

  Click(scan->ManualStopScanButton);
  ASSERT_TRUE(gui_test::DrainUntil([&] { return UrlLine() == "POST " + Base() + "/api/session/StopScan?SessionId=" + session; }));
  Click(scan->ManualEndSessionButton);
  ASSERT_TRUE(gui_test::DrainUntil([this] { return settings->AddressButton->IsEnabled(); }));
  EXPECT_FALSE(simulator->SessionOpen());
}

TEST_F(ManualModeTest, ARequestThatGetsNoReplyPopsUpTheGenericError) {
  OpenConnected();
  const std::string base = Base();
  // With the simulator stopped, no request gets a reply.
  simulator->Stop();
  gui_test::ExpectMessageBox("Unable to start scan", scan_engine::GENERIC_SCANNER_ERROR);
  Click(scan->ManualBeginSessionButton);
  ASSERT_TRUE(gui_test::DrainUntil([this] { return !UrlLine().empty(); }));
  EXPECT_EQ(UrlLine(), "POST " + base + "/api/session");
  // Exactly one pop-up: the failed Begin Session reports once and is not repeated.
  EXPECT_EQ(gui_test::ShownDialogs().size(), 1u);
  EXPECT_TRUE(settings->AddressButton->IsEnabled()) << "no session: the page stays idle";
}

}  // namespace
}  // namespace capform_test
