// Closing the window during an automatic job: the job goes through its own ending (stop,
// the last status, every page fetched, saved and deleted, its own end of session) before
// the window goes, and the window says what it waits for.
#include <filesystem>
#include <map>
#include <regex>

#include "session_notes/session_note.h"
#include "tests/capform/capform_window_fixture.h"

namespace capform_test {
namespace {

namespace fs = std::filesystem;

// Pages come faster than they are fetched, so some are always waiting when the window closes.
sim::Scenario SlowFetches(int pages) {
  sim::Scenario scenario;
  scenario.pages = pages;
  scenario.interval = 100ms;
  sim::Fault slow;
  slow.request = "GetImage";
  slow.call = 0;
  slow.kind = "delay";
  slow.delayMs = 300;
  scenario.faults.push_back(slow);
  return scenario;
}

const std::regex kClosingText(R"((Saving (1 page|[1-9][0-9]* pages) |Finishing the scan )before closing\.\.\.)");

// The pages in the output folder by image number. Any other file (a partial download left
// behind, say) fails the test.
std::map<long, std::string> PagesOnDisk(const WorkFolder& folder) {
  std::map<long, std::string> pages;
  const std::regex name(R"(image-\d{14}-(\d+)\.jpg)");
  for (const auto& entry : fs::directory_iterator(folder.File("scan"))) {
    const std::string file = entry.path().filename().string();
    std::smatch m;
    if (file.rfind("trevalon-session-", 0) == 0) continue;  // a session note: the tests that expect one say so
    if (!std::regex_match(file, m, name)) {
      ADD_FAILURE() << "unexpected file " << file;
      continue;
    }
    pages[std::stol(m[1])] = folder.Read("scan/" + file);
  }
  return pages;
}

class CloseDuringJobTest : public CapformWindowTest {
 protected:
  void StartJobAndWaitForAPage() {
    WriteSettings();
    OpenWindow();
    Connect();
    Click(scan->AutomaticStartScanButton);
    ASSERT_TRUE(gui_test::DrainUntil([this] { return Status().find("Images Downloaded: ") != std::string::npos; }, 20s))
        << Status();
  }

  // Waits until pages the scanner reported are waiting to be saved.
  static void WaitForPendingPages() {
    ASSERT_TRUE(gui_test::DrainUntil([] { return capform::ScannerWebApi->Progress().pending >= 2; }, 20s));
  }

  // Drains until the window is gone; returns each status text shown meanwhile, starting
  // with the one shown now.
  std::vector<std::string> WaitUntilClosed() {
    std::vector<std::string> shown{Status()};
    const bool closed = gui_test::DrainUntil([&] {
      if (!frame) return true;
      if (shown.empty() || shown.back() != Status()) shown.push_back(Status());
      return false;
    }, 40s);
    EXPECT_TRUE(closed) << "the window is still open; status: " << (shown.empty() ? "" : shown.back());
    if (closed) {
      notebook = nullptr;
      scan = nullptr;
      settings = nullptr;
      log = nullptr;
    }
    return shown;
  }

  Json SavedSettings() const {
    Json saved;
    EXPECT_TRUE(scanner_api::TryParseJson(folder.Read("settings.json"), saved));
    return saved;
  }
};

TEST_F(CloseDuringJobTest, EveryScannedPageIsSavedAndDeletedAndTheJobEndsItsSessionBeforeTheWindowGoes) {
  constexpr int kPages = 40;
  StartSimulator(SlowFetches(kPages));
  StartJobAndWaitForAPage();
  WaitForPendingPages();
  const Json configuration = capform::ScannerWebApi->ScanConfiguration()["Configuration"];

  frame->Close();  // as the window's close box does: a close that may wait
  ASSERT_TRUE(frame) << "the window waits for the job";
  EXPECT_EQ(Status().rfind("Saving ", 0), 0u) << Status();
  EXPECT_FALSE(scan->AutomaticStopScanButton->IsEnabled());
  EXPECT_TRUE(simulator->RequestsFor("EndSession").empty()) << "the close itself does not end the session";
  frame->Close();  // a second request starts no second ending
  const std::vector<std::string> shown = WaitUntilClosed();

  // While waiting, the window said what it waited for, and nothing else.
  for (const std::string& text : shown) EXPECT_TRUE(std::regex_match(text, kClosingText)) << text;

  // Every page the scanner scanned is on disk, byte for byte, and was deleted from the scanner.
  ASSERT_TRUE(scan_engine::ScanningApp::WaitForAllThreads(10s));
  const long scanned = simulator->ScannedPageTotal();
  EXPECT_LT(scanned, kPages) << "the scan was stopped";
  const std::map<long, std::string> pages = PagesOnDisk(folder);
  ASSERT_EQ(static_cast<long>(pages.size()), scanned);
  EXPECT_TRUE(session_notes::FindNotes(folder.File("scan")).empty()) << "the session ended: no note is left";
  for (long n = 1; n <= scanned; ++n) {
    ASSERT_TRUE(pages.count(n)) << "page " << n;
    EXPECT_TRUE(pages.at(n) == simulator->ImageBytes(n)) << "page " << n << " differs from what the scanner sent";
  }
  for (const sim::PageLedgerEntry& page : simulator->PageLedger()) {
    EXPECT_TRUE(page.deleted) << "page " << page.number;
    EXPECT_FALSE(page.discarded) << "page " << page.number;
  }

  // The job's own ending: one stop, one end of session, and that is the last request.
  const auto requests = simulator->Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().operation, "EndSession");
  EXPECT_EQ(simulator->RequestsFor("EndSession").size(), 1u);
  EXPECT_EQ(simulator->RequestsFor("StopScan").size(), 1u);
  EXPECT_FALSE(simulator->SessionOpen());

  const Json saved = SavedSettings();
  EXPECT_EQ(saved["Configuration"], configuration);
  EXPECT_EQ(saved["ScannerAddress"], simulator->Address());
}

TEST_F(CloseDuringJobTest, AScannerThatStopsAnsweringHoldsTheCloseOnlyUntilItsRequestsFailAndLosesNoPage) {
  StartSimulator(SlowFetches(40));
  StartJobAndWaitForAPage();

  WaitForPendingPages();  // their fetch or their delete meets the silence
  const std::string address = simulator->Address();
  simulator->Stop();  // switched off mid-job: no request gets a reply from now on
  // The job's own report still reaches the user before the window goes: pages were left behind.
  gui_test::ExpectDialog({"Unable to complete scan", "", wxID_OK, nullptr});
  frame->Close();
  ASSERT_TRUE(frame);
  WaitUntilClosed();
  ASSERT_TRUE(scan_engine::ScanningApp::WaitForAllThreads(20s));

  // A page the scanner deleted is on disk, complete; a page on disk is the scanner's whole page.
  std::map<long, std::string> pages = PagesOnDisk(folder);
  std::map<long, sim::PageLedgerEntry> ledger;
  for (const sim::PageLedgerEntry& page : simulator->PageLedger()) ledger[page.number] = page;
  for (const auto& [number, page] : ledger) {
    if (!page.deleted) continue;
    ASSERT_TRUE(pages.count(number)) << "page " << number << " was deleted but not saved";
  }
  for (const auto& [number, bytes] : pages) {
    ASSERT_TRUE(ledger.count(number)) << "page " << number;
    EXPECT_EQ(bytes.size(), ledger[number].size) << "page " << number;
    EXPECT_EQ(sim::ContentDigest(bytes), ledger[number].digest) << "page " << number;
  }
  EXPECT_FALSE(pages.empty());
  EXPECT_EQ(SavedSettings()["ScannerAddress"], address);
  // The session could not be ended: its note stays, so that the next start offers its pages.
  EXPECT_EQ(session_notes::FindNotes(folder.File("scan")).size(), 1u);
}

}  // namespace
}  // namespace capform_test
