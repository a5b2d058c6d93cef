#pragma once
// The no-loss soak: one program's jobs, one after another as a user presses Scan again,
// against an in-process simulator that faults a share of all requests at random; then an
// audit of the simulator's ledger against the output folder.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "durable_files/file_system_calls.h"
#include "simulator/scanner_simulator.h"

namespace soak {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  long pages = 2000;             // stop starting jobs once the scanner has scanned this many
  double rate = 0.02;            // share of requests that get a random fault
  uint64_t seed = 20240601;
  int pagesPerScan = 25;
  int intervalMs = 40;           // time to scan one page
  int stallMs = 0;               // 0: the program's default (see main)
  std::vector<std::string> kinds;  // fault kind names to draw from; empty: all
  std::chrono::minutes deadline{40};  // per program: no job starts after it
  std::chrono::minutes jobLimit{5};   // a job still running after this is a hang
  // Faults the shared kinds do not stage (main turns them on for Onetap's run):
  bool statusMemberFaults = false;  // also draw status replies whose count is one lower
  int lostStopEvery = 0;            // every Nth StopScan is answered 200 but not acted on (0: none)
  int stopEvery = 0;                // Stop pressed in every Nth job once the scanner scans (0: never)
  int killEvery = 0;                // trevalon-scan: every Nth run is killed mid-job, then recovered (0: none)
  int diskFullEvery = 0;            // the disk fills in every Nth job and is freed when the user is asked (0: never)
};

// A disk that fills in the middle of a job and is freed when the user is asked: from the job's
// third saved page, every write fails with ENOSPC until then.
struct FillingDisk {
  std::atomic<bool> armed{false};
  std::atomic<bool> full{false};
  std::atomic<int> saved{0};
  std::atomic<long> fills{0};  // times it filled in a job and the user was asked

  void Arm(bool on) {
    saved = 0;
    full = false;
    armed = on;
  }
  void PageSaved() {
    if (++saved == 3 && armed) full = true;
  }
  void Free() {
    if (full) ++fills;
    full = false;
    armed = false;
  }
  // The calls a job's files go through; they keep the disk alive as long as a job holds them.
  static durable_files::FileSystemCalls CallsOf(std::shared_ptr<FillingDisk> disk) {
    durable_files::FileSystemCalls calls;
    calls.write = [disk](int fd, const void* data, std::size_t size, const std::string&) -> ssize_t {
      if (disk->full) {
        errno = ENOSPC;
        return -1;
      }
      return ::write(fd, data, size);
    };
    return calls;
  }
};

// One job as the soak saw it.
struct JobRecord {
  Clock::time_point started;
  double seconds = 0;
  bool ended = false;           // ended within the job limit
  std::string stamp;            // the time stamp its file names carry
  std::vector<std::string> popUps;  // "title: text"
};

// One program's side: runs a job to its end and tells how it went.
class JobDriver {
 public:
  virtual ~JobDriver() = default;
  // Runs one job; false when it did not end within `limit` (the soak then stops).
  virtual bool RunJob(JobRecord& job, std::chrono::milliseconds limit) = 0;
  // What the program does when it is closed after the last job.
  virtual void Close() {}
  // What the driver staged beyond the simulator's faults, for the report; "" for nothing.
  virtual std::string Staged() const { return ""; }
};

using DriverMaker = std::function<std::unique_ptr<JobDriver>(const std::string& address, const fs::path& folder)>;

struct RunResult {
  std::string program;
  Options options;
  fs::path folder;
  double seconds = 0;
  bool deadlineHit = false;
  bool hung = false;
  std::string staged;  // what the driver staged beyond the simulator's faults
  std::vector<JobRecord> jobs;
  std::map<std::string, size_t> sessionJob;     // session id -> job during which a request first named it
  std::map<std::string, long> endSessionsSent;  // session id -> EndSession requests naming it
  std::map<std::string, int> lastEndSessionStatus;  // session id -> status the last of them got (0: no reply)
  std::vector<sim::PageLedgerEntry> pages;
  std::vector<sim::SessionLedgerEntry> sessions;
  std::map<std::string, std::map<std::string, long>> faults;
  long requests = 0;
};

// The file both programs save page n of a job under, with their default patterns.
std::string PageFileName(const std::string& stamp, long number, const std::string& extension);

RunResult Run(const std::string& program, const Options& options, const fs::path& folder, const DriverMaker& make,
              int stallMs);

// Every `diskFullEvery`th job the disk fills after its third page and is freed when the user is
// asked (0: never).
std::unique_ptr<JobDriver> MakeCapformDriver(const std::string& address, const fs::path& folder, int diskFullEvery = 0);
// trevalon-scan, one process per job; every `killEvery`th one is killed once a page is on disk
// and `recover` fetches the rest (0: none is killed).
std::unique_ptr<JobDriver> MakeTrevalonScanDriver(const std::string& address, const fs::path& folder, int killEvery);
std::unique_ptr<JobDriver> MakeOnetapDriver(const std::string& address, const fs::path& folder, int stopEvery = 0,
                                            int diskFullEvery = 0);

// The pause before a request's second try in both programs (--retry-wait-ms; the programs'
// own value unless set), so that runs can compare pauses.
std::chrono::milliseconds& RetryWait();

// The audit's figures and the goals they are judged by.
struct Audit {
  long pagesScanned = 0, deleted = 0, deletedOnDisk = 0, lost = 0;
  long discarded = 0, discardedTold = 0, discardedSilent = 0, discardedButSaved = 0;
  long heldAtEnd = 0;
  long notSaved = 0;  // scanned, yet no complete file of the page is on disk
  long filesOnDisk = 0, strayFiles = 0, mismatchedFiles = 0;
  long notesLeft = 0;  // session notes still in the folder (a session left open keeps its note)
  long sessionsOpened = 0, sessionsOpen = 0, openNeverNamed = 0, openNeverEnded = 0;
  long openEndFailed = 0;   // its last end-session request got no reply or a 5xx
  long openEndInStead = 0;  // its last end-session request was answered in the scanner's stead (4xx, 2xx)
  long faultsInjected = 0;
  std::map<std::string, long> faultsByKind, faultsByRequest;
  std::map<std::string, long> jobEndings;  // how each job ended -> jobs
  std::map<std::string, long> notSavedByEnding;  // how a job ended -> its pages scanned but not saved
  std::vector<std::string> findings;       // one line per lost page, stray file and unended session
  double NotSavedShare() const { return pagesScanned == 0 ? 0.0 : static_cast<double>(notSaved) / pagesScanned; }
  bool GoalsMet(bool hung) const;
};

Audit AuditRun(const RunResult& run);
void PrintReport(const RunResult& run, const Audit& audit);

}  // namespace soak
