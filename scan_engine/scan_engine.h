#pragma once
// The scan engine of Capform and trevalon-scan: a whole job on a worker thread, one download
// task per image run by a small pool of download threads.
// No window code here; everything the user should see leaves as an event.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "durable_files/file_system_calls.h"
#include "durable_files/part_file.h"
#include "request_rules/end_session_rule.h"
#include "request_rules/retry_rule.h"
#include "request_rules/stop_drain_rule.h"
#include "scan_engine/disk_fault.h"
#include "scan_engine/download_pool.h"
#include "scan_engine/job_ledger.h"
#include "scan_engine/diagnostic_line.h"
#include "scan_engine/saved_page.h"
#include "scan_engine/sent_request.h"
#include "scanner_api/scan_status.h"
#include "scanner_api/scanner_web_api.h"
#include "session_notes/live_session_note.h"
#include "session_notes/session_note.h"

namespace scan_engine {

using scanner_api::EventFunction;
using scanner_api::Json;
using scanner_api::RestResponse;
// How page files, metadata files and their folder reach stable storage; tests replace it to
// watch the order of the syncs against the requests.
using durable_files::FileSync;

// A diagnostic line ("Error: Unable to write to disk" and the like); data: the line. Capform's
// window prints it on standard output, trevalon-scan on standard error.
inline constexpr const char* EVENT_DIAGNOSTIC = "event_diagnostic";

inline const std::string TEXT_SPACER = "        ";  // eight blanks
inline const std::string GENERIC_SCANNER_ERROR =
    "Scanner may be offline, waking, or Scanner Address is incorrect. Please see Log tab for details";

struct StatusResult {
  RestResponse response;
  std::string state;
  long long errorNum = 0;
  long long imagesAvailable = 0;
  // The reply held a status the job can go by (readable, its count believable); a 2xx that
  // does not is treated as a failed status request.
  bool readable = false;
  scanner_api::ScanState scanState = scanner_api::ScanState::Unknown;
  long long imagesStored = 0;
  std::string problem;  // why it is not readable, when it is a 2xx
};

// Download threads per engine (docs/performance.md): enough that a slow page never holds up the
// others, few enough that a poll reporting fifty new pages does not put fifty requests in flight
// on a busy machine, where the last of them would wait out the 7-second limit.
inline constexpr std::size_t DOWNLOAD_THREADS = 4;
// Page numbers handed out and not yet finished, at most: whatever count a scanner reports, the
// queue stays this short, and a stop or a close is looked at before each further page.
inline constexpr long long DOWNLOAD_WINDOW = 32;

struct EngineTiming {
  std::chrono::milliseconds pollPeriod{1000};  // tests shorten it; the program uses one second
  std::chrono::milliseconds stopWait{1000};    // between StopScan and the last status
  std::chrono::milliseconds endSessionRetryWait = request_rules::END_SESSION_REPEAT_WAIT;
  std::size_t downloadThreads = DOWNLOAD_THREADS;
  std::chrono::milliseconds retryWait = request_rules::RETRY_WAIT;  // before the second try of a request
  // After a stop request the job polls until the scanner has stopped, for at most this long.
  std::chrono::milliseconds stopDrainLimit = request_rules::STOP_DRAIN_LIMIT;
  long long downloadWindow = DOWNLOAD_WINDOW;
};

// What the user is told when scanned pages are not on disk as the session ends.
std::string NotSavedText(long long pages);

// How the last job or recovery ended, for its caller (the command line, a window's log).
struct JobOutcome {
  bool recovery = false;
  // A recovery whose session the scanner no longer knows: its note was removed, nothing fetched.
  bool unknownSession = false;
  // No EndSession was sent on purpose (a disk fault answered LeaveOpen, a recovery cut short or
  // unable to reach the scanner): the pages stay on the scanner and the note stays.
  bool sessionLeftOpen = false;
  std::string sessionId;
  std::string notePath;  // the session note, while it is on disk; "" when none was kept or it is gone
  long long pagesSaved = 0;         // pages saved by this run (a recovery: those it fetched)
  std::vector<long long> pagesLeft; // pages the scanner reported that are not on disk, as the run ended
  std::optional<DiskFault> diskFault;  // the last disk fault the user was asked about
  std::optional<DiskFaultChoice> choice;  // ... and the answer
};

class ScanningApp : public std::enable_shared_from_this<ScanningApp> {
 public:
  // Always made through Create: its threads hold a shared_ptr to it.
  static std::shared_ptr<ScanningApp> Create(const std::string& address = "", const std::string& destination = "",
                                             const std::string& filenamePattern = "",
                                             EventFunction sendEventFunction = nullptr,
                                             EngineTiming timing = {});

  RestResponse GetCapabilities();
  RestResponse GetMeters();
  RestResponse GetScannerInfo();

  void SetConfigSetting(const std::string& key, const Json& value);
  Json ScanConfiguration() const;  // a copy, taken under the lock

  void StartScanning(bool saveMetadata);
  // Fetches the pages of a session that `note` (read from `notePath`) says was left open: every
  // page not saved yet is saved and deleted, saved ones are deleted, the session is ended and
  // the note removed. The engine must be made with the note's address, its folder as
  // destination and its name pattern. Runs on a worker like a job and sends the same events; the
  // pages-saved hook is not run. Returns at once; Outcome() says how it ended.
  void StartRecovery(const session_notes::SessionNote& note, const std::string& notePath);
  void AbortScan();
  // A stop was asked for since the job started: the pages-saved hook's long steps give up on it.
  bool StopRequested() const { return ScanAborted_; }
  // One status request (manual mode's button); the job's polls go through the retry rule.
  StatusResult GetStatus(long long imagesDownloaded, long long lastScannerError);
  void ReportPreScanError(const RestResponse& response);
  void EndScan();

  scanner_api::TrevalonScannerWebApi& WebApi() { return WebApi_; }

  std::string GetFileName(long long imageNumber, const std::string& extension) const;
  std::string JobTimeStamp() const;  // of the current (or last) job; empty before the first
  static std::string GetScannerErrorFromCode(long long number);
  static std::string GetThreadErrorFromCode(long long code);
  static std::string GetTimeStamp();

  // Set before StartScanning. On: a page or metadata file never replaces an existing file; it
  // takes the next free name (NAME-2.EXT, NAME-3.EXT ...), which its SavedPage carries. Off
  // (Capform's window): a name without a time stamp is overwritten, as the pattern asks.
  void KeepExistingFiles(bool keep);
  // Whether a page or metadata file takes the next free name rather than replace a file.
  bool KeepsExistingFiles() const;
  // Set before StartScanning: how page files, metadata files and their folder reach stable storage.
  void SetFileSync(FileSync sync);
  // Set before StartScanning: every file system call the engine's page and metadata files go
  // through (the sync included; an empty member is the real call).
  void SetFileSystemCalls(durable_files::FileSystemCalls calls);

  // Writes the bytes through a part file synced and renamed over PATH (a device or pipe under
  // PATH is written in place); false (and a diagnostic line) on any failure, with nothing
  // changed under PATH.
  static bool SaveToDisk(const std::string& path, const std::string& bytes);
  void SendEvent(const std::string& event, const std::vector<std::string>& data = {}) const;

  // This job's pages whose file is complete under its final name, by number.
  std::vector<SavedPage> SavedPages() const;
  // scanned: NumImagesScanned of the newest status; pending: pages the scanner reported
  // that are neither saved nor given up yet (what a close still waits for).
  JobProgress Progress() const;
  // Set before StartScanning. Called on a download thread right after a page's file is complete.
  void SetPageSavedObserver(std::function<void(const SavedPage&)> observer);
  // Set before StartScanning. Called for every request a job sends, once its tries are over, on
  // the thread that sent it.
  void SetRequestObserver(std::function<void(const SentRequest&)> observer);
  // Set before StartScanning. Called once per job that started scanning, on the worker, after
  // the last page is saved and the session is ended, before the completion event: a long step
  // (the job PDF) never keeps the scanner in session.
  void SetPagesSavedHook(std::function<void(ScanningApp&, const std::vector<SavedPage>&)> hook);

  // Set before StartScanning. Called on the worker once a disk fault has stopped the job and the
  // downloads in flight have ended; the job waits for the answer. None set: the job goes on as
  // if there were no decision to make, every page is tried, and the session ends (Discard).
  void SetDiskFaultHandler(std::function<DiskFaultChoice(const DiskFault&)> handler);
  // Set before StartScanning: the program named in the session note the job keeps beside its
  // pages ("Capform", "trevalon-scan"). Not set: no note.
  void SetSessionNoteProgram(const std::string& program);
  // How the last job or recovery ended; read after its completion event.
  JobOutcome Outcome() const;

  // Blocks until every job and download thread of every engine has ended, or the time is up.
  // The program calls it before it exits so that a running job can finish its ending.
  static bool WaitForAllThreads(std::chrono::milliseconds limit);

 private:
  ScanningApp(const std::string& address, const std::string& destination, const std::string& filenamePattern,
              EventFunction sendEventFunction, EngineTiming timing);

  void ScanLoop();
  // Resets the job's stop marks and runs ScanLoop on a worker thread; `failureText` leads the
  // status line when no thread can be had.
  void StartWorker(const char* failureText);
  void RunJob();
  void RunRecovery();
  void ResetJob();
  // From the end of polling to the completion event, shared by jobs and recoveries.
  void FinishJob(bool stopScanner, long long& lastHandedOut, long long imagesAvailable, long long lastScannerError,
                 std::string applicationError);
  // Stops the scanner, waits for the downloads in flight, asks the handler; Retry fetches the
  // pages not saved. Returns the final choice (Discard when there was no fault).
  std::optional<DiskFaultChoice> SettleDiskFaults(bool& scannerStopped, bool& scannerDidNotStop,
                                                  long long& lastHandedOut, long long lastScannerError);
  void RecordDiskFault(const std::string& path, int code);
  std::vector<long long> PagesNotSaved() const;
  void OpenSessionNote();
  void LogLine(const std::string& line) const;
  StatusResult PollStatus(long long imagesDownloaded, long long lastScannerError);
  StatusResult StatusOf(RestResponse response, long long imagesDownloaded, long long lastScannerError,
                        bool jobStatus);
  StatusResult JobStatusOnce(long long lastScannerError);  // a drain's status line, not repeated
  bool StartedAfterAll(const RestResponse& start, long long lastScannerError);
  bool StopScannerAndDrain(long long& lastHandedOut, long long lastScannerError);
  void SendStopScan();
  // One page to a download thread (or fetched here when none can start).
  void HandOutPage(long long imageNumber);
  long long DownloadImages(long long lastHandedOut, long long imagesAvailable);
  void FetchUntilDone(long long& lastHandedOut, long long target, long long lastScannerError);
  void RetryGivenUpPages(long long lastScannerError);
  bool DrainCut() const;
  void WaitUnlessCut(std::chrono::milliseconds period) const;
  void NoteStored(const Json& reply, bool readable);
  void MayRetry(long long imageNumber);  // the page was not handed over: one more pass may get it
  void Sent(const char* request, long long imageNumber, int tries, long status, bool usable = true);
  void ThreadDownloadImages(long long imageNumber);
  void DownloadPage(long long imageNumber, bool& saved);
  RestResponse FetchPageOnce(long long imageNumber, std::string& finalPath, std::string& partPath, bool& claimFailed,
                             int& claimCode);
  bool SaveMetadataToDisk(long long imageNumber, const std::string& pagePath);
  // True when the page is gone from the scanner: deleted, or (`goneIsDone`, or on the second
  // try) answered 404/410.
  bool DeleteFromScanner(long long imageNumber, bool goneIsDone = false);
  void Diagnostic(const std::string& line) const;
  void EndSessionIfOpen();
  void Wait(std::chrono::milliseconds period) const;
  void DownloadFinished();
  void PageSaved(const SavedPage& page);
  void RunPagesSavedHook();

  scanner_api::TrevalonScannerWebApi WebApi_;
  EventFunction SendEventFunction_;
  EngineTiming timing_;
  const std::string Address_;
  const std::string ImageDestination_;
  const std::string ImageFilename_;

  mutable std::mutex configLock_;
  Json ScanConfiguration_;

  mutable std::mutex stampLock_;
  std::string TimeStamp_;

  std::atomic<bool> SaveMetadata_{false};
  std::atomic<long long> TotalImagesDownloaded_{0};
  std::atomic<long long> ThreadCount_{0};
  std::mutex downloadsLock_;  // with downloadsDone_: the drain learns at once when ThreadCount_ drops to 0
  std::condition_variable downloadsDone_;
  std::atomic<long long> ThreadError_{0};
  std::atomic<bool> ScanAborted_{false};
  std::atomic<int> stopRequests_{0};   // AbortScan calls in this job
  std::atomic<int> stopsHandled_{0};   // ... of which the job had seen when its polling ended
  std::atomic<bool> Ending_{false};    // polling is over: the job fetches what is left and ends
  std::atomic<long long> HighestCount_{0};  // the highest NumImagesScanned believed in this job
  std::atomic<bool> CountUnread_{false};    // a status of this job could not be read
  std::atomic<long long> LastStored_{0};    // NumImagesStored of the newest status that had one
  std::atomic<bool> ScannerSilent_{false};  // while ending, a request got no reply to either try; any answer clears it
  std::atomic<bool> KeepExistingFiles_{false};
  DownloadPool downloads_;

  JobLedger ledger_;
  std::mutex retryLock_;
  std::set<long long> retryable_;
  mutable std::mutex hooksLock_;
  std::function<void(const SavedPage&)> pageSavedObserver_;
  std::function<void(const SentRequest&)> requestObserver_;
  std::function<void(ScanningApp&, const std::vector<SavedPage>&)> pagesSavedHook_;
  durable_files::FileSystemCalls fileCalls_;
  durable_files::IfTaken WhenNameTaken() const;

  std::function<DiskFaultChoice(const DiskFault&)> diskFaultHandler_;
  std::string noteProgram_;
  std::atomic<bool> DiskFaulted_{false};  // a page could not be written: nothing more is fetched
  mutable std::mutex faultLock_;
  std::optional<DiskFault> diskFault_;    // the first fault since the job (or the last Retry) began
  session_notes::LiveSessionNote sessionNote_;
  std::atomic<bool> Recovering_{false};
  session_notes::SessionNote recoveryNote_;  // the note a recovery works from
  std::string recoveryNotePath_;
  std::set<long long> notedSaved_;           // pages the note lists as saved: deleted, not fetched
  JobOutcome outcome_;                       // under faultLock_  // as KeepsExistingFiles says
};

}  // namespace scan_engine
