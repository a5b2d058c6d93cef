// A page that cannot be written stops the job and the user decides; the session note beside the
// pages, and the recovery that fetches what a note says is still on the scanner.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#include "scan_engine/disk_fault.h"
#include "scan_engine/scan_engine.h"
#include "session_notes/session_note.h"
#include "simulator/scanner_simulator.h"
#include "tests/scan_engine/event_recorder.h"

namespace scan_engine {
namespace {

namespace fs = std::filesystem;
using scanner_api::EVENT_POPUP_ERROR;
using scanner_api::EVENT_SCAN_COMPLETED;
using scanner_api::EVENT_UPDATE_LOG;
using test_support::EventRecorder;

// Tests how the scan engine handles pages it cannot write, using a simulated scanner and
// replaceable file-system calls. A fault is switched on once a given page is saved. The engine
// then stops the scan and asks the disk-fault handler, whose answer (Retry, Discard or LeaveOpen)
// decides whether the rest is fetched, dropped with the session, or left on the scanner. Other
// tests check the session note beside the pages and the recovery that rebuilds an engine from that
// note. Each test gets its own temp folder; StartSimulator must run before MakeEngine, which needs
// the simulator's address, and the engine must be reset and its threads joined before the
// simulator goes.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The prefix is the start of the default "image-%T-%d" pattern, so the fault lambdas hit only page
// files while every other path passes through to the real call.
bool IsPageFile(const std::string& path) { return fs::path(path).filename().string().rfind("image-", 0) == 0; }

class DiskFaultJob : public testing::Test {
 protected:
  // The process id and test name keep concurrent runs and tests out of each other's folders;
  // remove_all clears anything an earlier crashed run left behind.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("engine-disk-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "scan");
  }
  // The order matters: the engine is dropped and its threads joined before the simulator is
  // destroyed, so no engine thread still sends requests to a scanner that is gone.
  void TearDown() override {
    engine_.reset();
    EXPECT_TRUE(ScanningApp::WaitForAllThreads(std::chrono::seconds(30)));
    sim_.reset();
    fs::remove_all(dir_);
  }

  // The 40 ms interval paces the simulated pages; the assertion fails the test at once if Start
  // returns zero or less.
  void StartSimulator(int pages, std::vector<sim::Fault> faults = {}) {
    sim::Scenario scenario;
    scenario.faults = std::move(faults);
    scenario.pages = pages;
    scenario.interval = std::chrono::milliseconds(40);
    sim_ = std::make_unique<sim::ScannerSimulator>(scenario);
    ASSERT_GT(sim_->Start(), 0);
  }

  // One download thread: pages are written one after another, so "after page 1" is exact.
  std::shared_ptr<ScanningApp> MakeEngine(const std::string& destination, const std::string& pattern = "image-%T-%d") {
    EngineTiming timing{std::chrono::milliseconds(40), std::chrono::milliseconds(40), std::chrono::milliseconds(40)};
    timing.downloadThreads = 1;
    // Clearing the recorder makes WaitForCount and Named see only this engine's events when a test
    // builds a second engine.
    recorder_.Clear();
    auto engine = ScanningApp::Create(sim_->Address(), destination, pattern, recorder_.Function(), timing);
    // The engine gets whatever calls_ holds at this moment, so any fault lambda has to be
    // installed into calls_ before MakeEngine is called.
    engine->SetFileSystemCalls(calls_);
    return engine;
  }

  // Waits for the completion event and then for every engine thread, and checks that the job
  // completed exactly once.
  void WaitForEnd() {
    ASSERT_TRUE(recorder_.WaitForCount(EVENT_SCAN_COMPLETED, 1));
    ASSERT_TRUE(ScanningApp::WaitForAllThreads(std::chrono::seconds(30)));
    EXPECT_EQ(recorder_.Named(EVENT_SCAN_COMPLETED).size(), 1u);
  }

  // Request names in the order the simulator received them; tests check the last one to see that
  // EndSession closed the job.
  std::vector<std::string> Operations() const {
    std::vector<std::string> out;
    for (const auto& r : sim_->Requests()) out.push_back(r.operation);
    return out;
  }
  std::vector<long> Numbers(const std::string& operation) const {
    std::vector<long> numbers;
    // Takes the number after the last '/' in the request path (".../7" gives 7) and sorts the
    // result, so comparisons do not depend on download order.
    for (const auto& r : sim_->RequestsFor(operation)) numbers.push_back(std::stol(r.path.substr(r.path.rfind('/') + 1)));
    std::sort(numbers.begin(), numbers.end());
    return numbers;
  }
  // Page files in the folder, by image number (the number after the last '-').
  std::set<long> PagesOnDisk(const fs::path& folder) const {
    std::set<long> numbers;
    // A missing folder yields an empty set, which the removed-folder Discard case expects.
    if (!fs::exists(folder)) return numbers;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().stem().string();
      if (e.path().extension() != ".jpg") continue;
      // The stem "image-<stamp>-3" gives 3; a renamed copy such as "image-<stamp>-5-2" gives 2,
      // since only the last '-' counts.
      numbers.insert(std::stol(name.substr(name.rfind('-') + 1)));
    }
    return numbers;
  }
  std::string LogText() const {
    std::string text;
    // Joins the first data item of every log event, in order, so tests can search the whole log
    // for a sentence.
    for (const auto& e : recorder_.Named(EVENT_UPDATE_LOG)) text += e.data.at(0);
    return text;
  }

  fs::path dir_;
  EventRecorder recorder_;
  // Replacement file-system calls handed to each engine built by MakeEngine; left empty when a
  // test injects no fault.
  durable_files::FileSystemCalls calls_;
  std::unique_ptr<sim::ScannerSimulator> sim_;
  std::shared_ptr<ScanningApp> engine_;
};

// One disk fault to try: a label for the trace, the errno the handler must be told, and an
// installer; a null installer means the fault is the removal of the folder itself.
struct FaultCase {
  const char* what;
  int code;
  // Makes the fault happen from now on (called once page 1 is saved); `clear` undoes it.
  std::function<void(DiskFaultJob&, durable_files::FileSystemCalls&, std::atomic<bool>&)> install;
};

TEST_F(DiskFaultJob, AFaultStopsTheJobKeepsThePagesOnTheScannerAndTheUserDecides) {
  // The three cases give ENOSPC from write, EROFS from open and ENOENT from a removed folder.
  const FaultCase faults[] = {
      {"no space", ENOSPC,
       [](DiskFaultJob&, durable_files::FileSystemCalls& calls, std::atomic<bool>& on) {
         calls.write = [&on](int fd, const void* data, std::size_t size, const std::string& path) -> ssize_t {
           if (on && IsPageFile(path)) {
             errno = ENOSPC;
             return -1;
           }
           return ::write(fd, data, size);
         };
       }},
      {"read-only", EROFS,
       [](DiskFaultJob&, durable_files::FileSystemCalls& calls, std::atomic<bool>& on) {
         calls.open = [&on](const std::string& path, int flags, mode_t mode) -> int {
           if (on && IsPageFile(path)) {
             errno = EROFS;
             return -1;
           }
           return ::open(path.c_str(), flags, mode);
         };
       }},
      {"folder removed", ENOENT, nullptr},
  };
  for (const auto& fault : faults) {
    // Every fault is run with both answers, six runs in one test, each with a fresh simulator,
    // engine and folder.
    for (const DiskFaultChoice answer : {DiskFaultChoice::Retry, DiskFaultChoice::Discard}) {
      const bool retry = answer == DiskFaultChoice::Retry;
      SCOPED_TRACE(std::string(fault.what) + (retry ? " / Retry" : " / Discard"));
      const fs::path folder = dir_ / "scan";
      fs::create_directories(folder);
      // Starts off so page 1 is saved normally; the page-saved observer switches it on afterwards.
      std::atomic<bool> on{false};
      // The installed lambdas hold a reference to this iteration's `on`, so calls_ is emptied
      // before each run and no earlier lambda outlives its flag.
      calls_ = {};
      if (fault.install) fault.install(*this, calls_, on);
      StartSimulator(6);
      engine_ = MakeEngine(folder.string());
      engine_->SetSessionNoteProgram("Capform");
      // A case without an installer is the removed-folder case, carried out by the observer below.
      const bool removeFolder = !fault.install;
      engine_->SetPageSavedObserver([&](const SavedPage& page) {
        if (page.imageNumber != 1) return;
        std::error_code ec;
        // Tries up to 100 times and stops as soon as the folder is gone; errors go to `ec` and are
        // ignored, because the engine may be writing into the folder at the same time.
        for (int i = 0; removeFolder && i < 100 && fs::exists(folder); ++i) fs::remove_all(folder, ec);
        on = true;
      });
      std::optional<DiskFault> asked;
      std::vector<std::string> requestsWhenAsked;
      std::vector<long> storedWhenAsked;
      std::vector<long> deletedWhenAsked;
      int asks = 0;
      // Captures the simulator's state when the handler is called, while the engine is still
      // waiting for the answer, so the checks below see the job as it was at that moment.
      engine_->SetDiskFaultHandler([&](const DiskFault& f) {
        ++asks;
        asked = f;
        requestsWhenAsked = Operations();
        storedWhenAsked = sim_->StoredImageNumbers();
        deletedWhenAsked = Numbers("DeleteImage");
        // For Retry the fault is cleared and the folder remade before answering, so the retried
        // writes can succeed.
        if (retry) {
          on = false;
          fs::create_directories(folder);
        }
        return answer;
      });
      engine_->StartScanning(false);
      WaitForEnd();

      ASSERT_EQ(asks, 1);
      ASSERT_TRUE(asked.has_value());
      EXPECT_EQ(asked->folder, folder.string());
      EXPECT_EQ(asked->code, fault.code);
      // The reason text must be the standard message for that errno.
      EXPECT_EQ(asked->reason, std::strerror(fault.code));
      // The count told is what the scanner holds once it has stopped: every page but the saved one.
      ASSERT_FALSE(storedWhenAsked.empty());
      EXPECT_EQ(asked->pagesOnScanner, static_cast<long long>(storedWhenAsked.size()));
      // Page 1 was saved and deleted before the fault, so it must not appear among the pages the
      // scanner still holds.
      EXPECT_EQ(std::count(storedWhenAsked.begin(), storedWhenAsked.end(), 1L), 0);
      // Stopped, nothing deleted but page 1, the session still open while the user decides.
      EXPECT_NE(std::find(requestsWhenAsked.begin(), requestsWhenAsked.end(), "StopScan"), requestsWhenAsked.end());
      EXPECT_EQ(std::find(requestsWhenAsked.begin(), requestsWhenAsked.end(), "EndSession"), requestsWhenAsked.end());
      EXPECT_EQ(deletedWhenAsked, std::vector<long>{1});
      // Only the failed page was asked for after the fault: nothing further is fetched.
      const std::vector<long> images = Numbers("GetImage");
      // Pages on the scanner plus the saved page 1: if pages 2 to 5 were stored when asked, 5
      // pages were scanned.
      const long scanned = static_cast<long>(storedWhenAsked.size()) + 1;

      const std::set<long> onDisk = PagesOnDisk(folder);
      if (retry) {
        std::set<long> expected;
        // When the folder was removed, page 1 went with it, so with 5 scanned the folder must end
        // up holding pages 2 to 5.
        for (long n = removeFolder ? 2 : 1; n <= scanned; ++n) expected.insert(n);
        EXPECT_EQ(onDisk, expected);
        EXPECT_TRUE(sim_->StoredImageNumbers().empty());
        EXPECT_TRUE(recorder_.Named(EVENT_POPUP_ERROR).empty());
        // Each page fetched once before the fault, the failed one once more after it.
        EXPECT_EQ(std::count(images.begin(), images.end(), 2L), 2);
        for (long n = 3; n <= scanned; ++n) EXPECT_EQ(std::count(images.begin(), images.end(), n), 1) << n;
      } else {
        // Discard keeps only page 1, and nothing at all when page 1 was removed with its folder.
        EXPECT_EQ(onDisk, removeFolder ? std::set<long>{} : std::set<long>{1});
        EXPECT_EQ(Numbers("DeleteImage"), std::vector<long>{1});
        // After the fault no page beyond the failed page 2 is requested.
        EXPECT_EQ(images, (std::vector<long>{1, 2}));
        // Discarded pages are not told again in a pop-up; the log says how many went.
        EXPECT_TRUE(recorder_.Named(EVENT_POPUP_ERROR).empty());
        // With 5 pages scanned, the log must say "4 scanned pages were not saved", the saved page
        // 1 not counted.
        EXPECT_NE(LogText().find(std::to_string(scanned - 1) + " scanned pages were not saved"), std::string::npos)
            << LogText();
      }
      EXPECT_EQ(Operations().back(), "EndSession");
      EXPECT_FALSE(sim_->SessionOpen());
      // Once the session has ended, no note is left in the folder.
      EXPECT_TRUE(session_notes::FindNotes(folder.string()).empty());
      const JobOutcome outcome = engine_->Outcome();
      EXPECT_FALSE(outcome.sessionLeftOpen);
      ASSERT_TRUE(outcome.choice.has_value());
      EXPECT_EQ(*outcome.choice, answer);

      // Tears this run down in the same order as TearDown before the next case builds its own
      // simulator and engine.
      engine_.reset();
      ASSERT_TRUE(ScanningApp::WaitForAllThreads(std::chrono::seconds(30)));
      sim_.reset();
      fs::remove_all(folder);
    }
  }
}

TEST_F(DiskFaultJob, ASessionLeftOpenKeepsItsNoteAndARecoveryFetchesEveryPage) {
  const fs::path folder = dir_ / "scan";
  // Set once page 2 is saved, so pages 1 and 2 reach the disk and the note before writes start to
  // fail.
  std::atomic<bool> full{false};
  calls_.write = [&full](int fd, const void* data, std::size_t size, const std::string& path) -> ssize_t {
    if (full && IsPageFile(path)) {
      errno = ENOSPC;
      return -1;
    }
    return ::write(fd, data, size);
  };
  StartSimulator(5);
  engine_ = MakeEngine(folder.string());
  engine_->SetSessionNoteProgram("trevalon-scan");
  engine_->SetPageSavedObserver([&](const SavedPage& page) {
    if (page.imageNumber == 2) full = true;
  });
  engine_->SetDiskFaultHandler([](const DiskFault&) { return DiskFaultChoice::LeaveOpen; });
  engine_->StartScanning(false);
  WaitForEnd();

  const JobOutcome left = engine_->Outcome();
  EXPECT_TRUE(left.sessionLeftOpen);
  EXPECT_TRUE(sim_->SessionOpen());
  const std::vector<std::string> sent = Operations();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "EndSession"), 0);
  const std::vector<long> stored = sim_->StoredImageNumbers();
  ASSERT_FALSE(stored.empty());
  // The outcome lists exactly the pages still on the scanner, in the simulator's order.
  EXPECT_EQ(left.pagesLeft, std::vector<long long>(stored.begin(), stored.end()));
  EXPECT_EQ(PagesOnDisk(folder), (std::set<long>{1, 2}));
  // The client forgot the session: a window's close (EndScan) must not end it.
  EXPECT_TRUE(engine_->WebApi().SessionID().empty());

  const auto notes = session_notes::FindNotes(folder.string());
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(left.notePath, notes[0]);
  std::string problem;
  const auto note = session_notes::ReadNote(notes[0], problem);
  ASSERT_TRUE(note.has_value()) << problem;
  EXPECT_EQ(note->program, "trevalon-scan");
  EXPECT_EQ(note->sessionId, left.sessionId);
  EXPECT_EQ(note->address, sim_->Address());
  EXPECT_EQ(note->namePattern, "image-%T-%d");
  EXPECT_EQ(note->timeStamp, engine_->JobTimeStamp());
  // Pages 1 and 2 are the pages written before the disk filled.
  ASSERT_EQ(note->savedPages.size(), 2u);
  const std::string stamp = engine_->JobTimeStamp();

  // A run killed between a page's file and its note leaves the page on disk and on the
  // scanner: the recovery keeps that file and makes no copy. A file of another's under a
  // page's name is never replaced.
  const auto pageName = [&](long n, const std::string& suffix = "") {
    return folder / ("image-" + stamp + "-" + std::to_string(n) + suffix + ".jpg");
  };
  {
    // The first page left on the scanner gets the scanner's own bytes, as if a run had stopped
    // after writing the file but before updating the note.
    std::ofstream(pageName(stored.front()), std::ios::binary) << sim_->ImageBytes(stored.front());
    // The last page's name holds unrelated content, which the recovery must keep untouched.
    std::ofstream(pageName(stored.back()), std::ios::binary) << "someone else's file";
  }

  // The next run: space is back, a new engine made from the note alone.
  full = false;
  engine_.reset();
  ASSERT_TRUE(ScanningApp::WaitForAllThreads(std::chrono::seconds(30)));
  // Old requests are dropped so the GetImage check below counts only what the recovery fetched.
  sim_->ClearRequests();
  // The new engine uses the name pattern stored in the note.
  engine_ = MakeEngine(folder.string(), note->namePattern);
  std::vector<long long> observed;
  std::mutex lock;
  engine_->SetPageSavedObserver([&](const SavedPage& page) {
    std::lock_guard<std::mutex> guard(lock);
    observed.push_back(page.imageNumber);
  });
  bool hookRan = false;
  // Recovery must not run the pages-saved hook; this flag records whether it did.
  engine_->SetPagesSavedHook([&](ScanningApp&, const std::vector<SavedPage>&) { hookRan = true; });
  engine_->StartRecovery(*note, notes[0]);
  WaitForEnd();

  const long last = stored.back();
  std::set<long> all;
  for (long n = 1; n <= last; ++n) all.insert(n);
  // The "-2" copy of the last page is read back as number 2, so the folder still holds exactly
  // pages 1 to last.
  EXPECT_EQ(PagesOnDisk(folder), all);
  for (const long n : stored) {
    // The last page is saved as "-2" because its plain name held a foreign file; every other page,
    // including the kept first one, stays under its plain name.
    const fs::path page = pageName(n, n == last ? "-2" : "");
    EXPECT_TRUE(ReadFile(page) == sim_->ImageBytes(n)) << page;
  }
  EXPECT_EQ(ReadFile(pageName(last)), "someone else's file");
  // With a single page left, first and last are the same page, and its "-2" copy is expected, so
  // this check is skipped.
  if (stored.size() > 1) {
    EXPECT_FALSE(fs::exists(pageName(stored.front(), "-2")));
  }
  // Each page left on the scanner is fetched exactly once, including the page whose file was kept.
  EXPECT_EQ(Numbers("GetImage"), std::vector<long>(stored.begin(), stored.end()));
  std::sort(observed.begin(), observed.end());
  // The kept page is reported to the observer like the pages that were written.
  EXPECT_EQ(observed, std::vector<long long>(stored.begin(), stored.end()));
  EXPECT_FALSE(hookRan);
  EXPECT_TRUE(sim_->StoredImageNumbers().empty());
  EXPECT_FALSE(sim_->SessionOpen());
  EXPECT_EQ(Operations().back(), "EndSession");
  EXPECT_TRUE(session_notes::FindNotes(folder.string()).empty());
  EXPECT_TRUE(recorder_.Named(EVENT_POPUP_ERROR).empty());
  const JobOutcome recovered = engine_->Outcome();
  EXPECT_TRUE(recovered.recovery);
  EXPECT_FALSE(recovered.unknownSession);
  EXPECT_FALSE(recovered.sessionLeftOpen);
  EXPECT_EQ(recovered.pagesSaved, static_cast<long long>(stored.size()));
  EXPECT_TRUE(recovered.pagesLeft.empty());
}

TEST_F(DiskFaultJob, ANormalJobWritesItsNoteUpdatesItPerPageAndRemovesItAtTheEnd) {
  const fs::path folder = dir_ / "new-folder";  // made with the note, as with the first page
  StartSimulator(3);
  // The same three-page job is run once with a note program and once without one.
  for (const bool withNote : {true, false}) {
    SCOPED_TRACE(withNote ? "with a note" : "no note program");
    fs::remove_all(folder);
    // Only the run without a note creates the folder beforehand; in the other run it must come
    // into being with the note.
    if (!withNote) fs::create_directories(folder);
    engine_ = MakeEngine(folder.string());
    if (withNote) engine_->SetSessionNoteProgram("Capform");
    std::mutex lock;
    std::vector<std::vector<long long>> listed;  // what the note lists as each page is saved
    std::vector<std::string> ids;
    // Reads the note as each page is reported, recording which pages it lists at that moment and
    // which session it names.
    engine_->SetPageSavedObserver([&](const SavedPage&) {
      std::lock_guard<std::mutex> guard(lock);
      const auto notes = session_notes::FindNotes(folder.string());
      std::vector<long long> numbers;
      if (notes.size() == 1) {
        std::string problem;
        if (const auto note = session_notes::ReadNote(notes[0], problem)) {
          for (const auto& p : note->savedPages) numbers.push_back(p.number);
          ids.push_back(note->sessionId);
          EXPECT_EQ(note->userName, "Scan App");
          EXPECT_EQ(note->program, "Capform");
        }
      }
      EXPECT_LE(notes.size(), 1u);
      listed.push_back(numbers);
    });
    engine_->StartScanning(false);
    WaitForEnd();
    if (withNote) {
      // After page k is reported, the note lists pages 1 to k.
      EXPECT_EQ(listed, (std::vector<std::vector<long long>>{{1}, {1, 2}, {1, 2, 3}}));
      EXPECT_EQ(ids.size(), 3u);
    } else {
      EXPECT_EQ(listed, (std::vector<std::vector<long long>>{{}, {}, {}}));
    }
    EXPECT_TRUE(session_notes::FindNotes(folder.string()).empty());
    EXPECT_FALSE(sim_->SessionOpen());
    engine_.reset();
    ASSERT_TRUE(ScanningApp::WaitForAllThreads(std::chrono::seconds(30)));
  }
}

TEST_F(DiskFaultJob, ARecoveryOfASessionTheScannerNoLongerKnowsJustRemovesTheNote) {
  StartSimulator(1);
  const fs::path folder = dir_ / "scan";
  // A note written by hand for a session id the simulator never opened.
  session_notes::SessionNote note;
  note.program = "Capform";
  note.address = sim_->Address();
  note.sessionId = "gone-42";
  note.userName = "Scan App";
  note.timeStamp = "20260101120000";
  note.namePattern = "image-%T-%d";
  note.openedAt = "2026-01-01 12:00:00";
  note.savedPages = {{1, "image-20260101120000-1.jpg"}};
  const std::string path = session_notes::NotePath(folder.string(), note.sessionId);
  std::string error;
  ASSERT_TRUE(session_notes::WriteNote(path, note, error)) << error;

  engine_ = MakeEngine(folder.string(), note.namePattern);
  engine_->StartRecovery(note, path);
  WaitForEnd();

  EXPECT_FALSE(fs::exists(path));
  // The recovery sends a single GetStatus and nothing else, not even EndSession, before it drops
  // the note.
  EXPECT_EQ(Operations(), std::vector<std::string>{"GetStatus"});
  EXPECT_NE(LogText().find("Session gone-42 is no longer on the scanner at " + sim_->Address() + "; its note " + path +
                           " is removed.\n"),
            std::string::npos)
      << LogText();
  EXPECT_TRUE(recorder_.Named(EVENT_POPUP_ERROR).empty());
  const JobOutcome outcome = engine_->Outcome();
  EXPECT_TRUE(outcome.unknownSession);
  EXPECT_FALSE(outcome.sessionLeftOpen);
}

TEST_F(DiskFaultJob, ARetryIntoAFolderStillFullAsksAgainAndTheMetadataNeverHidesThePageError) {
  const fs::path folder = dir_ / "scan";
  // Every write fails: pages and metadata alike.
  calls_.write = [](int, const void*, std::size_t, const std::string&) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  StartSimulator(2);
  {
    // Every page and metadata write fails, and no handler is set.
    SCOPED_TRACE("nobody to ask: every page is tried, as before");
    engine_ = MakeEngine(folder.string());
    engine_->StartScanning(true);
    WaitForEnd();
    const auto popups = recorder_.Named(EVENT_POPUP_ERROR);
    ASSERT_EQ(popups.size(), 1u);
    // Only the heading before the first blank line is compared; the rest of the pop-up text is not
    // checked here.
    EXPECT_EQ(popups[0].data.at(1).substr(0, popups[0].data.at(1).find("\n\n")), "Unable to save image to disk");
    EXPECT_EQ(Numbers("GetImage"), (std::vector<long>{1, 2}));
    // With no page saved, nothing is deleted from the scanner.
    EXPECT_TRUE(Numbers("DeleteImage").empty());
    EXPECT_FALSE(engine_->Outcome().choice.has_value());  // nobody was asked
    engine_.reset();
    ASSERT_TRUE(ScanningApp::WaitForAllThreads(std::chrono::seconds(30)));
  }
  {
    SCOPED_TRACE("Retry, still full, then Discard");
    sim_->ClearRequests();
    engine_ = MakeEngine(folder.string());
    std::vector<DiskFault> asked;
    engine_->SetDiskFaultHandler([&](const DiskFault& f) {
      asked.push_back(f);
      // The first call answers Retry and every later call answers Discard.
      return asked.size() == 1 ? DiskFaultChoice::Retry : DiskFaultChoice::Discard;
    });
    engine_->StartScanning(true);
    WaitForEnd();
    ASSERT_EQ(asked.size(), 2u);
    // As no page was saved between the two calls, both tell the same count.
    EXPECT_EQ(asked[1].pagesOnScanner, asked[0].pagesOnScanner);
    EXPECT_EQ(asked[1].code, ENOSPC);
    // The page that met the fault waits on the scanner with its metadata.
    EXPECT_TRUE(Numbers("GetImageMetadata").empty());
    EXPECT_TRUE(Numbers("DeleteImage").empty());
    EXPECT_TRUE(recorder_.Named(EVENT_POPUP_ERROR).empty());
    EXPECT_EQ(Operations().back(), "EndSession");
  }
}

TEST_F(DiskFaultJob, ARecoveryCutShortKeepsTheSessionAndTheNoteForTheNextStart) {
  const fs::path folder = dir_ / "scan";
  // Each GetImage is delayed by 300 ms so the recovery is still fetching its first page when it is
  // aborted.
  sim::Fault slow;
  slow.request = "GetImage";
  slow.kind = "delay";
  slow.delayMs = 300;
  StartSimulator(4, {slow});
  // A job leaves every page on the scanner: the folder is read-only from the first page on.
  std::atomic<bool> readOnly{true};
  calls_.open = [&readOnly](const std::string& path, int flags, mode_t mode) -> int {
    if (readOnly && IsPageFile(path)) {
      errno = EROFS;
      return -1;
    }
    return ::open(path.c_str(), flags, mode);
  };
  engine_ = MakeEngine(folder.string());
  engine_->SetSessionNoteProgram("Capform");
  engine_->SetDiskFaultHandler([](const DiskFault&) { return DiskFaultChoice::LeaveOpen; });
  engine_->StartScanning(false);
  WaitForEnd();
  const auto notes = session_notes::FindNotes(folder.string());
  ASSERT_EQ(notes.size(), 1u);
  std::string problem;
  const auto note = session_notes::ReadNote(notes[0], problem);
  ASSERT_TRUE(note.has_value()) << problem;
  const std::vector<long> stored = sim_->StoredImageNumbers();
  ASSERT_FALSE(stored.empty());

  readOnly = false;
  engine_.reset();
  ASSERT_TRUE(ScanningApp::WaitForAllThreads(std::chrono::seconds(30)));
  engine_ = MakeEngine(folder.string(), note->namePattern);
  engine_->StartRecovery(*note, notes[0]);
  // The window closes while the first page is on its way.
  ASSERT_TRUE(recorder_.WaitFor([](const test_support::RecordedEvent& e) {
    return e.name == scanner_api::EVENT_STATUS_UPDATE;
  }));
  engine_->AbortScan();
  WaitForEnd();

  const JobOutcome outcome = engine_->Outcome();
  EXPECT_TRUE(outcome.sessionLeftOpen);
  EXPECT_FALSE(outcome.pagesLeft.empty());
  EXPECT_TRUE(sim_->SessionOpen());
  EXPECT_FALSE(sim_->StoredImageNumbers().empty());
  const std::vector<std::string> sent = Operations();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "EndSession"), 0);
  // The note is the very same file as before the recovery, ready for the next start.
  EXPECT_EQ(session_notes::FindNotes(folder.string()), notes);
  EXPECT_TRUE(engine_->WebApi().SessionID().empty());
}

TEST(DiskFaultTexts, PopUpAndFetchOfferSayWhereHowManyAndWhy) {
  // One page on the scanner gives the singular "1 scanned page is", and three give "3 scanned
  // pages are".
  DiskFault fault{"/home/u/scan", "No space left on device", ENOSPC, 1};
  EXPECT_EQ(DiskFaultText(fault),
            "Pages cannot be written to /home/u/scan: No space left on device.\n\n1 scanned page is still on the "
            "scanner, which has been asked to stop. Free some space (or make the folder writable again) and choose "
            "Retry to save them into the same folder, or Discard to end the session, which makes the scanner discard "
            "them.");
  fault.pagesOnScanner = 3;
  EXPECT_NE(DiskFaultText(fault).find("\n\n3 scanned pages are still on the scanner,"), std::string::npos);
  session_notes::SessionNote note;
  note.address = "127.0.0.1:8080";
  note.sessionId = "S1";
  note.openedAt = "2026-12-17 10:00:00";
  // The fetch offer lists the scanner's address, the session id, its opening time and the folder,
  // one per line after a blank line.
  EXPECT_EQ(InterruptedScanText(note, "/home/u/scan"),
            "A scan was interrupted: pages may still be on the scanner. Fetch them now?\n\nScanner: 127.0.0.1:8080\n"
            "Session: S1\nStarted: 2026-12-17 10:00:00\nFolder: /home/u/scan");
}

}  // namespace
}  // namespace scan_engine
