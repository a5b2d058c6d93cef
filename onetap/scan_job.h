#pragma once
// One job of the big button, on the worker thread: session, configuration, start, status
// polling, fetch / save / delete of each image in number order, stop, end of session.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "durable_files/file_system_calls.h"
#include "scanner_api/http_transport.h"
#include "scanner_api/json_text.h"
#include "scanner_api/scan_status.h"
#include "session_notes/live_session_note.h"

namespace onetap {

class RunCommandsModel;

// A status as the job reads it: the typed record, with the state matched exactly, as Onetap
// compares state texts ("scanning" is a state it does not know).
struct ScannerStatus {
  scanner_api::ScanState state = scanner_api::ScanState::Unknown;
  std::string stateText;
  long long errorNum = 0;
  long long numImagesScanned = 0;
  std::optional<long long> numImagesStored;
};

class ScanJob {
 public:
  explicit ScanJob(RunCommandsModel& panel);

  // The whole job; returns when its session has been ended (or was never opened).
  void OnStartSession();
  // The pages of a session an earlier run left open, as its note at `notePath` lists it: fetched,
  // saved beside the note under the note's names and deleted, then the session ended and the
  // note removed. A session the scanner no longer knows only loses its note.
  void RecoverSession(const std::string& notePath, const session_notes::SessionNote& note);

  // The requests of a job, in the order a job sends them.
  void OnSetConfigBtn();
  bool OnStartScanning();
  // `replyStatus`: the status code of the reply (0 for none).
  std::optional<ScannerStatus> OnGetStatus(long long numFetched, const std::string& lastError = "",
                                           long* replyStatus = nullptr);
  int OnGetImage(long long n);
  // `goneIsDone`: a 404 or 410 means the image is not on the scanner any more, which is fine.
  int OnDeleteImage(long long n, bool goneIsDone = false);
  void OnStopScanning();
  // False when the end-session request got no reply at all.
  bool OnEndSession();

  // destination + prefix (every "%T" the time stamp) + n + "." + extension
  static std::string GetFileName(const std::string& destination, const std::string& prefix,
                                 const std::string& timeStamp, long long n, const std::string& extension);
  // The status line of a 200 status reply.
  static std::string StatusLine(const scanner_api::Json& status, long long numFetched, const std::string& lastError);

 private:
  // `yieldToStop`: while polling, a stop asked for between two pages ends the loop, so that the
  // stop request goes out at once; the pass after the poll fetches every page reported.
  void FetchLoop(bool yieldToStop = false);
  void RetryFailedFetches();
  void FetchAndDelete(long long n);
  void Take(const std::optional<ScannerStatus>& status);  // a failed status ends the poll
  // Stop request, then polls until the scanner has left "Scanning" (bounded), fetching every
  // page it reports and sending the stop again while it still scans; a status that fails ends
  // the polls.
  // `fetch` false: after a disk fault nothing is fetched while the scanner is brought to a stop.
  void StopAndDrain(bool fetch = true);
  // Runs `fetches`; a page that cannot be written stops the scanner and asks the user, and on
  // Retry every page reported and not saved is fetched (asked again at the next fault).
  void Guarded(const std::function<void()>& fetches);
  void ResolveDiskFault();
  long long UnsavedCount() const;
  bool Saved(long long n) const;
  // A page that could not be written into `folder` (errno `code`): remembered for the question.
  void PageNotWritable(long long n, const std::string& folder, int code);
  void OpenNote(const std::string& folder, const session_notes::SessionNote& note);
  void NoteProblem();
  // Where the pages go and how they are named: the settings, or the recovered session's note.
  std::string BaseUrl() const;
  std::string PagePrefix() const;
  std::string PageStamp() const;
  // A start that got no reply or a server fault may still have started the scan: true when the
  // scanner's status says it scans or holds pages.
  bool StartedAllTheSame();
  // Before the session ends: when the scanner was still scanning at the end of the drain, a
  // pop-up says how many scanned pages were not saved (ending the session discards them).
  void TellPagesLeftOnTheScanner();
  // After a failure that ends the job: the scanner stopped if it scans, and every page it
  // reports fetched, as far as it answers.
  void SaveWhatTheScannerHolds();
  // A failed step of image n: the job ends with "Scan Failure!" naming the first image that failed.
  void PageFailed(long long n, const std::string& operation, int code);
  // "Save Job as One PDF": the pages saved by this job as one PDF beside them. Returns its path,
  // empty when none was written.
  std::string SaveJobPdf();
  // "Make PDF Searchable": the PDF at `path` replaced by its searchable form once that is
  // complete; the big button's abort (or a close) cancels it and keeps the image-only PDF.
  void MakeJobPdfSearchable(const std::string& path, int scanDpi);
  scanner_api::HttpRequest Request(const std::string& method, const std::string& url, std::optional<std::string> body,
                                   scanner_api::BodyFileChooser bodyFile) const;
  // One try; no reply ends the job through "Connection Failure!".
  scanner_api::HttpReply Send(const std::string& method, const std::string& url,
                              std::optional<std::string> body = std::nullopt);
  // A request that may go twice, by the retry rule: `usable` judges a 2xx reply; a first try
  // that came back is logged under `label`. No reply to either try ends the job as Send does.
  scanner_api::HttpReply SendRepeating(const std::string& label, const std::string& method, const std::string& url,
                                       const std::function<bool(const scanner_api::HttpReply&)>& usable,
                                       scanner_api::BodyFileChooser bodyFile = nullptr, bool* repeated = nullptr);
  std::string SessionQuery() const;
  // The page folder, ending with the separator; made when missing (its last level only). `error`
  // is the errno when it cannot be made.
  std::string OutputFolder(int& error);
  void Wait(std::chrono::milliseconds period) const;

  RunCommandsModel& panel_;
  const durable_files::FileSystemCalls calls_;
  session_notes::LiveSessionNote note_;
  struct Unwritable {
    std::string folder;
    int code = 0;
  };
  std::optional<Unwritable> diskFault_;  // a page could not be written and the user has not chosen yet
  std::string retryFolder_;              // after a Retry the pages go where the question said
  long long pagesDiscarded_ = -1;        // Discard chosen: the pages the scanner discards; -1: not chosen
  struct Recovery {
    std::string baseUrl;
    std::string folder;  // ends with the separator
    std::string prefix;
    std::string stamp;
  };
  std::optional<Recovery> recovery_;
  long lastImageStatus_ = 0;  // the status code of the last image reply (0: none)
  long long numFetched_ = 0;
  long long nextImage_ = 1;  // the next image number the fetch loop asks for
  long long numScanned_ = 0;
  std::vector<long long> fetchFailed_;  // images whose fetch failed, tried once more at the end
  long long firstFailedImage_ = 0;      // the image the "Scan Failure!" pop-up names; 0: none
  bool stopSent_ = false;
  bool drainCutShort_ = false;  // the drain ended with the scanner still scanning
  bool leftPagesTold_ = false;
  scanner_api::ScanState state_ = scanner_api::ScanState::Scanning;
  std::string stateText_;     // the last state as the scanner sent it
  std::string unknownState_;  // a state Onetap does not know, as the scanner sent it
  long long errorNum_ = 0;
  std::string lastError_;
  std::string popUpText_;
  // Keeps savedPages_ in image number order, also for a page saved only on a later try.
  void PageFileSaved(long long n, const std::string& fileName);
  std::vector<std::string> savedPages_;  // in image number order
  std::vector<long long> savedNumbers_;  // the image number of each of them
};

}  // namespace onetap
