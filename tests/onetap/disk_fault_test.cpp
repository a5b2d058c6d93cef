// The job when pages cannot be written (a full disk, a read-only or vanished folder), and the
// session note that lets a later start fetch what an ended run left on the scanner.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <set>

#include "durable_files/whole_file.h"
#include "session_notes/rescue_texts.h"
#include "scanner_api/http_transport.h"
#include "session_notes/session_note.h"
#include "tests/onetap/job_fixture.h"

namespace {

using onetap_test::JobFixture;
using PopUps = std::vector<std::pair<std::string, std::string>>;

// The page files of a job, from the third on, cannot be written as the fault says; the fault
// is cleared when the test says so. Session notes are not touched.
class PageFault {
 public:
  enum class Kind { NoSpace, ReadOnly, FolderGone, FlushFails };

  PageFault(Kind kind, std::filesystem::path folder) : kind_(kind), folder_(std::move(folder)) {}

  durable_files::FileSystemCalls Calls() {
    durable_files::FileSystemCalls calls;
    calls.open = [this](const std::string& path, int flags, mode_t mode) -> int {
      if ((kind_ == Kind::ReadOnly || kind_ == Kind::FolderGone) && Hits(path)) {
        if (kind_ == Kind::ReadOnly) {
          errno = EROFS;
          return -1;
        }
        // The folder goes away under the job (its files kept aside for the test).
        std::error_code ec;
        std::filesystem::rename(folder_.parent_path(), Aside(), ec);
      }
      return ::open(path.c_str(), flags, mode);
    };
    calls.write = [this](int fd, const void* data, std::size_t size, const std::string& path) -> ssize_t {
      if (kind_ == Kind::NoSpace && Hits(path)) {
        errno = ENOSPC;
        return -1;
      }
      return ::write(fd, data, size);
    };
    calls.sync = [this](int fd, const std::string& path) -> int {
      if (kind_ == Kind::FlushFails && Hits(path)) {
        errno = EIO;
        return -1;
      }
      return ::fsync(fd);
    };
    return calls;
  }

  // Space freed, the folder writable or back.
  void Clear() {
    active_ = false;
    std::error_code ec;
    if (kind_ == Kind::FolderGone) std::filesystem::rename(Aside(), folder_.parent_path(), ec);
  }

  int Code() const {
    switch (kind_) {
      case Kind::NoSpace: return ENOSPC;
      case Kind::ReadOnly: return EROFS;
      case Kind::FolderGone: return ENOENT;
      case Kind::FlushFails: return EIO;
    }
    return 0;
  }

 private:
  std::filesystem::path Aside() const { return folder_.parent_path().string() + "-aside"; }
  // A page's part file, from the third page on, while the fault lasts.
  bool Hits(const std::string& path) {
    if (!active_ || path.find("image-") == std::string::npos || !path.ends_with(".part")) return false;
    const std::string page = path.substr(0, path.rfind(".jpg") + 4);
    std::lock_guard lock(mutex_);
    if (firstTwo_.size() < 2) firstTwo_.insert(page);
    return !firstTwo_.count(page);
  }

  const Kind kind_;
  const std::filesystem::path folder_;
  std::atomic<bool> active_{true};
  std::mutex mutex_;
  std::set<std::string> firstTwo_;
};

struct DiskFaultCase {
  const char* name;
  PageFault::Kind kind;
  bool retry;
  int clearedAtQuestion = 1;  // Retry: the fault is cleared before this question is answered
  friend void PrintTo(const DiskFaultCase& c, std::ostream* os) { *os << c.name; }
};

class OnetapDiskFault : public JobFixture, public ::testing::WithParamInterface<DiskFaultCase> {};

TEST_P(OnetapDiskFault, ThePageStaysOnTheScannerUntilTheUserChooses) {
  const DiskFaultCase& c = GetParam();
  sim::Scenario scenario;
  scenario.pages = 40;
  scenario.interval = std::chrono::milliseconds(20);
  StartScanner(scenario);
  // The folder case writes two levels down, so that the folder cannot simply be made again.
  const std::filesystem::path folder = c.kind == PageFault::Kind::FolderGone ? out_ / "a" / "b" : out_;
  std::filesystem::create_directories(folder);
  panel_->UpdateSettings([&](onetap::OnetapSettings& s) { s.outputDestination = folder.string(); });
  PageFault fault(c.kind, folder);
  panel_->SetFileSystemCalls(fault.Calls());

  std::vector<std::string> opsAtQuestion;
  long scannedAtQuestion = 0;
  ui_->answer = [&](int question) {
    if (question == 1) {
      opsAtQuestion = Operations();
      scannedAtQuestion = sim_->ScannedPageTotal();
    }
    if (c.retry && question == c.clearedAtQuestion) fault.Clear();
    // Another folder applied meanwhile: Retry still saves where the question said.
    panel_->UpdateSettings([&](onetap::OnetapSettings& s) { s.outputDestination = (out_ / "elsewhere").string(); });
    return c.retry;
  };
  RunJob();

  // Asked after the scanner was stopped (again after a Retry that met the fault still there);
  // nothing fetched, deleted or ended meanwhile.
  const PopUps popUps = ui_->PopUps();
  ASSERT_EQ(popUps.size(), static_cast<size_t>(c.clearedAtQuestion)) << testing::PrintToString(popUps);
  for (const auto& [title, text] : popUps) {
    EXPECT_EQ(title, "Unable to Save Pages");
    EXPECT_EQ(text, session_notes::DiskFaultText(folder.string(), std::strerror(fault.Code()), scannedAtQuestion - 2));
  }
  EXPECT_LT(scannedAtQuestion, 40) << "the scanner was not stopped";
  const auto count = [](const std::vector<std::string>& ops, const std::string& op) {
    return std::count(ops.begin(), ops.end(), op);
  };
  ASSERT_FALSE(opsAtQuestion.empty());
  EXPECT_EQ(count(opsAtQuestion, "StopScan"), 1);
  EXPECT_EQ(count(opsAtQuestion, "GetImage 3"), 1);
  EXPECT_EQ(count(opsAtQuestion, "GetImage 4"), 0);
  EXPECT_EQ(count(opsAtQuestion, "DeleteImage 3"), 0);
  EXPECT_EQ(count(opsAtQuestion, "EndSession"), 0);
  const auto stop = std::find(opsAtQuestion.begin(), opsAtQuestion.end(), "StopScan");
  EXPECT_EQ(std::find(std::find(opsAtQuestion.begin(), opsAtQuestion.end(), "GetImage 3") + 1, opsAtQuestion.end(),
                      "GetImage 3"),
            opsAtQuestion.end());
  for (auto at = stop; at != opsAtQuestion.end(); ++at) EXPECT_TRUE(*at == "StopScan" || *at == "GetStatus") << *at;

  // Then: every page saved after Retry, or only the first two after Discard.
  if (!c.retry) fault.Clear();  // the folder back, to count what is in it
  const std::vector<std::string> files = FilesIn(folder, false);
  const std::vector<std::string> notes = FilesIn(folder, true);
  // The session ended, so its note goes; but not from a folder that was gone at the time (the
  // next start finds it and learns that the scanner no longer knows the session).
  EXPECT_EQ(notes.size(), c.kind == PageFault::Kind::FolderGone && !c.retry ? 1u : 0u);
  EXPECT_FALSE(sim_->SessionOpen());
  EXPECT_EQ(Operations().back(), "EndSession");
  EXPECT_FALSE(std::filesystem::exists(out_ / "elsewhere"));
  long discarded = 0;
  for (const sim::PageLedgerEntry& page : sim_->PageLedger()) discarded += page.discarded;
  if (c.retry) {
    EXPECT_EQ(files.size(), static_cast<size_t>(sim_->ScannedPageTotal()));
    EXPECT_EQ(discarded, 0);
    EXPECT_EQ(CountOf("GetImage 3"), 1 + c.clearedAtQuestion);
    EXPECT_EQ(CountOf("DeleteImage 3"), 1);
    EXPECT_EQ(ui_->LastStatus().rfind("Scanner State: ", 0), 0u) << ui_->LastStatus();
  } else {
    EXPECT_EQ(files.size(), 2u) << testing::PrintToString(files);
    EXPECT_EQ(discarded, scannedAtQuestion - 2);
    EXPECT_EQ(CountOf("DeleteImage 3"), 0);
    EXPECT_EQ(CountOf("GetImage 4"), 0);
    const long left = scannedAtQuestion - 2;
    const std::string told = "Pages not saved: " + std::to_string(left) +
                             (left == 1 ? " scanned page is" : " scanned pages are") +
                             " discarded by the scanner as the session ends";
    EXPECT_EQ(ui_->LastStatus(), told);
    EXPECT_NE(ui_->Log().find("\n" + told + "\n"), std::string::npos);
  }
  EXPECT_EQ(ui_->Events().back(), "Start Scanning");
}

INSTANTIATE_TEST_SUITE_P(Faults, OnetapDiskFault,
                         ::testing::Values(DiskFaultCase{"NoSpaceRetry", PageFault::Kind::NoSpace, true},
                                           DiskFaultCase{"NoSpaceDiscard", PageFault::Kind::NoSpace, false},
                                           DiskFaultCase{"NoSpaceStillFullAtTheFirstRetry", PageFault::Kind::NoSpace,
                                                         true, 2},
                                           DiskFaultCase{"ReadOnlyRetry", PageFault::Kind::ReadOnly, true},
                                           DiskFaultCase{"ReadOnlyDiscard", PageFault::Kind::ReadOnly, false},
                                           DiskFaultCase{"FolderGoneRetry", PageFault::Kind::FolderGone, true},
                                           DiskFaultCase{"FolderGoneDiscard", PageFault::Kind::FolderGone, false},
                                           DiskFaultCase{"FlushFailsRetry", PageFault::Kind::FlushFails, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class OnetapSessionNote : public JobFixture {
 protected:
  std::optional<session_notes::SessionNote> TheNote(std::string& problem) const {
    const std::vector<std::string> notes = session_notes::FindNotes(out_.string());
    if (notes.size() != 1) {
      problem = std::to_string(notes.size()) + " notes";
      return std::nullopt;
    }
    return session_notes::ReadNote(notes[0], problem);
  }
};

// Written once the session is open, rewritten before each page is deleted from the scanner,
// removed once the session has ended.
TEST_F(OnetapSessionNote, FollowsAJobThatEndsNormally) {
  std::mutex mutex;
  std::vector<std::string> seen;  // what each request found in the note, checked below
  std::string sessionId;
  listener_ = [&](const sim::RecordedRequest& r, int) {
    if (r.operation != "SetConfiguration" && r.operation != "DeleteImage") return;
    std::string problem;
    const auto note = TheNote(problem);
    std::lock_guard lock(mutex);
    if (!note) {
      seen.push_back(r.operation + ": " + problem);
      return;
    }
    if (r.operation == "SetConfiguration") {
      sessionId = r.query.substr(std::string("SessionId=").size());
      seen.push_back("open " + note->program + " " + note->address + " " + note->sessionId + " " + note->userName +
                     " " + note->namePattern + " " + std::to_string(note->savedPages.size()));
      return;
    }
    const long n = std::stol(r.path.substr(r.path.rfind('/') + 1));
    const std::string file = "image-" + note->timeStamp + "-" + std::to_string(n) + ".jpg";
    seen.push_back("delete " + std::to_string(n) + (note->Saved(n) ? " noted" : " not noted") +
                   (std::filesystem::exists(out_ / file) ? " on disk" : " not on disk"));
  };
  sim::Scenario scenario;
  scenario.pages = 3;
  scenario.interval = std::chrono::milliseconds(40);
  StartScanner(scenario);
  RunJob();

  std::lock_guard lock(mutex);
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "open Onetap " + sim_->Address() + " " + sessionId + " Trevalon image-%T- 0",
                      "delete 1 noted on disk", "delete 2 noted on disk", "delete 3 noted on disk"}));
  EXPECT_TRUE(NoteFiles().empty());
  EXPECT_EQ(SavedFiles().size(), 3u);
  EXPECT_TRUE(ui_->PopUps().empty());
}

// The session of an earlier run, ended before its session: page 1 saved (and noted) but not
// deleted, page 3's name taken meanwhile, a stale part file beside them.
TEST_F(OnetapSessionNote, ARecoveryFetchesWhatTheNoteDoesNotListAndEndsTheSession) {
  sim::Scenario scenario;
  scenario.pages = 5;
  scenario.interval = std::chrono::milliseconds(5);
  StartScanner(scenario);
  const std::string base = "http://" + sim_->Address() + "/api/session";
  const auto send = [](const std::string& method, const std::string& url, std::optional<std::string> body) {
    scanner_api::HttpRequest request;
    request.method = method;
    request.url = url;
    request.body = std::move(body);
    return scanner_api::SendHttp(request);
  };
  const scanner_api::HttpReply opened = send("POST", base, "{\n\"OCPusername\":\"Trevalon\"\n}");
  ASSERT_EQ(opened.status, 200);
  const std::string id = sim::Json::parse(opened.body)["SessionId"].get<std::string>();
  ASSERT_EQ(send("POST", base + "/StartScan?SessionId=" + id, std::nullopt).status, 200);
  ASSERT_TRUE(onetap_test::WaitFor([&] { return sim_->StoredImageNumbers().size() == 5; }));

  const std::string stamp = "20261217101500";
  std::filesystem::create_directories(out_);
  const auto write = [](const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  };
  write(out_ / ("image-" + stamp + "-1.jpg"), sim_->ImageBytes(1));
  write(out_ / ("image-" + stamp + "-3.jpg"), "someone else's");
  // A part file of a process that has ended (no process has so high an id).
  const std::filesystem::path stale = out_ / ("image-" + stamp + "-2.jpg.2147483646-1.part");
  write(stale, "half a page");
  session_notes::SessionNote note;
  note.program = "Onetap";
  note.address = sim_->Address();
  note.sessionId = id;
  note.userName = "Trevalon";
  note.timeStamp = stamp;
  note.namePattern = "image-%T-";
  note.openedAt = "2026-12-17 10:15:00";
  note.savedPages = {{1, "image-" + stamp + "-1.jpg"}};
  std::string error;
  ASSERT_TRUE(session_notes::WriteNote(session_notes::NotePath(out_.string(), id), note, error)) << error;
  sim_->ClearRequests();

  std::vector<std::string> problems;
  std::vector<onetap::RunCommandsModel::InterruptedScan> scans = panel_->FindInterruptedScans(problems);
  EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);
  EXPECT_FALSE(std::filesystem::exists(stale));
  ASSERT_EQ(scans.size(), 1u);
  EXPECT_EQ(scans[0].note.sessionId, id);
  ASSERT_TRUE(panel_->StartRecovery(scans));
  ASSERT_TRUE(panel_->WaitForJobEnd(std::chrono::seconds(30)));

  EXPECT_EQ(Operations(), (std::vector<std::string>{"GetStatus", "DeleteImage 1", "GetImage 2", "DeleteImage 2",
                                                    "GetImage 3", "DeleteImage 3", "GetImage 4", "DeleteImage 4",
                                                    "GetImage 5", "DeleteImage 5", "GetStatus", "EndSession"}));
  EXPECT_FALSE(sim_->SessionOpen());
  EXPECT_TRUE(NoteFiles().empty());
  EXPECT_EQ(SavedFiles(), (std::vector<std::string>{"image-" + stamp + "-1.jpg", "image-" + stamp + "-2.jpg",
                                                    "image-" + stamp + "-3-2.jpg", "image-" + stamp + "-3.jpg",
                                                    "image-" + stamp + "-4.jpg", "image-" + stamp + "-5.jpg"}));
  std::string bytes;
  durable_files::ReadWholeFile((out_ / ("image-" + stamp + "-3.jpg")).string(), bytes);
  EXPECT_EQ(bytes, "someone else's");
  durable_files::ReadWholeFile((out_ / ("image-" + stamp + "-3-2.jpg")).string(), bytes);
  EXPECT_EQ(bytes, sim_->ImageBytes(3));
  EXPECT_TRUE(ui_->PopUps().empty());
  EXPECT_EQ(ui_->Events(), (std::vector<std::string>{"address disabled", "Abort Scanning", "address enabled",
                                                     "Waiting..."}));
  EXPECT_EQ(panel_->Fields().sessionId, "");
}

// A session the scanner no longer knows: a log line, the note removed, nothing else sent.
TEST_F(OnetapSessionNote, AnUnknownSessionOnlyLosesItsNote) {
  StartScanner(sim::Scenario{});
  session_notes::SessionNote note;
  note.program = "Onetap";
  note.address = sim_->Address();
  note.sessionId = "LONG-GONE";
  note.timeStamp = "20261217101500";
  note.namePattern = "image-%T-";
  note.openedAt = "2026-12-17 10:15:00";
  std::filesystem::create_directories(out_);
  const std::string path = session_notes::NotePath(out_.string(), "LONG-GONE");
  std::string error;
  ASSERT_TRUE(session_notes::WriteNote(path, note, error)) << error;

  std::vector<std::string> problems;
  ASSERT_TRUE(panel_->StartRecovery(panel_->FindInterruptedScans(problems)));
  ASSERT_TRUE(panel_->WaitForJobEnd(std::chrono::seconds(30)));
  EXPECT_EQ(Operations(), std::vector<std::string>{"GetStatus"});
  EXPECT_NE(ui_->Log().find("\n" + session_notes::UnknownSessionText(note, path) + "\n"),
            std::string::npos)
      << ui_->Log();
  EXPECT_TRUE(NoteFiles().empty());
  EXPECT_TRUE(ui_->PopUps().empty());
}

}  // namespace
