// The bench's frame and its other tabs: menus, close, About, settings, scanner info, log.
#include <filesystem>

#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "bench_fixture.h"
#include "probex/log_panel.h"
#include "probex/probex_settings.h"
#include "probex/scanner_info_panel.h"
#include "probex/settings_panel.h"
#include "tests/gui_support/gui_test.h"
#include "ui_support/accessibility.h"

namespace probex_test {
namespace {

// With no settings file and no session, the frame opens at its fixed size with one status field,
// two menus and five tabs in order. The controls in the first list below are enabled from the
// start, and every control in the second waits for a session.
TEST_F(BenchTest, FrameStartsWithItsTitleMenusTabsAndWelcome) {
  OpenFrame();
  EXPECT_EQ(frame->GetTitle(), "Trevalon  Probex");
  EXPECT_EQ(frame->GetSize(), wxSize(1050, 750));
  EXPECT_EQ(StatusText(), "Welcome to the Trevalon Probex");
  EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 1);

  wxMenuBar* menus = frame->GetMenuBar();
  ASSERT_EQ(menus->GetMenuCount(), 2u);
  EXPECT_EQ(menus->GetMenuLabel(0), "&File");
  EXPECT_EQ(menus->GetMenuLabel(1), "&Help");
  // FindItem by the stock identifier searches both menus; the label carries its accelerator after
  // a tab character.
  wxMenuItem* exitItem = menus->FindItem(wxID_EXIT);
  ASSERT_NE(exitItem, nullptr);
  EXPECT_EQ(exitItem->GetItemLabel(), "E&xit\tAlt-X");
  EXPECT_EQ(exitItem->GetHelp(), "Close window and exit program.");
  wxMenuItem* aboutItem = menus->FindItem(wxID_ABOUT);
  ASSERT_NE(aboutItem, nullptr);
  EXPECT_EQ(aboutItem->GetItemLabel(), "&About");
  EXPECT_EQ(aboutItem->GetHelp(), "Information about this program");

  auto* nb = frame->nb;
  const std::vector<std::string> labels = {"Run Commands", "Configure Scanner", "Log", "Settings", "Scanner Info"};
  ASSERT_EQ(nb->GetPageCount(), labels.size());
  // Labels are compared by index, so reordering the tabs fails here even when every label still
  // exists.
  for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(nb->GetPageText(i), labels[i]);

  // Without a settings file: the placeholder address, the default prefix and the working folder.
  auto* settings = nb->settingsPanel;
  EXPECT_EQ(settings->filenameCtl->GetValue(), "image-%T-");
  // The destination falls back to the process's working folder, and the bench holds the same value
  // before any Apply.
  EXPECT_EQ(settings->destinationCtl->GetValue().utf8_string(), std::filesystem::current_path().string());
  EXPECT_EQ(bench->outputDestination, std::filesystem::current_path().string());
  EXPECT_EQ(nb->scannerInfoPanel->scannerName, "tv5000-00000000");
  EXPECT_EQ(nb->scannerInfoPanel->domain, "trevalon.example");
  for (wxWindow* always : std::initializer_list<wxWindow*>{bench->noSessionStatusBtn, bench->startSessionBtn,
                                                           bench->getAllImagesBtn, bench->deleteAllImagesBtn}) {
    EXPECT_TRUE(always->IsEnabled());
  }
  for (wxWindow* sessionOnly : std::initializer_list<wxWindow*>{
           bench->startScanningBtn, bench->getStatusBtn, bench->getImageBtn, bench->imgNumSpn, bench->deleteImageBtn,
           bench->delImgNumSpn, bench->getMetaDataBtn, bench->metaImgNumSpn, bench->stopScanningBtn,
           bench->endSessionBtn}) {
    EXPECT_FALSE(sessionOnly->IsEnabled());
  }
}

// Seven controls across three tabs carry accessible names that differ from their field names. The
// status bar's accessible name must follow each reported status rather than keep its first text.
TEST_F(BenchTest, ControlsAndTheStatusBarHaveAccessibleNames) {
  OpenFrame();
  const std::pair<wxWindow*, std::string> named[] = {
      {bench->scannerNameTxt, "Scanner Name or IP Address"},
      {bench->noSessionStatusBtn, "Get Scanner Status"},
      {bench->noSessionStatusUrlTxt, "Get Scanner Status URL"},
      {bench->imgNumSpn, "Image Number"},
      {frame->nb->logPanel->clearLogBtn, "Clear"},
      {frame->nb->settingsPanel->destinationCtl, "Output Destination"},
      {frame->nb->scannerInfoPanel->getScannerMetersBtn, "Get Scanner Meters"},
  };
  // Structured bindings take each window and its expected name from the table above.
  for (const auto& [window, name] : named) EXPECT_EQ(ui_support::GetAccessibleName(window), name);
  // ReportStatus is expected to change the status bar's accessible name as well as its text.
  bench->ReportStatus("Session Ended");
  EXPECT_EQ(ui_support::GetAccessibleName(frame->GetStatusBar()), "Session Ended");
}

// Closing must save the settings before sending EndSession. The listener runs when the simulator
// receives EndSession and reads the file at that moment, so the flag is set only if all five
// values, with the applied prefix, are already on disk.
TEST_F(BenchTest, ClosingWritesTheSettingsThenEndsTheOpenSession) {
  StartSimulator();
  WriteSettingsForSimulator();
  bool fileWrittenFirst = false;
  // The listener runs for every request and ignores its second argument; it returns early for
  // anything but EndSession.
  simulator->SetRequestListener([&](const sim::RecordedRequest& r, int) {
    if (r.operation != "EndSession") return;
    probex::ProbexSettings seen;
    // LoadProbexSettings returns how many values it read, so 5 means a complete file, and
    // "applied-" shows the Apply below had reached it.
    fileWrittenFirst = probex::LoadProbexSettings(probex::PROBEX_SETTINGS_FILE, seen) == 5 && seen.filename == "applied-";
  });
  OpenFrame();
  StartSession();
  const std::string id = bench->sessionId;
  auto* settings = frame->nb->settingsPanel;
  settings->filenameCtl->SetValue("applied-");
  Press(settings->applyBtn);
  EXPECT_EQ(bench->filename, "applied-");
  // The field changes after Apply. The saved file must still hold "applied-", which shows that
  // closing saves the bench's applied values and not what the field shows.
  settings->filenameCtl->SetValue("never-applied-");  // not saved: never applied

  // Sends File, Exit as a menu event, the same path a user's click takes.
  wxCommandEvent exitItem(wxEVT_MENU, wxID_EXIT);
  frame->ProcessWindowEvent(exitItem);
  // The close may finish over later events, so events are pumped until no top-level window
  // remains; the ASSERT ends the test if the frame never goes.
  ASSERT_TRUE(gui_test::DrainUntil([&] { return wxTopLevelWindows.empty(); }));
  // The frame has been destroyed, so the pointer is cleared rather than left dangling.
  frame = nullptr;
  // Exactly one EndSession is expected, a DELETE carrying the session id captured before the
  // close.
  EXPECT_EQ(Targets("EndSession"), std::vector<std::string>{"DELETE /api/session?SessionId=" + id});
  EXPECT_TRUE(fileWrittenFirst);
  probex::ProbexSettings saved;
  EXPECT_EQ(probex::LoadProbexSettings(probex::PROBEX_SETTINGS_FILE, saved), 5);
  EXPECT_EQ(saved.scannerName, simulator->Address());
  EXPECT_EQ(saved.dot, "");
  EXPECT_EQ(saved.domain, "");
  EXPECT_EQ(saved.filename, "applied-");
  EXPECT_EQ(saved.outputDestination, images);
}

// There are two closes. The first has no session and must send no request at all. The second has a
// session but the simulator has stopped, so EndSession gets no answer, and the window must still
// go away.
TEST_F(BenchTest, ClosingWithoutASessionSendsNothingAndADeadScannerDoesNotKeepTheWindow) {
  StartSimulator();
  WriteSettingsForSimulator();
  OpenFrame();
  frame->Close();
  ASSERT_TRUE(gui_test::DrainUntil([&] { return wxTopLevelWindows.empty(); }));
  EXPECT_TRUE(simulator->Requests().empty());

  OpenFrame();
  StartSession();
  // With the simulator stopped, the open session's EndSession has no one to answer it.
  simulator->Stop();
  frame->Close();
  ASSERT_TRUE(gui_test::DrainUntil([&] { return wxTopLevelWindows.empty(); }));
  frame = nullptr;
}

// The settings file is written before the frame opens, so the Settings tab and the bench's address
// fields start from it. Browse changes only the tab's value, a cancelled Browse changes nothing,
// and only Apply hands prefix and destination to the bench.
TEST_F(BenchTest, SettingsTabStartsFromTheFileAndHandsItsValuesOverOnApply) {
  std::string error;
  // The five texts go in file order: scanner name, dot, domain, filename prefix and output
  // destination.
  ASSERT_TRUE(probex::SaveProbexSettings(probex::PROBEX_SETTINGS_FILE,
                                         {"192.168.7.7", "", "", "scan-%T-", "/srv/scans"}, error));
  OpenFrame();
  auto* settings = frame->nb->settingsPanel;
  EXPECT_EQ(settings->filenameCtl->GetValue(), "scan-%T-");
  EXPECT_EQ(settings->destinationCtl->GetValue(), "/srv/scans");
  EXPECT_EQ(Box(bench->domainTxt), "");
  // With empty dot and domain, the status URL is built from the scanner name alone.
  EXPECT_EQ(Box(bench->noSessionStatusUrlTxt), "http://192.168.7.7/api/scanner/status");

  // Queues the answer for the next directory dialog, so the Browse press returns the temporary
  // folder without a user.
  gui_test::ExpectPathDialog("Choose a directory:", folder.Path());
  Press(settings->browseBtn);
  EXPECT_EQ(settings->destinationCtl->GetValue().utf8_string(), folder.Path());
  EXPECT_EQ(settings->outputDestination, folder.Path());
  EXPECT_EQ(bench->outputDestination, "/srv/scans") << "only Apply hands it over";

  // The dialog answers Cancel; the folder chosen before must stay.
  gui_test::ExpectDialog({"Choose a directory:", "", wxID_CANCEL, nullptr});
  Press(settings->browseBtn);
  EXPECT_EQ(settings->outputDestination, folder.Path());

  Press(settings->applyBtn);
  EXPECT_EQ(bench->filename, "scan-%T-");
  EXPECT_EQ(bench->outputDestination, folder.Path());
}

// GetMeters is faulted twice. The second call gets HTTP 500 with an X-Status header, and the third
// gets JSON with no "Meters" member. Neither failure may change the text already shown.
TEST_F(BenchTest, ScannerInfoTabAppendsTheMembersOfEachReply) {
  sim::Scenario scenario = FastScenario();
  sim::Fault fault;
  fault.request = "GetMeters";
  // Calls are counted from one, so the first meters press succeeds and the second meets this
  // fault.
  fault.call = 2;
  fault.kind = "http-error";
  fault.status = 500;
  fault.headers = {{"X-Status", "Meters unavailable"}};
  sim::Fault noMember;
  noMember.request = "GetMeters";
  noMember.call = 3;
  noMember.kind = "json";
  noMember.json = {{"Other", 1}};
  scenario.faults = {fault, noMember};
  StartSimulator(scenario);
  WriteSettingsForSimulator();
  OpenFrame();
  auto* info = frame->nb->scannerInfoPanel;
  EXPECT_EQ(info->infoCtl->GetFont().GetPointSize(), 10);

  Press(info->getScannerInfoBtn);
  EXPECT_EQ(StatusText(), "Scanner Info Retrieved");
  const std::string once = info->infoCtl->GetValue().utf8_string();
  // "ScannerState" has 12 characters, so 18 spaces pad the key to a 30-character column before the
  // separating space and the value.
  EXPECT_TRUE(once.starts_with("ScannerState" + std::string(18, ' ') + " Idle\n")) << once;
  // A log block starts with a blank line, then the button's name, then "response.url:" and the
  // requested URL, each on its own line.
  EXPECT_NE(LogText().find("\n\nGet Scanner Info:\nresponse.url:\nhttp://" + simulator->Address() +
                           "/api/scanner/status\n"),
            std::string::npos);
  Press(info->getScannerInfoBtn);
  const std::string twice = info->infoCtl->GetValue().utf8_string();
  // A second press appends the full listing again after the first, with nothing between the two.
  EXPECT_EQ(twice.substr(0, once.size()), once);
  EXPECT_TRUE(twice.substr(once.size()).starts_with("ScannerState ")) << "listed again, no separator";

  Press(info->getScannerMetersBtn);
  EXPECT_EQ(StatusText(), "Scanner Meters Retrieved");
  EXPECT_EQ(Targets("GetMeters"), std::vector<std::string>{"GET /api/session/meters"});
  EXPECT_NE(info->infoCtl->GetValue().utf8_string().find("\nTotalPagesScanned "), std::string::npos);
  const std::string before = info->infoCtl->GetValue().utf8_string();
  Press(info->getScannerMetersBtn);
  // For an error reply, the text of the X-Status header is shown after "Status:".
  EXPECT_EQ(StatusText(), "Status:Meters unavailable");
  Press(info->getScannerMetersBtn);
  EXPECT_EQ(StatusText(), "Unexpected reply to Get Scanner Meters: no \"Meters\" member");
  // Neither failed reply touched the text shown after the successful meters request.
  EXPECT_EQ(info->infoCtl->GetValue().utf8_string(), before);
}

// WriteLog appends each block exactly as given, so the leading blank lines come from the caller;
// the Clear button empties the log.
TEST_F(BenchTest, LogTabAppendsBlocksAndClears) {
  OpenFrame();
  auto* log = frame->nb->logPanel;
  log->WriteLog("\n\nfirst");
  log->WriteLog("\n\nsecond");
  EXPECT_EQ(LogText(), "\n\nfirst\n\nsecond");
  Press(log->clearLogBtn);
  EXPECT_EQ(LogText(), "");
}

// The About box names the program without the frame title's double space, and it wraps its
// two-paragraph description.
TEST_F(BenchTest, AboutBoxNamesTheProgramAndWrapsItsDescription) {
  OpenFrame();
  const wxAboutDialogInfo info = frame->MakeAboutInfo();
  EXPECT_EQ(info.GetName(), "Trevalon Probex");
  EXPECT_EQ(info.GetVersion(), "Version 2.4");
  EXPECT_FALSE(info.GetCopyright().empty());
  EXPECT_TRUE(info.HasWebSite());
  EXPECT_EQ(info.GetLicence(), "");

  const wxString description = info.GetDescription();
  const wxString paragraphBreak = "\n\n";
  const int at = description.Find(paragraphBreak);
  ASSERT_NE(at, wxNOT_FOUND);
  // Turns each inserted line break back into a space, so a wrapped paragraph can be compared with
  // its one-line text.
  auto unwrap = [](wxString text) {
    text.Replace("\n", " ");
    return text;
  };
  EXPECT_EQ(unwrap(description.Left(at)),
            "This program is intended to be used as a training tool for developers wishing to write a RESTful web "
            "API interface to a Trevalon network enabled scanner");
  // at + 2 skips the two newline characters of the paragraph break.
  EXPECT_TRUE(unwrap(description.Mid(at + 2)).StartsWith("The URLs are displayed for each command"));
  size_t lines = 0;
  // An escape character of '\0' means nothing escapes a newline, so every line break splits.
  for (const wxString& line : wxSplit(description, '\n', '\0')) {
    // Each wrapped line must fit within 350 pixels in the frame's font.
    EXPECT_LE(frame->GetTextExtent(line).x, 350) << line;
    ++lines;
  }
  // Unwrapped, the description would split into only three lines: the first paragraph, an empty
  // line and the second paragraph.
  EXPECT_GT(lines, 4u) << "both paragraphs are wrapped";
}

}  // namespace
}  // namespace probex_test
