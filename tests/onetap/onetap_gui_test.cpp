// The window wiring: frame, menus, accessible names, the address check, a job run from the
// big button, closing during a job, the settings and log tabs.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/radiobox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "onetap/config_controls.h"
#include "durable_files/whole_file.h"
#include <wx/msgdlg.h>
#include <wx/weakref.h>

#include "onetap/log_panel.h"
#include "session_notes/rescue_texts.h"
#include "session_notes/session_note.h"
#include "onetap/my_frame.h"
#include "onetap/my_nb.h"
#include "onetap/run_commands_panel.h"
#include "onetap/settings_panel.h"
#include "pages_tab/pages_panel.h"
#include "client_common/reply_stall_limit.h"
#include "client_common/settings_codec.h"
#include "tests/gui_support/gui_test.h"
#include "tests/onetap/job_fixture.h"
#include "ui_support/accessibility.h"
#include "ui_support/round_button.h"

namespace {

using onetap::NO_RESPONSE_TEXT;
using onetap_test::WaitFor;

// The event carries the button's id and object and is processed synchronously, so every bound
// handler has run before Click returns.
void Click(wxWindow* button) {
  wxCommandEvent event(wxEVT_BUTTON, button->GetId());
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
}

// Unlike JobFixture, drives the real frame. Each test writes a settings file and builds the window
// from it through OpenFrame.
class OnetapWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { scanner_api::InitHttpOnce(); }

  // Set here so that tweakSettings_ lambdas and tests can name out_ before OpenFrame; the folder
  // itself is not created.
  void SetUp() override { out_ = folder_.path / "out"; }

  // A settings file pointing at the simulator, then the frame that reads it.
  void OpenFrame(sim::Scenario scenario = {}) {
    // The simulator starts first because its address goes into the settings file.
    sim_ = std::make_unique<sim::ScannerSimulator>(std::move(scenario));
    ASSERT_GT(sim_->Start(), 0);
    onetap::OnetapSettings s;
    s.scannerName = sim_->Address();
    s.dot = "";
    s.domain = "";
    s.filename = "img-";
    s.outputDestination = out_.string();
    // Applied after the defaults, so a test's changes win.
    if (tweakSettings_) tweakSettings_(s);
    std::string error;
    ASSERT_TRUE(onetap::WriteOnetapSettings(SettingsPath(), s, error)) << error;
    // The frame reads the settings file in its constructor, so the file must be written before
    // this line.
    frame_ = new onetap::MyFrame(onetap::FRAME_TITLE, SettingsPath(), onetap_test::FastTiming());
    frame_->Show();
    run_ = frame_->nb->runCommandsPanel;
    // Lets the events queued during start-up run before the test looks at the window.
    gui_test::DrainPending();
  }

  std::string SettingsPath() const { return (folder_.path / "Onetap.pkl").string(); }
  // Reads field 0, the one the tests check and whose accessible name must match.
  std::string StatusText() const { return frame_->GetStatusBar()->GetStatusText(0).utf8_string(); }
  std::string LogText() const { return frame_->nb->logPanel->logTxt->GetValue().utf8_string(); }

  void CheckAddress() {
    Click(run_->checkScannerAddrBtn);
    // Drains the queue so that the replies and message boxes caused by the click are handled
    // before the test goes on.
    gui_test::DrainPending();
  }

  onetap_test::TempFolder folder_;
  std::filesystem::path out_;
  std::unique_ptr<sim::ScannerSimulator> sim_;
  onetap_test::RecordingLauncher launcher_;
  // Owned by wx once shown. Close destroys it, and the fixture never deletes it.
  onetap::MyFrame* frame_ = nullptr;
  onetap::RunCommandsPanel* run_ = nullptr;
  std::function<void(onetap::OnetapSettings&)> tweakSettings_;  // before the settings file is written
};

TEST_F(OnetapWindow, FrameMenusTabsAndAccessibleNames) {
  OpenFrame();
  EXPECT_EQ(frame_->GetTitle(), "Trevalon \"Onetap\" Scanner App");
  EXPECT_EQ(frame_->GetSize(), wxSize(1100, 880));
  EXPECT_FALSE(frame_->HasFlag(wxMAXIMIZE_BOX));
  EXPECT_FALSE(frame_->HasFlag(wxRESIZE_BORDER));
  // The text shown before any address check.
  EXPECT_EQ(StatusText(), "Please click Red \"Check Scanner Address\" button");
  EXPECT_EQ(ui_support::GetAccessibleName(frame_->GetStatusBar()), StatusText());

  wxMenuBar* menus = frame_->GetMenuBar();
  ASSERT_EQ(menus->GetMenuCount(), 2u);
  EXPECT_EQ(menus->GetMenuLabel(0), "&File");
  EXPECT_EQ(menus->GetMenuLabel(1), "&Help");
  EXPECT_EQ(menus->FindItem(wxID_EXIT)->GetItemLabelText(), "Exit");
  EXPECT_EQ(menus->FindItem(wxID_EXIT)->GetItemLabel(), "E&xit\tAlt-X");
  EXPECT_EQ(menus->GetHelpString(wxID_EXIT), "Close window and exit program.");
  EXPECT_EQ(menus->GetHelpString(wxID_ABOUT), "Information about this program");

  onetap::MyNb* nb = frame_->nb;
  ASSERT_EQ(nb->GetPageCount(), 4u);
  EXPECT_EQ(nb->GetPageText(0), "Run Commands");
  EXPECT_EQ(nb->GetPageText(1), "Settings");
  EXPECT_EQ(nb->GetPageText(2), "Log");
  EXPECT_EQ(nb->GetPageText(3), "Pages");  // after the three

  // Start look: the check button red, the big button waiting.
  EXPECT_EQ(run_->checkScannerAddrBtn->GetBackgroundColour(), wxColour(255, 0, 0));
  EXPECT_EQ(run_->startBtn->GetLabel(), "Waiting...");
  EXPECT_FALSE(run_->startBtn->IsEnabled());
  EXPECT_EQ(run_->startBtn->GetSize(), wxSize(200, 100));
  EXPECT_EQ(run_->imageFilePrefsRb->GetStringSelection(), "Save Only");
  EXPECT_EQ(run_->scannerNameTxt->GetValue(), sim_->Address());

  // The start button's accessible name follows its label, "Waiting..." at this point.
  const std::pair<wxWindow*, std::string> named[] = {
      {run_->scannerNameTxt, "Scanner Name or IP Address"},
      {run_->domainTxt, "Domain"},
      {run_->checkScannerAddrBtn, "Check Scanner Address"},
      {run_->imageFilePrefsRb, "Image File Preferences"},
      {run_->startBtn, "Waiting..."},
      {nb->settingsPanel->ocpNameCtl, "Displayed User Name"},
      {nb->settingsPanel->filenameCtl, "Filename Prefix"},
      {nb->settingsPanel->destinationCtl, "Output Destination"},
      {nb->settingsPanel->browseBtn, "Browse"},
      {nb->settingsPanel->applyBtn, "Apply"},
      {nb->logPanel->logTxt, "Log"},
      {nb->logPanel->getScannerLogsBtn, "Get Scanner Logs"},
      {nb->logPanel->getScannerMetersBtn, "Get Scanner Meters"},
  };
  for (const auto& [window, name] : named) EXPECT_EQ(ui_support::GetAccessibleName(window), name);

  wxAboutDialogInfo about = frame_->AboutInfo();
  EXPECT_EQ(about.GetName(), "Trevalon \"Onetap\" scanning application");
  EXPECT_EQ(about.GetVersion(), "Version 2.4");
  wxString description = about.GetDescription();
  // Newlines are turned into spaces for the text comparison; the next check then confirms that
  // wrapping put newlines into the description.
  description.Replace("\n", " ");
  EXPECT_EQ(description,
            "This program is intended to allow anyone to use a Trevalon  network capable scanner to create images "
            "using their PC, without having to install any drivers... all through the magic of our web API");
  EXPECT_TRUE(about.GetDescription().Contains("\n")) << "not wrapped to 350 pixels";
  EXPECT_TRUE(about.HasWebSite());
  EXPECT_TRUE(about.HasCopyright());
}

TEST_F(OnetapWindow, AddressCheckFailsThenSucceeds) {
  OpenFrame();
  // With the launcher reporting exit status 1, the check shows the ping failure box and the start
  // button stays off.
  launcher_.SetExitStatus(1);
  // The expectation is registered before the click because the box is shown while the click is
  // handled.
  gui_test::ExpectMessageBox("Ping Failure!", NO_RESPONSE_TEXT);
  CheckAddress();
  gui_test::VerifyDialogsSeen();
  EXPECT_EQ(StatusText(), "Scanner Address Verification FAILED");
  EXPECT_EQ(run_->checkScannerAddrBtn->GetBackgroundColour(), wxColour(255, 0, 0));
  EXPECT_FALSE(run_->startBtn->IsEnabled());

  launcher_.SetExitStatus(0);
  CheckAddress();
  EXPECT_EQ(StatusText(), "Scanner Address Verification SUCCESSFUL");
  EXPECT_EQ(ui_support::GetAccessibleName(frame_->GetStatusBar()), StatusText());
  // On success the button takes the panel's own colour instead of red.
  EXPECT_EQ(run_->checkScannerAddrBtn->GetBackgroundColour(), run_->checkBtnColour);
  EXPECT_EQ(run_->startBtn->GetLabel(), "Start Scanning");
  EXPECT_TRUE(run_->startBtn->IsEnabled());
  EXPECT_EQ(run_->startBtn->GetBackgroundColour(), wxColour(0, 128, 0));
  EXPECT_EQ(run_->startBtn->GetHoverColour(), wxColour(0, 160, 0));
  EXPECT_NE(LogText().find("\n\nGet Capabilities (GET):\nURL:\nhttp://" + sim_->Address() +
                           "/api/scanner/capabilities?V2\n"),
            std::string::npos);
  EXPECT_TRUE(run_->Model()->ControlsAreSetUp());
  // The pinged target is the last argument of the last command waited on, here the simulator's
  // host.
  std::vector<std::string> pinged = launcher_.Waited().back();
  EXPECT_EQ(pinged.back(), "127.0.0.1");

  // A new name loads the controls again; without a scanner that setup fails, and the big
  // button is still usable. Typing an IPv4 address empties the domain box.
  run_->domainTxt->SetValue("corp.example");
  // Typing an IPv4 address empties the domain box, and the base URL is rebuilt from the name
  // alone, without a port.
  run_->scannerNameTxt->SetValue("127.0.0.1");
  EXPECT_EQ(run_->domainTxt->GetValue(), "");
  EXPECT_EQ(run_->Model()->BaseUrl(), "http://127.0.0.1/api/session");
  EXPECT_FALSE(run_->Model()->ControlsAreSetUp());
  // The check still reports success and enables the start button, even though the control setup
  // fails.
  gui_test::ExpectMessageBox("Failure setting up controls!", "You have a bug!");
  CheckAddress();
  gui_test::VerifyDialogsSeen();
  EXPECT_TRUE(run_->startBtn->IsEnabled());
  EXPECT_EQ(StatusText(), "Scanner Address Verification SUCCESSFUL");
}

TEST_F(OnetapWindow, BigButtonRunsAJobAndShowsItsPopUp) {
  sim::Scenario scenario;
  scenario.pages = 2;
  scenario.interval = std::chrono::milliseconds(60);
  // The delete of image 2 fails, which produces the expected status-500 box.
  scenario.deleteFailures = {2};
  OpenFrame(scenario);
  CheckAddress();
  // SetSelection sends no event, so the radio-box event is sent by hand for the model to see
  // "View".
  run_->imageFilePrefsRb->SetSelection(2);
  wxCommandEvent choose(wxEVT_RADIOBOX, run_->imageFilePrefsRb->GetId());
  choose.SetInt(2);
  run_->imageFilePrefsRb->GetEventHandler()->ProcessEvent(choose);
  EXPECT_EQ(run_->Model()->Settings().imageFilePrefs, "View");

  gui_test::ExpectMessageBox("Scan Failure!", "Scanner returned a Status Code of 500\nFailed to delete image #2");
  run_->startBtn->Click();
  // While the job runs, the label reads Abort Scanning and the address controls are disabled.
  EXPECT_TRUE(gui_test::DrainUntil([&] { return run_->startBtn->GetLabel() == "Abort Scanning"; }));
  EXPECT_FALSE(run_->scannerNameTxt->IsEnabled());
  EXPECT_FALSE(run_->checkScannerAddrBtn->IsEnabled());
  EXPECT_EQ(run_->startBtn->GetBackgroundColour(), wxColour(128, 0, 0));
  EXPECT_TRUE(gui_test::DrainUntil([&] { return !run_->Model()->JobRunning(); }));
  // A pop-up posted as the job ends needs one more drain before VerifyDialogsSeen.
  gui_test::DrainPending();
  gui_test::VerifyDialogsSeen();

  EXPECT_EQ(run_->startBtn->GetLabel(), "Start Scanning");
  EXPECT_TRUE(run_->scannerNameTxt->IsEnabled());
  EXPECT_TRUE(run_->checkScannerAddrBtn->IsEnabled());
  EXPECT_EQ(StatusText().rfind("Scanner State: ", 0), 0u) << StatusText();
  const std::string log = LogText();
  // The Start Session block must come before the End Session block in the log.
  size_t begin = log.find("\n\nStart Session (POST):\n");
  size_t end = log.find("\n\nEnd Session (DELETE):\n");
  EXPECT_NE(begin, std::string::npos);
  EXPECT_NE(end, std::string::npos);
  EXPECT_LT(begin, end);
  EXPECT_NE(log.find("\nOnGetImage #2\n"), std::string::npos);
  // Two viewers are started even though the delete of page 2 failed.
  EXPECT_EQ(launcher_.Started().size(), 2u);  // each saved image opened in the viewer
  EXPECT_FALSE(sim_->SessionOpen());
}

TEST_F(OnetapWindow, ClosingDuringAJobStopsItAndEndsTheSession) {
  sim::Scenario scenario;
  scenario.pages = 500;
  scenario.interval = std::chrono::milliseconds(50);
  OpenFrame(scenario);
  CheckAddress();
  // Kept as a shared_ptr so the model can still be waited on after the frame is gone.
  std::shared_ptr<onetap::RunCommandsModel> model = run_->Model();
  run_->startBtn->Click();
  // Waits for the first delete, so the close comes in the middle of a job that has already taken a
  // page.
  ASSERT_TRUE(gui_test::DrainUntil([&] { return !sim_->RequestsFor("DeleteImage").empty(); }));

  frame_->Close(true);
  gui_test::DrainPending();
  ASSERT_TRUE(model->WaitForJobEnd(std::chrono::seconds(15)));
  gui_test::DrainPending();

  // Exactly one StopScan and one EndSession reach the scanner, and no dialog is shown.
  EXPECT_EQ(sim_->RequestsFor("StopScan").size(), 1u);
  EXPECT_EQ(sim_->RequestsFor("EndSession").size(), 1u);
  EXPECT_FALSE(sim_->SessionOpen());
  EXPECT_TRUE(gui_test::ShownDialogs().empty());
  // The settings file is still there after the close.
  EXPECT_TRUE(std::filesystem::exists(SettingsPath()));
}

// A session an earlier run left open, found at start: "No" leaves it for the next start, "Yes"
// fetches its pages on the worker (the big button aborts meanwhile) and ends it.
TEST_F(OnetapWindow, AnInterruptedScanFoundAtStartIsOfferedAndFetched) {
  sim::Scenario scenario;
  scenario.pages = 3;
  scenario.interval = std::chrono::milliseconds(5);
  OpenFrame(scenario);
  // The session is opened and started over HTTP directly, without the app, so it looks like one an
  // earlier run left open.
  scanner_api::HttpRequest begin;
  begin.method = "POST";
  begin.url = "http://" + sim_->Address() + "/api/session";
  begin.body = "{\n\"OCPusername\":\"Trevalon\"\n}";
  const scanner_api::HttpReply opened = scanner_api::SendHttp(begin);
  ASSERT_EQ(opened.status, 200);
  const std::string id = sim::Json::parse(opened.body)["SessionId"].get<std::string>();
  scanner_api::HttpRequest start;
  start.method = "POST";
  start.url = begin.url + "/StartScan?SessionId=" + id;
  ASSERT_EQ(scanner_api::SendHttp(start).status, 200);
  ASSERT_TRUE(WaitFor([&] { return sim_->StoredImageNumbers().size() == 3; }));
  // The note lists no saved pages, so all three stored pages are to be fetched.
  session_notes::SessionNote note;
  note.program = "Onetap";
  note.address = sim_->Address();
  note.sessionId = id;
  note.userName = "Trevalon";
  note.timeStamp = "20261217101500";
  note.namePattern = "img-%T-";
  note.openedAt = "2026-12-17 10:15:00";
  std::filesystem::create_directories(out_);
  const std::string notePath = session_notes::NotePath(out_.string(), id);
  std::string error;
  ASSERT_TRUE(session_notes::WriteNote(notePath, note, error)) << error;
  // Clears the setup requests, so only the app's own requests are counted below.
  sim_->ClearRequests();

  const std::string offer = session_notes::InterruptedScanText(note, out_.string());
  gui_test::ExpectDialog({"Interrupted Scan", offer, wxID_NO, nullptr});
  // Answering No sends nothing and keeps the note for the next start.
  frame_->OfferInterruptedScans();
  gui_test::DrainPending();
  gui_test::VerifyDialogsSeen();
  EXPECT_TRUE(sim_->Requests().empty());
  EXPECT_TRUE(std::filesystem::exists(notePath));

  gui_test::ExpectDialog({"Interrupted Scan", offer, wxID_YES, nullptr});
  frame_->OfferInterruptedScans();
  // Yes starts the recovery job before OfferInterruptedScans returns.
  EXPECT_TRUE(run_->Model()->JobRunning());
  EXPECT_TRUE(gui_test::DrainUntil([&] { return !run_->Model()->JobRunning(); }));
  gui_test::DrainPending();
  gui_test::VerifyDialogsSeen();
  EXPECT_EQ(sim_->RequestsFor("GetImage").size(), 3u);
  EXPECT_EQ(sim_->RequestsFor("DeleteImage").size(), 3u);
  EXPECT_EQ(sim_->RequestsFor("EndSession").size(), 1u);
  EXPECT_FALSE(sim_->SessionOpen());
  EXPECT_FALSE(std::filesystem::exists(notePath));
  for (int n = 1; n <= 3; ++n) {
    std::string bytes;
    // %T in the note's pattern is filled with its stamp: "img-%T-" gives img-20261217101500-1.jpg
    // for page 1.
    durable_files::ReadWholeFile((out_ / ("img-20261217101500-" + std::to_string(n) + ".jpg")).string(), bytes);
    EXPECT_EQ(bytes, sim_->ImageBytes(n)) << n;
  }
  // The address has not been checked yet: the big button waits for that again.
  EXPECT_EQ(run_->startBtn->GetLabel(), "Waiting...");
  EXPECT_FALSE(run_->startBtn->IsEnabled());
  EXPECT_TRUE(run_->scannerNameTxt->IsEnabled());
}

// The question about pages that cannot be written, in the window: its buttons say what they do,
// and Retry saves the page once the folder can be written again.
TEST_F(OnetapWindow, PagesThatCannotBeWrittenAreAskedAboutWithRetryAndDiscard) {
  sim::Scenario scenario;
  scenario.pages = 1;
  scenario.interval = std::chrono::milliseconds(20);
  // Points into out_/pages; SetUp does not create out_, so both levels are missing when the job
  // saves.
  tweakSettings_ = [&](onetap::OnetapSettings& s) { s.outputDestination = (out_ / "pages").string(); };
  OpenFrame(scenario);
  CheckAddress();
  // The folder cannot be made while its parent is missing.
  const std::string folder = (out_ / "pages").string();
  std::string shownYes, shownNo;
  // The callback reads the dialog's two labels, then creates only out_ before answering Retry. The
  // check below still finds the page inside out_/pages.
  gui_test::ExpectDialog({"Unable to Save Pages", session_notes::DiskFaultText(folder, std::strerror(ENOENT), 1), wxID_YES,
                          [&](wxDialog* dialog) {
                            auto* box = dynamic_cast<wxMessageDialog*>(dialog);
                            ASSERT_NE(box, nullptr);
                            shownYes = box->GetYesLabel().utf8_string();
                            shownNo = box->GetNoLabel().utf8_string();
                            std::filesystem::create_directories(out_);
                          }});
  run_->startBtn->Click();
  EXPECT_TRUE(gui_test::DrainUntil([&] { return !run_->Model()->JobRunning(); }));
  gui_test::DrainPending();
  gui_test::VerifyDialogsSeen();
  EXPECT_EQ(shownYes, "Retry");
  EXPECT_EQ(shownNo, "Discard");
  // One delete: the page leaves the scanner only after it was saved.
  EXPECT_EQ(sim_->RequestsFor("DeleteImage").size(), 1u);
  std::error_code ec;
  // std::distance over the iterator counts the folder's entries; exactly one is expected.
  const auto files = std::filesystem::directory_iterator(out_ / "pages", ec);
  EXPECT_EQ(std::distance(std::filesystem::begin(files), std::filesystem::end(files)), 1);
  EXPECT_FALSE(sim_->SessionOpen());
}

// The window stays while the job stops, says so, shows what the job still has to say (here: a
// scanner that ignores the stop), and goes once the session has ended.
TEST_F(OnetapWindow, ClosingWaitsForTheJobsOwnStopThenTheWindowGoes) {
  sim::Scenario scenario;
  scenario.pages = 500;
  scenario.interval = std::chrono::milliseconds(50);
  // The scanner keeps scanning after StopScan, which makes the job show "Scanner Did Not Stop!".
  scenario.ignoreStopScan = true;
  OpenFrame(scenario);
  CheckAddress();
  std::shared_ptr<onetap::RunCommandsModel> model = run_->Model();
  run_->startBtn->Click();
  ASSERT_TRUE(gui_test::DrainUntil([&] { return !sim_->RequestsFor("DeleteImage").empty(); }));

  // The weak reference becomes null once the frame is destroyed, so the test can wait for that
  // without touching a deleted frame_.
  wxWeakRef<onetap::MyFrame> frame(frame_);
  gui_test::ExpectDialog({"Scanner Did Not Stop!", "", wxID_OK, nullptr});
  frame_->Close(true);
  gui_test::DrainPending();
  // After the close, the frame still exists, shows Closing..., and its button is off until the
  // session has ended.
  ASSERT_TRUE(frame);
  EXPECT_FALSE(frame_->IsBeingDeleted());
  EXPECT_EQ(run_->startBtn->GetLabel(), "Closing...");
  EXPECT_FALSE(run_->startBtn->IsEnabled());
  EXPECT_TRUE(gui_test::DrainUntil([&] { return !frame; }));
  gui_test::VerifyDialogsSeen();
  EXPECT_FALSE(model->JobRunning());
  EXPECT_EQ(sim_->RequestsFor("EndSession").size(), 1u);
  EXPECT_FALSE(sim_->SessionOpen());
}

TEST_F(OnetapWindow, SettingsTabAppliesOnlyOnApply) {
  OpenFrame();
  onetap::SettingsPanel* tab = frame_->nb->settingsPanel;
  EXPECT_EQ(tab->filenameCtl->GetValue(), "img-");
  EXPECT_EQ(tab->destinationCtl->GetValue(), out_.string());
  EXPECT_EQ(tab->ocpNameCtl->GetValue(), "Trevalon");

  // Editing the control leaves the model unchanged until Apply.
  tab->filenameCtl->SetValue("edited-");
  EXPECT_EQ(run_->Model()->Settings().filename, "img-");
  // The directory dialog is answered with the temp folder, which then fills the destination box.
  gui_test::ExpectPathDialog("Choose a directory:", folder_.path.string());
  Click(tab->browseBtn);
  gui_test::VerifyDialogsSeen();
  EXPECT_EQ(tab->destinationCtl->GetValue(), folder_.path.string());
  tab->ocpNameCtl->SetValue("Reception");
  Click(tab->applyBtn);

  onetap::SettingsTabValues saved;
  EXPECT_EQ(onetap::ReadSettingsTabValues(SettingsPath(), saved).error, "");
  EXPECT_EQ(saved.filename, "edited-");
  EXPECT_EQ(saved.outputDestination, folder_.path.string());
  EXPECT_EQ(saved.ocpName, "Reception");
  EXPECT_EQ(run_->Model()->Settings().ocpName, "Reception");

  // Edited without Apply, then closed: the file keeps the run panel's copy.
  tab->filenameCtl->SetValue("not-applied-");
  frame_->Close(true);
  gui_test::DrainPending();
  EXPECT_EQ(onetap::ReadSettingsTabValues(SettingsPath(), saved).error, "");
  // The file keeps "edited-", not the unapplied "not-applied-".
  EXPECT_EQ(saved.filename, "edited-");
}

// The Pages tab after a five-page job saved as one PDF: the PDF first, then the pages in order,
// each with its thumbnail once in view; Enter opens the current one in the default viewer.
TEST_F(OnetapWindow, PagesTabShowsTheLastJobsFilesAndOpensThem) {
  sim::Scenario scenario;
  scenario.pages = 5;
  scenario.interval = std::chrono::milliseconds(20);
  tweakSettings_ = [](onetap::OnetapSettings& s) { s.saveJobAsPdf = true; };
  OpenFrame(scenario);
  CheckAddress();
  run_->startBtn->Click();
  ASSERT_TRUE(gui_test::DrainUntil([&] { return !run_->Model()->JobRunning(); }, std::chrono::seconds(30)));
  gui_test::DrainPending();

  pages_tab::PageGrid* grid = frame_->nb->pagesPanel->Grid();
  const page_thumbnails::JobPages& files = grid->Files();
  // Six entries: the job PDF at index 0, then the five pages.
  ASSERT_EQ(files.Size(), 6u) << LogText();
  EXPECT_TRUE(files.At(0).jobPdf);
  EXPECT_EQ(std::filesystem::path(files.At(0).path).extension(), ".pdf");
  for (std::size_t n = 1; n <= 5; ++n) {
    EXPECT_EQ(files.At(n).number, static_cast<long long>(n));
    EXPECT_EQ(std::filesystem::path(files.At(n).path).filename(), "img-" + std::to_string(n) + ".jpg");
    EXPECT_TRUE(std::filesystem::exists(files.At(n).path));
  }
  EXPECT_TRUE(std::filesystem::exists(files.At(0).path));

  // Selecting the Pages tab brings it into view, and the test then waits until every entry has its
  // thumbnail.
  frame_->nb->SetSelection(3);
  ASSERT_TRUE(gui_test::DrainUntil([&] {
    for (std::size_t i = 0; i < files.Size(); ++i)
      if (!grid->HasThumbnail(i)) return false;
    return true;
  }));
  // Index 3 is page 3, because index 0 holds the PDF.
  grid->SetCurrent(3);
  wxKeyEvent enter(wxEVT_KEY_DOWN);
  enter.m_keyCode = WXK_RETURN;
  grid->GetEventHandler()->ProcessEvent(enter);
  ASSERT_EQ(launcher_.Started().size(), 1u);
  EXPECT_EQ(launcher_.Started()[0], (std::vector<std::string>{"xdg-open", files.At(3).path}));

  // The next job starts with an empty tab.
  run_->startBtn->Click();
  // files is a reference to the grid's list, so the emptying by the new job shows at once, and the
  // refill to six shows after the job.
  EXPECT_EQ(files.Size(), 0u);
  ASSERT_TRUE(gui_test::DrainUntil([&] { return !run_->Model()->JobRunning(); }, std::chrono::seconds(30)));
  gui_test::DrainPending();
  EXPECT_EQ(files.Size(), 6u);
}

// The check boxes on the settings tab are the tab's copy, like the three texts: "Apply" hands
// them to the run panel, which writes them into the settings file at once.
TEST_F(OnetapWindow, TheJobPdfOptionsTakenOverByApply) {
  OpenFrame();
  onetap::SettingsPanel* tab = frame_->nb->settingsPanel;
  EXPECT_EQ(ui_support::GetAccessibleName(tab->saveJobAsPdfCb), "Save Job as One PDF");
  EXPECT_EQ(tab->saveJobAsPdfCb->GetLabel(), "Save Job as One PDF");
  EXPECT_FALSE(tab->saveJobAsPdfCb->GetValue());

  // "Make PDF Searchable" sits under it and is usable only while it is ticked.
  EXPECT_EQ(ui_support::GetAccessibleName(tab->makePdfSearchableCb), "Make PDF Searchable");
  // A larger y means the box sits below "Save Job as One PDF".
  EXPECT_GT(tab->makePdfSearchableCb->GetPosition().y, tab->saveJobAsPdfCb->GetPosition().y);
  EXPECT_FALSE(tab->makePdfSearchableCb->IsEnabled());

  const auto tick = [](wxCheckBox* box) {
    // SetValue sends no event, so the checkbox event is sent by hand, as a user click would.
    box->SetValue(true);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetInt(1);
    event.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(event);
  };
  tick(tab->saveJobAsPdfCb);
  ASSERT_TRUE(tab->makePdfSearchableCb->IsEnabled());
  tick(tab->makePdfSearchableCb);
  // Ticking alone changes nothing in the model; only Apply hands the values over.
  EXPECT_FALSE(run_->Model()->Settings().saveJobAsPdf);
  EXPECT_FALSE(run_->Model()->Settings().makePdfSearchable);
  Click(tab->applyBtn);
  EXPECT_TRUE(run_->Model()->Settings().saveJobAsPdf);
  EXPECT_TRUE(run_->Model()->Settings().makePdfSearchable);
  onetap::OnetapSettings saved;
  // After Apply the values are already in the settings file.
  EXPECT_EQ(onetap::ReadOnetapSettings(SettingsPath(), saved).error, "");
  EXPECT_TRUE(saved.saveJobAsPdf);
  EXPECT_TRUE(saved.makePdfSearchable);
  frame_->Close(true);
  gui_test::DrainPending();

  // The next start shows the saved choices.
  frame_ = new onetap::MyFrame(onetap::FRAME_TITLE, SettingsPath(), onetap_test::FastTiming());
  EXPECT_TRUE(frame_->nb->settingsPanel->saveJobAsPdfCb->GetValue());
  EXPECT_TRUE(frame_->nb->settingsPanel->makePdfSearchableCb->GetValue());
  frame_->Close(true);
  gui_test::DrainPending();
}

TEST_F(OnetapWindow, ScannerLogSavedWhereTheUserChooses) {
  OpenFrame();
  onetap::LogPanel* tab = frame_->nb->logPanel;
  const std::string target = (folder_.path / "chosen.log").string();
  std::error_code ec;
  // The dialog is expected to open in the current directory, with the address plus ".log" as the
  // file name.
  const std::string here = std::filesystem::current_path(ec).string();
  gui_test::ExpectDialog({"Save file as ...", "", wxID_OK, [&](wxDialog* dialog) {
                            auto* files = dynamic_cast<wxFileDialog*>(dialog);
                            ASSERT_NE(files, nullptr);
                            EXPECT_EQ(files->GetFilename(), sim_->Address() + ".log");
                            EXPECT_EQ(files->GetDirectory(), here);
                            EXPECT_EQ(files->GetFilterIndex(), 0);
                            gui_test::SetDialogPath(dialog, target);
                          }});
  // The target already holds other text, so the check that it equals the direct reply shows it was
  // overwritten.
  std::ofstream(target) << "old contents";
  Click(tab->getScannerLogsBtn);
  gui_test::VerifyDialogsSeen();
  EXPECT_EQ(StatusText(), "Log request Successful.");
  std::string saved;
  ASSERT_TRUE(durable_files::ReadWholeFile(target, saved));
  scanner_api::HttpRequest request;
  request.method = "GET";
  request.url = "http://" + sim_->Address() + "/api/scanner/log";
  // The scanner log is fetched directly for comparison with what was saved.
  scanner_api::HttpReply direct = scanner_api::SendHttp(request);
  EXPECT_EQ(saved, direct.body);
  EXPECT_NE(LogText().find("\n\nGet Scanner Logs:\n"), std::string::npos);

  // Cancelled: nothing written, the block logged all the same.
  std::filesystem::remove(target);
  gui_test::ExpectDialog({"Save file as ...", "", wxID_CANCEL, nullptr});
  Click(tab->getScannerLogsBtn);
  gui_test::VerifyDialogsSeen();
  EXPECT_FALSE(std::filesystem::exists(target));

  // A file that cannot be written says why: its folder goes away while the dialog is open.
  const std::filesystem::path gone = folder_.path / "gone";
  std::filesystem::create_directories(gone);
  gui_test::ExpectDialog({"Save file as ...", "", wxID_OK, [&](wxDialog* dialog) {
                            gui_test::SetDialogPath(dialog, (gone / "x.log").string());
                            // The folder is removed after the path is set, so the write fails and
                            // the "Log Save Failure!" box follows.
                            std::filesystem::remove_all(gone);
                          }});
  gui_test::ExpectMessageBox("Log Save Failure!", "");
  Click(tab->getScannerLogsBtn);
  gui_test::VerifyDialogsSeen();

  Click(tab->getScannerMetersBtn);
  EXPECT_EQ(StatusText(), "Scanner Meters Retrieved");
  // Clear Log empties the log text entirely.
  Click(tab->clearLogBtn);
  EXPECT_EQ(LogText(), "");
}

// ---- replies a scanner should not send ------------------------------------------------

TEST_F(OnetapWindow, RepliesThatAreNotUtf8StillReachTheStatusBarAndTheLog) {
  const std::string pad24(24, '#');
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string status;
  } cases[] = {
      {"Latin-1 in the Status header", {{"Status", "Veille prolong\xe9" "e" + pad24}}, "", "Status:Veille prolong\ufffd" "e"},
      {"Latin-1 in an HTML body", {}, "<p>Status:Bourrage d\xe9tect\xe9<br></p>", "Status:Bourrage d\ufffdtect\ufffd"},
      {"valid UTF-8 stays as it is", {{"X-Status", "Papierstau \u00fc\u20ac"}}, "", "Status:Papierstau \u00fc\u20ac"},
  };
  sim::Scenario scenario;
  for (size_t i = 0; i < std::size(cases); ++i) {
    sim::Fault f;
    f.request = "BeginSession";
    // Case i becomes a 503 on the (i+1)th BeginSession, so the loop's nth job meets the nth case.
    f.call = static_cast<int>(i) + 1;
    f.kind = "http-error";
    f.status = 503;
    f.headers = cases[i].headers;
    f.body = cases[i].body;
    scenario.faults.push_back(f);
  }
  OpenFrame(scenario);
  CheckAddress();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the log text added by this job is examined.
    const size_t logBefore = LogText().size();
    run_->startBtn->Click();
    ASSERT_TRUE(gui_test::DrainUntil([&] { return !run_->Model()->JobRunning() && StatusText() == c.status; }))
        << StatusText();
    const std::string block = LogText().substr(logBefore);
    EXPECT_NE(block.find("\n\nStart Session (POST):\n"), std::string::npos) << block;
    // The status without its "Status:" prefix must also appear in that job's log block.
    EXPECT_NE(block.find(c.status.substr(std::string("Status:").size())), std::string::npos) << block;
    EXPECT_EQ(ui_support::GetAccessibleName(frame_->GetStatusBar()), c.status);
  }
}

TEST_F(OnetapWindow, AJobWhoseReplyGoesQuietEndsAfterTheStallLimit) {
  // A one-second stall limit; the last line resets it to 0 because the setting is global for later
  // tests.
  client_common::SetReplyStallSeconds(1);
  sim::Scenario scenario;
  scenario.pages = 1;
  sim::Fault quiet;
  quiet.request = "GetStatus";
  quiet.call = 1;
  quiet.times = 2;  // the poll and its second try
  quiet.kind = "delay";
  // 4000 ms is well past the one-second limit, so both the poll and its second try stall.
  quiet.delayMs = 4000;
  scenario.faults.push_back(quiet);
  OpenFrame(scenario);
  CheckAddress();
  gui_test::ExpectMessageBox("Connection Failure!", NO_RESPONSE_TEXT);
  run_->startBtn->Click();
  ASSERT_TRUE(gui_test::DrainUntil([&] { return run_->Model()->JobRunning(); }));
  EXPECT_TRUE(gui_test::DrainUntil([&] { return !run_->Model()->JobRunning() && StatusText() == NO_RESPONSE_TEXT; }))
      << StatusText();
  gui_test::DrainPending();
  gui_test::VerifyDialogsSeen();
  EXPECT_EQ(run_->startBtn->GetLabel(), "Start Scanning");
  EXPECT_TRUE(run_->checkScannerAddrBtn->IsEnabled());
  client_common::SetReplyStallSeconds(0);
}

// DPIs no 64-bit integer holds are not offered: the drop-down leaves them out, a saved one
// reads as not offered, and nothing terminates.
TEST_F(OnetapWindow, AddressCheckLeavesOutDpisBeyondTheIntegerLimits) {
  scanner_api::Json caps = sim::ScannerSimulator::BundledCapabilities();
  // 9223372036854775807 is the largest int64 and is kept. One more than that, 2^64, 1e300 and one
  // less than the smallest int64 are all left out, leaving three entries.
  caps["Configuration"]["DPI"] = scanner_api::Json::parse(
      "[200, 300, 9223372036854775807, 9223372036854775808, 18446744073709551616, 1e300, -9223372036854775809]");
  caps["Defaults"]["DPI"] = scanner_api::Json::parse("9223372036854775808");
  sim::Scenario scenario;
  scenario.capabilities = caps;
  // The saved DPI is also one past the int64 limit, so the status reports it as not offered.
  tweakSettings_ = [](onetap::OnetapSettings& s) { s.dpi = std::string("9223372036854775808"); };
  OpenFrame(scenario);
  // The control setup fails with the bug box, but the window goes on with the start button
  // enabled.
  gui_test::ExpectMessageBox("Failure setting up controls!", "You have a bug!");
  CheckAddress();
  gui_test::VerifyDialogsSeen();
  EXPECT_EQ(StatusText(), "Saved DPI 9223372036854775808 is not offered by this scanner");
  wxComboBox* dpi = run_->configControls->dpi->combo;
  ASSERT_EQ(dpi->GetCount(), 3u);
  EXPECT_EQ(dpi->GetString(0), "200");
  EXPECT_EQ(dpi->GetString(1), "300");
  EXPECT_EQ(dpi->GetString(2), "9223372036854775807");
  EXPECT_TRUE(run_->startBtn->IsEnabled()) << "the window goes on";
}

}  // namespace
