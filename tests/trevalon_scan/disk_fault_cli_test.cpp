// A page that cannot be written: the scan leaves its session open, says how to get the pages
// back and exits with its own code; `recover` then fetches them.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "scan_engine/scan_engine.h"
#include "session_notes/session_note.h"
#include "tests/trevalon_scan/cli_fixture.h"
#include "trevalon_scan/exit_codes.h"

namespace trevalon_scan_test {
namespace {

using namespace trevalon_scan;

bool IsPageFile(const std::string& path) { return fs::path(path).filename().string().rfind("image-", 0) == 0; }

// Page files of the folder (no notes, no part files).
std::vector<std::string> Pages(const fs::path& folder) {
  std::vector<std::string> pages;
  if (!fs::exists(folder)) return pages;
  for (const std::string& name : FileNames(folder)) {
    if (name.rfind("image-", 0) == 0 && fs::path(name).extension() == ".jpg") pages.push_back(name);
  }
  return pages;
}

class DiskFaultCli : public CliTest {};

TEST_F(DiskFaultCli, ADiskFaultLeavesTheSessionOpenTellsHowToRecoverAndRecoverSavesEveryPage) {
  struct Case {
    const char* what;
    int code;
    bool removeFolder;
  };
  const Case cases[] = {{"no space", ENOSPC, false}, {"read-only", EROFS, false}, {"folder removed", ENOENT, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Scenario scenario;
    scenario.pages = 6;
    scenario.interval = std::chrono::milliseconds(60);
    StartScanner(scenario);
    const fs::path out = dir_ / (std::string("out-") + std::to_string(c.code));
    fs::create_directories(out);

    // The fault begins once the first page is on disk.
    std::atomic<bool> on{false};
    RunExtras extras;
    if (c.code == ENOSPC) {
      extras.fileCalls.write = [&on](int fd, const void* data, std::size_t size, const std::string& path) -> ssize_t {
        if (on && IsPageFile(path)) {
          errno = ENOSPC;
          return -1;
        }
        return ::write(fd, data, size);
      };
    } else if (c.code == EROFS) {
      extras.fileCalls.open = [&on](const std::string& path, int flags, mode_t mode) -> int {
        if (on && IsPageFile(path)) {
          errno = EROFS;
          return -1;
        }
        return ::open(path.c_str(), flags, mode);
      };
    }
    extras.during = [&](StopRequests&) {
      WaitUntil([&] { return !Pages(out).empty(); }, std::chrono::seconds(20));
      // The program may be creating a file in it meanwhile: removed until it is gone.
      std::error_code ec;
      for (int i = 0; c.removeFolder && i < 100 && fs::exists(out); ++i) fs::remove_all(out, ec);
      on = true;
    };
    // --quiet: the way back is told all the same.
    const CliResult scan = Run({Address(), "scan", "--out", out.string(), "--json", "--quiet"}, extras);
    EXPECT_EQ(scan.exitCode, EXIT_PAGES_ON_SCANNER) << scan.err;
    const Json doc = Document(scan.out);
    const std::vector<long> stored = sim_->StoredImageNumbers();
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(doc["exitCode"], EXIT_PAGES_ON_SCANNER);
    EXPECT_EQ(doc["session"], "open");
    EXPECT_EQ(doc["pagesLeft"].get<std::vector<long>>(), stored);
    ASSERT_TRUE(doc["diskFault"].is_object()) << doc.dump();
    EXPECT_EQ(doc["diskFault"]["folder"], out.string());
    EXPECT_EQ(doc["diskFault"]["reason"], std::strerror(c.code));
    const std::string sessionId = doc["diskFault"]["sessionId"].get<std::string>();
    EXPECT_EQ(doc["diskFault"]["recover"], "trevalon-scan recover --out " + out.string());
    const std::string how = "trevalon-scan: " + std::to_string(stored.size()) +
                            (stored.size() == 1 ? " scanned page is" : " scanned pages are") +
                            " still on the scanner in session " + sessionId +
                            "; free space, then run: trevalon-scan recover --out " + out.string() + "\n";
    EXPECT_NE(scan.err.find(how), std::string::npos) << scan.err;
    EXPECT_NE(scan.err.find("trevalon-scan: pages cannot be written to " + out.string() + ": " +
                            std::strerror(c.code) + "\n"),
              std::string::npos)
        << scan.err;

    // The requests: stopped, no delete of a page not on disk, the session not ended.
    const std::vector<std::string> ops = Operations();
    EXPECT_NE(std::find(ops.begin(), ops.end(), "StopScan"), ops.end());
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "EndSession"), 0);
    EXPECT_TRUE(sim_->SessionOpen());
    for (const auto& r : sim_->RequestsFor("DeleteImage")) {
      const long n = std::stol(r.path.substr(r.path.rfind('/') + 1));
      EXPECT_EQ(std::count(stored.begin(), stored.end(), n), 0) << "deleted page " << n << " is not on disk";
    }
    // The note is there (written again where the folder went with it).
    ASSERT_EQ(session_notes::FindNotes(out.string()).size(), 1u);

    // The fault mended: recover fetches them all and ends the session.
    on = false;
    const CliResult recovered = Run({"recover", "--out", out.string(), "--json"});
    EXPECT_EQ(recovered.exitCode, EXIT_ALL_SAVED) << recovered.err;
    const Json rdoc = Document(recovered.out);
    EXPECT_EQ(rdoc["saved"], static_cast<long>(stored.size()));
    EXPECT_EQ(rdoc["pagesLeft"], 0);
    ASSERT_EQ(rdoc["sessions"].size(), 1u);
    EXPECT_EQ(rdoc["sessions"][0]["outcome"], "recovered");
    EXPECT_EQ(rdoc["sessions"][0]["sessionId"], sessionId);
    EXPECT_EQ(rdoc["sessions"][0]["session"], "ended");
    EXPECT_TRUE(sim_->StoredImageNumbers().empty());
    EXPECT_FALSE(sim_->SessionOpen());
    EXPECT_TRUE(session_notes::FindNotes(out.string()).empty());
    // Every page scanned is on disk, but the one that went with its folder.
    const long scanned = static_cast<long>(sim_->PageLedger().size());
    EXPECT_EQ(static_cast<long>(Pages(out).size()), scanned - (c.removeFolder ? 1 : 0));
    ASSERT_TRUE(scan_engine::ScanningApp::WaitForAllThreads(std::chrono::seconds(30)));
    sim_.reset();
  }
}

TEST_F(DiskFaultCli, RecoverWithoutNotesOrOfAForgottenSessionEndsCleanly) {
  StartScanner();
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  const CliResult none = Run({"recover", "--out", out.string()});
  EXPECT_EQ(none.exitCode, EXIT_ALL_SAVED);
  EXPECT_EQ(none.out, "No interrupted scan to recover in " + out.string() + ".\n");

  session_notes::SessionNote note;
  note.program = "trevalon-scan";
  note.address = Address();
  note.sessionId = "ended-long-ago";
  note.userName = "Scan App";
  note.timeStamp = "20260101120000";
  note.namePattern = "image-%T-%d";
  note.openedAt = "2026-01-01 12:00:00";
  std::string error;
  ASSERT_TRUE(session_notes::WriteNote(session_notes::NotePath(out.string(), note.sessionId), note, error));
  // With another scanner's address the note is left alone.
  const CliResult other = Run({"127.0.0.1:9", "recover", "--out", out.string(), "--json"});
  EXPECT_EQ(other.exitCode, EXIT_ALL_SAVED);
  EXPECT_TRUE(Document(other.out)["sessions"].empty());
  EXPECT_EQ(session_notes::FindNotes(out.string()).size(), 1u);

  const CliResult gone = Run({"recover", "--out", out.string(), "--json"});
  EXPECT_EQ(gone.exitCode, EXIT_ALL_SAVED) << gone.err;
  const Json doc = Document(gone.out);
  ASSERT_EQ(doc["sessions"].size(), 1u);
  EXPECT_EQ(doc["sessions"][0]["outcome"], "unknown session");
  EXPECT_TRUE(session_notes::FindNotes(out.string()).empty());
  EXPECT_EQ(Operations(), std::vector<std::string>{"GetStatus"});
}

}  // namespace
}  // namespace trevalon_scan_test
