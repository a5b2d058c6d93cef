// After a run: every page of the simulator's ledger against the output folder, every file
// of the folder against the pages, and every session the scanner still holds.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "bench/soak_run.h"

namespace soak {

namespace {

// Audits a finished soak run by matching each page in the simulator's ledger to a file in the
// output folder by name, size and content digest. Each page is then sorted as deleted, discarded
// or still held, and as on disk or not. Files that no page claimed are flagged, and each session
// the scanner still holds open gets an explanation. FilesIn reads the folder once; AuditRun then
// walks pages, unclaimed files, sessions, fault tallies and job endings in that order, filling an
// Audit with counts and finding lines. PrintReport renders the Audit as a table and lists, and
// GoalsMet turns the counts and the run's hung flag into the verdict.
struct FileSeen {
  uint64_t size = 0;
  // Compared with the ledger entry's digest; both come from sim::ContentDigest of the file's
  // bytes.
  uint64_t digest = 0;
  // Set by the first page whose name, size and digest match, so a second page mapping to the same
  // file counts as not on disk.
  bool claimed = false;
};

// Each file is read whole to digest it. A folder that cannot be opened gives an empty map, because
// the error goes into ec.
std::map<std::string, FileSeen> FilesIn(const fs::path& folder) {
  std::map<std::string, FileSeen> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    files[entry.path().filename().string()] = {bytes.size(), sim::ContentDigest(bytes), false};
  }
  return files;
}

// A pop-up as a kind of ending: numbers become "#", line feeds " / ".
std::string Ending(const JobRecord& job) {
  // For example, the pop-up "Saved 12 of 40\npages" becomes "Saved # of # / pages", since each run
  // of digits collapses to one #. Only the first pop-up is used.
  if (!job.ended) return "did not end (hang)";
  if (job.popUps.empty()) return "no pop-up";
  std::string out;
  for (char c : job.popUps.front()) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      if (out.empty() || out.back() != '#') out += '#';
    } else {
      out += c == '\n' ? std::string(" / ") : std::string(1, c);
    }
  }
  return out;
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
  // An empty list prints as "none".
  return out.empty() ? "none" : out;
}

}  // namespace

// Opened sessions whose end was answered in the scanner's stead, sessions never named, and
// discards the user was told of do not fail the goals. The 0.005 bound matches the report's <=0.5%
// line.
bool Audit::GoalsMet(bool hung) const {
  return !hung && lost == 0 && discardedSilent == 0 && strayFiles == 0 && mismatchedFiles == 0 &&
         openEndFailed == 0 && openNeverEnded == 0 && NotSavedShare() <= 0.005;
}

Audit AuditRun(const RunResult& run) {
  Audit a;
  std::map<std::string, FileSeen> files = FilesIn(run.folder);
  a.filesOnDisk = static_cast<long>(files.size());

  for (const sim::PageLedgerEntry& page : run.pages) {
    ++a.pagesScanned;
    const auto owner = run.sessionJob.find(page.sessionId);
    // A session id missing from sessionJob, or one mapped to an index beyond jobs, leaves job
    // null; such a page can never be on disk.
    const JobRecord* job = owner == run.sessionJob.end() || owner->second >= run.jobs.size()
                               ? nullptr
                               : &run.jobs[owner->second];
    // Job numbers in findings are one-based.
    const std::string where = run.program + " job " +
                              (job ? std::to_string(owner->second + 1) : std::string("?")) + " session " +
                              page.sessionId + " page " + std::to_string(page.number);
    const std::string name = job ? PageFileName(job->stamp, page.number, "jpg") : std::string();
    auto file = job ? files.find(name) : files.end();
    const bool present = file != files.end();
    const bool whole = present && file->second.size == page.size && file->second.digest == page.digest;
    const bool taken = present && file->second.claimed;
    // Only the first matching page claims a file, so of two pages sharing a name and bytes, the
    // second counts as not saved.
    if (whole && !taken) file->second.claimed = true;
    const bool onDisk = whole && !taken;
    if (!onDisk) {
      ++a.notSaved;
      // Pages not saved are tallied under their job's ending text, and PrintReport pairs these
      // tallies with jobEndings under the same key.
      ++a.notSavedByEnding[job ? Ending(*job) : std::string("no job named its session")];
    }

    // Deleted is tested before discarded, so a page marked both counts as deleted.
    if (page.deleted) {
      ++a.deleted;
      if (onDisk) {
        ++a.deletedOnDisk;
      } else {
        ++a.lost;
        const std::string why = !job       ? "no job ever named its session"
                                : taken    ? "its file " + name + " was also another deleted page's (same name)"
                                : !present ? "no file " + name
                                           : "file " + name + " differs from the page";
        a.findings.push_back("LOST " + where + ": deleted, but " + why + "; faults on this page: " + Join(page.faults));
      }
    } else if (page.discarded) {
      ++a.discarded;
      if (onDisk) {
        // Its delete failed, or was answered as done without being done: the file is whole.
        ++a.discardedButSaved;
      } else if (job && !job->popUps.empty()) {
        ++a.discardedTold;
      } else {
        ++a.discardedSilent;
        a.findings.push_back("SILENT DISCARD " + where + ": its session ended with it stored and not saved, and the "
                             "job showed no pop-up; faults on this page: " + Join(page.faults));
      }
    } else {
      ++a.heldAtEnd;
    }
  }

  // Runs after every page has had its chance to claim a file.
  for (const auto& [name, file] : files) {
    if (file.claimed) continue;
    // rfind with position 0 is a prefix test.
    if (name.rfind("trevalon-session-", 0) == 0) {
      // A session left open keeps its note, which the audit of sessions below judges.
      ++a.notesLeft;
      continue;
    }
    // A name of the programs' form that no page claimed holds the wrong bytes; anything else is stray.
    const bool pageName = name.rfind("image-", 0) == 0;
    // A single conditional picks which counter to increment.
    ++(pageName ? a.mismatchedFiles : a.strayFiles);
    a.findings.push_back(std::string(pageName ? "MISMATCHED FILE " : "STRAY FILE ") + name + " (" +
                         std::to_string(file.size) + " bytes)");
  }

  for (const sim::SessionLedgerEntry& session : run.sessions) {
    ++a.sessionsOpened;
    if (!session.open) continue;
    ++a.sessionsOpen;
    const auto ends = run.endSessionsSent.find(session.id);
    const long endsSent = ends == run.endSessionsSent.end() ? 0 : ends->second;
    std::string why;
    // A session no request named is classed that way even if end-session requests were sent.
    if (session.requests == 0) {
      ++a.openNeverNamed;
      why = "no request ever named it: the reply that opened it never reached the program";
    } else if (endsSent > 0) {
      const auto last = run.lastEndSessionStatus.find(session.id);
      const int status = last == run.lastEndSessionStatus.end() ? 0 : last->second;
      // No reply or a server fault is a failure the program sees and tries again; a 4xx or a
      // 2xx that did nothing, answered in the scanner's stead, looks final to it.
      ++(status == 0 || status >= 500 ? a.openEndFailed : a.openEndInStead);
      why = std::to_string(endsSent) + " end-session request(s) sent, none carried out, the last answered " +
            (status == 0 ? std::string("with no reply") : std::to_string(status));
    } else {
      ++a.openNeverEnded;
      why = "the program never asked to end it";
    }
    a.findings.push_back("OPEN SESSION " + session.id + " (" + std::to_string(session.stored) + " pages held): " +
                         why + "; faults on its requests: " + Join(session.faults));
  }

  // faults maps each request to counts by fault kind, and each count is added to the total, the
  // per-kind tally and the per-request tally.
  for (const auto& [request, byName] : run.faults)
    for (const auto& [name, count] : byName) {
      a.faultsInjected += count;
      a.faultsByKind[name] += count;
      a.faultsByRequest[request] += count;
    }
  for (const JobRecord& job : run.jobs) ++a.jobEndings[Ending(job)];
  return a;
}

void PrintReport(const RunResult& run, const Audit& a) {
  const Options& o = run.options;
  std::printf("\n== %s: %ld pages wanted, %d pages per scan, %d ms per page, faults at %.3g of requests, seed %llu, "
              "stall %d ms ==\n",
              run.program.c_str(), o.pages, o.pagesPerScan, o.intervalMs, o.rate,
              static_cast<unsigned long long>(o.seed), o.stallMs);
  // trevalon-scan reports the kill option; any other program reports the disk-full option.
  if (run.program == "trevalon-scan") {
    if (o.killEvery > 0)
      std::printf("also: 1 in %d runs is killed (SIGKILL) once a page is on disk; trevalon-scan recover then fetches "
                  "the rest\n", o.killEvery);
  } else if (o.diskFullEvery > 0) {
    std::printf("also: the disk fills in 1 of %d jobs and is freed when the user is asked\n", o.diskFullEvery);
  }
  if (o.statusMemberFaults || o.lostStopEvery > 0 || o.stopEvery > 0)
    std::printf("also: status counts bent (as text, one lower): %s; 1 in %d StopScans answered but not acted on; "
                "Stop pressed in 1 of %d jobs\n",
                o.statusMemberFaults ? "on" : "off", o.lostStopEvery, o.stopEvery);
  auto row = [](const char* what, long value, const char* goal = "") {
    std::printf("| %-58s | %7ld | %-6s |\n", what, value, goal);
  };
  std::printf("| %-58s | %7s | %-6s |\n", "figure", "value", "goal");
  // The dash widths are the column widths plus two spaces of padding: 58+2, 7+2, 6+2.
  std::printf("|%s|%s|%s|\n", std::string(60, '-').c_str(), std::string(9, '-').c_str(), std::string(8, '-').c_str());
  row("jobs", static_cast<long>(run.jobs.size()));
  row("requests received by the scanner", run.requests);
  row("faults injected", a.faultsInjected);
  row("pages scanned", a.pagesScanned);
  row("pages deleted by the program (answered 200)", a.deleted);
  row("  of them on disk, complete and byte-identical", a.deletedOnDisk);
  row("  of them LOST", a.lost, "0");
  row("pages discarded when their session ended", a.discarded);
  row("  saved all the same (their delete failed or did nothing)", a.discardedButSaved);
  row("  not saved, in a job that showed a failure pop-up", a.discardedTold);
  row("  not saved, in a job that showed nothing (silent)", a.discardedSilent, "0");
  row("pages still held by the scanner at the end", a.heldAtEnd);
  row("pages scanned but not saved", a.notSaved);
  // Printed outside row because row takes only whole numbers.
  std::printf("| %-58s | %6.2f%% | %-6s |\n", "  as a share of pages scanned", 100.0 * a.NotSavedShare(), "<=0.5%");
  row("files on disk", a.filesOnDisk);
  row("  files matching no page (stray)", a.strayFiles, "0");
  row("  files named as a page, but not its bytes (partial/wrong)", a.mismatchedFiles, "0");
  row("session notes left in the folder", a.notesLeft);
  row("sessions opened", a.sessionsOpened);
  row("sessions left open", a.sessionsOpen);
  row("  the program never had its identifier", a.openNeverNamed);
  row("  its end-session failed: no reply or a 5xx", a.openEndFailed, "0");
  row("  end-session answered in the scanner's stead (4xx, 2xx)", a.openEndInStead);
  row("  the program never asked to end it", a.openNeverEnded, "0");
  if (!run.staged.empty()) std::printf("staged: %s\n", run.staged.c_str());
  std::printf("run time: %.1f s%s%s\n", run.seconds, run.deadlineHit ? " (stopped at the deadline)" : "",
              run.hung ? " (a job did not end: HANG)" : "");
  std::printf("faults by kind:");
  for (const auto& [name, n] : a.faultsByKind) std::printf(" %s %ld;", name.c_str(), n);
  std::printf("\nfaults by request:");
  for (const auto& [name, n] : a.faultsByRequest) std::printf(" %s %ld;", name.c_str(), n);
  std::printf("\njobs by ending (jobs, their pages scanned but not saved):\n");
  for (const auto& [ending, n] : a.jobEndings) {
    const auto lost = a.notSavedByEnding.find(ending);
    // An ending with no lost pages prints 0.
    std::printf("  %4ld %5ld  %s\n", n, lost == a.notSavedByEnding.end() ? 0L : lost->second, ending.c_str());
  }
  // This key never appears in jobEndings because no job has it as an ending, so it is printed
  // separately.
  if (const auto unowned = a.notSavedByEnding.find("no job named its session"); unowned != a.notSavedByEnding.end())
    std::printf("  pages scanned but not saved in sessions no job named: %ld\n", unowned->second);
  if (!a.findings.empty()) {
    std::printf("findings:\n");
    for (const auto& line : a.findings) std::printf("  %s\n", line.c_str());
  }
  std::printf("%s: goals %s\n", run.program.c_str(), a.GoalsMet(run.hung) ? "MET" : "MISSED");
  std::fflush(stdout);
}

}  // namespace soak
