// Pages a crash or a full disk left on the scanner: the pop-up that stops a job whose pages
// cannot be written, and the offer at start to fetch a session a note says was left open.
#include <wx/msgdlg.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "scanner_api/json_text.h"
#include "session_notes/session_note.h"
#include "tests/capform/capform_window_fixture.h"

namespace capform_test {
namespace {

namespace fs = std::filesystem;

// A scenario with a page count and pace and no faults.
sim::Scenario Pages(int pages, std::chrono::milliseconds interval) {
  sim::Scenario scenario;
  scenario.pages = pages;
  scenario.interval = interval;
  return scenario;
}

// Only .jpg names are kept, so session notes and part files are not counted; they are sorted so
// the result does not depend on directory order.
std::vector<std::string> JpegsIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".jpg") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Talks to the simulator directly, bypassing the window, so a session can exist that the program
// has no record of except its note.
scanner_api::HttpReply Send(const std::string& method, const std::string& url) {
  scanner_api::HttpRequest request;
  request.method = method;
  request.url = url;
  return scanner_api::SendHttp(request);
}

TEST_F(CapformWindowTest, AFolderThatCannotTakePagesStopsTheJobAndRetrySavesEveryPage) {
  StartSimulator(Pages(4, 40ms));
  WriteSettings();
  OpenWindow();
  Connect();
  // No space until the user has answered the pop-up.
  auto full = std::make_shared<std::atomic<bool>>(true);
  durable_files::FileSystemCalls calls;
  // Every write fails with ENOSPC while the flag is set. The flag sits in a shared_ptr because
  // this copy of the lambda lives in the installed calls, while the dialog callback clears the
  // same flag through the local pointer.
  calls.write = [full](int fd, const void* data, std::size_t size, const std::string&) -> ssize_t {
    if (*full) {
      errno = ENOSPC;
      return -1;
    }
    // Once space is freed, writes go to the real system call.
    return ::write(fd, data, size);
  };
  capform::ScannerWebApi->SetFileSystemCalls(calls);
  const std::string destination = settings->DestinationDirectory;
  // Answering Yes is Retry. At the moment the pop-up shows, the scan has been stopped but no page
  // has been deleted and the session is still open, so both choices are still possible; the
  // message must name the destination folder and the system's text for ENOSPC.
  gui_test::ExpectDialog({scan_engine::DISK_FAULT_TITLE, "", wxID_YES, [&](wxDialog* dialog) {
                            auto* box = dynamic_cast<wxMessageDialog*>(dialog);
                            ASSERT_NE(box, nullptr);
                            EXPECT_EQ(box->GetYesLabel(), "Retry");
                            EXPECT_EQ(box->GetNoLabel(), "Discard");
                            const std::string text = box->GetMessage().utf8_string();
                            EXPECT_NE(text.find(destination), std::string::npos) << text;
                            EXPECT_NE(text.find(std::strerror(ENOSPC)), std::string::npos) << text;
                            // The user asks before the session ends: nothing is discarded yet.
                            EXPECT_TRUE(simulator->RequestsFor("EndSession").empty());
                            EXPECT_FALSE(simulator->RequestsFor("StopScan").empty());
                            EXPECT_TRUE(simulator->RequestsFor("DeleteImage").empty());
                            *full = false;  // space freed
                          }});
  Click(scan->AutomaticStartScanButton);
  // The start button is enabled again only once the job has wholly ended.
  ASSERT_TRUE(gui_test::DrainUntil([&] { return scan->AutomaticStartScanButton->IsEnabled(); }, 30s)) << LogText();
  gui_test::VerifyDialogsSeen();

  // Every page the scanner scanned before it stopped is on disk, and gone from the scanner.
  const long scanned = simulator->ScannedPageTotal();
  // At least one page is needed, or the counts below would prove nothing.
  ASSERT_GE(scanned, 1);
  const std::vector<std::string> files = JpegsIn(destination);
  // Each scanned page is written once and deleted once after the retry, none discarded: files,
  // deletions and scanned pages all agree.
  EXPECT_EQ(static_cast<long>(files.size()), scanned);
  EXPECT_EQ(static_cast<long>(simulator->RequestsFor("DeleteImage").size()), scanned);
  EXPECT_EQ(simulator->RequestsFor("EndSession").size(), 1u);
  EXPECT_TRUE(session_notes::FindNotes(destination).empty()) << "the session ended: its note is gone";
}

TEST_F(CapformWindowTest, ANoteFoundAtStartIsOfferedAndItsPagesFetched) {
  StartSimulator(Pages(3, 10ms));
  WriteSettings();
  // A job that crashed after its scanner had scanned three pages: the session is still open.
  scanner_api::Json session;
  // The session is opened by hand, as the crashed job had left it, so the window can only learn of
  // it through the note written below.
  ASSERT_TRUE(scanner_api::TryParseJson(Send("POST", Base() + "/api/session").body, session));
  const std::string id = session["SessionId"].get<std::string>();
  ASSERT_EQ(Send("POST", Base() + "/api/session/StartScan?SessionId=" + id).status, 200);
  // The note is written only once the scanner holds all three pages, so there is something to
  // fetch.
  ASSERT_TRUE(gui_test::DrainUntil([&] { return simulator->ScannedPageTotal() >= 3; }, 10s));
  session_notes::SessionNote note;
  note.program = "Capform";
  note.address = simulator->Address();
  note.sessionId = id;
  note.userName = "Scan App";
  note.timeStamp = "20261217093000";
  // The page names checked below show the note's timeStamp and the page number in place of this
  // pattern.
  note.namePattern = "image-%T-%d";
  note.openedAt = "2026-12-17 09:30:00";
  fs::create_directories(folder.File("scan"));
  // The note's path is derived from the folder and the session id, and it is this path whose
  // removal marks the offer as handled.
  const std::string notePath = session_notes::NotePath(folder.File("scan"), id);
  std::string error;
  ASSERT_TRUE(session_notes::WriteNote(notePath, note, error)) << error;
  // And a part file of a process that has ended.
  folder.Write("scan/image-20261217093000-4.jpg.999999999-1.part", "half a page");

  // The offer shows the text built from the note and the folder, and is accepted with Yes.
  gui_test::ExpectMessageBox(scan_engine::INTERRUPTED_SCAN_TITLE,
                             scan_engine::InterruptedScanText(note, folder.File("scan")), wxID_YES);
  OpenWindow();
  // The note is removed only after its session's pages have been fetched and the session ended.
  ASSERT_TRUE(gui_test::DrainUntil([&] { return !fs::exists(notePath); }, 30s)) << LogText();
  ASSERT_TRUE(gui_test::DrainUntil([&] { return !notebook->JobRunning(); }, 10s));
  gui_test::VerifyDialogsSeen();

  for (long n = 1; n <= 3; ++n) {
    const std::string page = "scan/image-20261217093000-" + std::to_string(n) + ".jpg";
    EXPECT_EQ(folder.Read(page), simulator->ImageBytes(n)) << page;
  }
  // Resuming also clears the leftover part file of the earlier process.
  EXPECT_FALSE(fs::exists(folder.File("scan/image-20261217093000-4.jpg.999999999-1.part")));
  EXPECT_EQ(simulator->RequestsFor("EndSession").size(), 1u);
  // A single BeginSession, the one sent by hand: the window took over the existing session instead
  // of opening its own.
  EXPECT_EQ(simulator->RequestsFor("BeginSession").size(), 1u) << "the crashed job's only: the session was taken";
  // Nothing to scan with until the user connects.
  EXPECT_FALSE(scan->AutomaticStartScanButton->IsEnabled());
  // After the fetch the window is back to unconnected: address entry on, scanning off.
  EXPECT_TRUE(settings->AddressButton->IsEnabled());
}

// The note names a session the scanner does not know, so nothing can be fetched for it.
TEST_F(CapformWindowTest, ANoteWhoseSessionIsGoneIsRemovedWithALogLine) {
  StartSimulator(Pages(1, 10ms));
  WriteSettings();
  session_notes::SessionNote note;
  note.program = "Capform";
  note.address = simulator->Address();
  note.sessionId = "gone-long-ago";
  note.userName = "Scan App";
  note.timeStamp = "20261217093000";
  note.namePattern = "image-%T-%d";
  note.openedAt = "2026-12-17 09:30:00";
  fs::create_directories(folder.File("scan"));
  const std::string notePath = session_notes::NotePath(folder.File("scan"), note.sessionId);
  std::string error;
  ASSERT_TRUE(session_notes::WriteNote(notePath, note, error)) << error;

  gui_test::ExpectMessageBox(scan_engine::INTERRUPTED_SCAN_TITLE, "", wxID_YES);
  OpenWindow();
  ASSERT_TRUE(gui_test::DrainUntil([&] { return !fs::exists(notePath) && !notebook->JobRunning(); }, 30s))
      << LogText();
  gui_test::VerifyDialogsSeen();
  // The log line is the one built from this note and its path.
  EXPECT_NE(LogText().find(scan_engine::UnknownSessionText(note, notePath)), std::string::npos) << LogText();
  // No page was asked for, since the scanner has no such session.
  EXPECT_TRUE(simulator->RequestsFor("GetImage").empty());
}

}  // namespace
}  // namespace capform_test
