#pragma once
// Everything of the run panel that is not a widget: the address, the settings-file values,
// the job's fields and marks, the configuration record, the error texts, and the requests
// the panel and the log tab send. Shared by the UI thread and the job's worker thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "onetap/config_record.h"
#include "onetap/error_manager.h"
#include "onetap/job_timing.h"
#include "onetap/job_ui_port.h"
#include "durable_files/file_system_calls.h"
#include "onetap/onetap_settings.h"
#include "scanner_api/http_transport.h"
#include "session_notes/session_note.h"

namespace onetap {

inline constexpr const char* NO_RESPONSE_TEXT =
    "No response from scanner. Verify Scanner Name, IP address and Network Connection";

// Fields the job writes while it runs.
struct JobFields {
  std::string sessionId;
  std::string scanTimeStamp;              // ScanTimeStamp
  std::string firstImageInBatchFileName;  // FirstImageInBatchFileName
  std::string fileExt = "tif";
};

class RunCommandsModel : public std::enable_shared_from_this<RunCommandsModel> {
 public:
  // Sets the start values, then reads the settings file at `settingsPath` over them.
  explicit RunCommandsModel(std::string settingsPath = SETTINGS_FILE_NAME, JobTiming timing = {});
  ~RunCommandsModel();  // asks a running job to stop and waits for it
  RunCommandsModel(const RunCommandsModel&) = delete;
  RunCommandsModel& operator=(const RunCommandsModel&) = delete;

  // The window; nullptr: no window any more (everything shown is dropped, pop-ups return at once).
  void SetUiPort(std::shared_ptr<JobUiPort> port);
  std::shared_ptr<JobUiPort> Port() const;

  // Reporting, from any thread.
  void ReportStatus(const std::string& text);
  std::string LastStatus() const;  // what ReportStatus showed last
  void ReportStatusResponse(const scanner_api::HttpReply& reply);
  void PopUp(const std::string& title, const std::string& text);
  bool AskRetryOrDiscard(const std::string& title, const std::string& text);
  void LogButtonResponses(const std::string& label, const scanner_api::HttpReply& reply,
                          const std::string& payload = "None");
  void LogProgressString(const std::string& text);

  // The settings-file values (a copy), and a change made under the lock.
  OnetapSettings Settings() const;
  void UpdateSettings(const std::function<void(OnetapSettings&)>& change);
  JobFields Fields() const;
  void UpdateFields(const std::function<void(JobFields&)>& change);

  // Address. Returns true when the text is a dotted IPv4 address, so the domain box must
  // be emptied (which runs OnDomainTxt).
  bool OnScannerNameTxt(const std::string& text);
  void OnDomainTxt(const std::string& text);
  std::string HostUrl() const;  // "http://" + scanner name + dot + domain
  std::string BaseUrl() const;  // HostUrl() + "/api/session"
  void OnImageFilePrefsRb(const std::string& pref);

  // Settings file.
  // `saveJobAsPdf`, `makePdfSearchable` absent: the option stays as it is.
  void SetSettings(const std::string& ocpName, const std::string& filename, const std::string& destination,
                   std::optional<bool> saveJobAsPdf = std::nullopt,
                   std::optional<bool> makePdfSearchable = std::nullopt);
  bool SaveConfig();
  bool LoadConfig();
  const std::string& SettingsPath() const { return settingsPath_; }

  // Address check.
  bool PingForScanner();          // sets scannerIsThere
  bool ScannerIsThere() const { return scannerIsThere_.load(); }
  bool ControlsAreSetUp() const { return controlsAreSetUp_; }
  void SetControlsAreSetUp(bool done) { controlsAreSetUp_ = done; }
  // Loads the capabilities document, copies its "Defaults" into the record, runs
  // `beforeSavedValues` (the controls take their values from the record) and reads the
  // settings file again (keeping the address). False when the document could not be had.
  bool SetUpUiControls(const std::function<void()>& beforeSavedValues = {});
  const Json& Capabilities() const { return capabilitiesDict_; }
  ConfigRecord& Config() { return configDict_; }
  ErrorManager& Errors() { return errorManager_; }

  // The big button: starts a job, or asks the running one to stop. True when a job started.
  bool OnStartTheMess();
  bool JobRunning() const { return threadName_.load() != 0; }
  bool StopRequested() const { return stopButtonClicked_.load(); }
  // `hurry`: the window is closing; the job's wait for the scanner to stop is shortened.
  void RequestStop(bool hurry = false) {
    if (hurry) hurry_ = true;
    stopButtonClicked_ = true;
  }
  // The big button pressed again after a stop, or the window closed during the job.
  bool Hurried() const { return hurry_.load(); }
  // The notes of sessions an earlier run left open in the output folder that Onetap can fetch
  // (after removing the part files of ended processes there); `problems` gets a line for each
  // note that cannot be read or is not Onetap's.
  struct InterruptedScan {
    std::string notePath;
    std::string folder;
    session_notes::SessionNote note;
  };
  std::vector<InterruptedScan> FindInterruptedScans(std::vector<std::string>& problems);
  // Runs a job on the worker that fetches the pages of each note's session and ends it (as the
  // big button runs a job). False when a job runs already.
  bool StartRecovery(std::vector<InterruptedScan> scans);
  // How long the job's own stop may take once asked in a hurry: the drain, its waits and the
  // time-outs of the requests it may still send.
  std::chrono::milliseconds StopTimeBound() const;
  // Waits until no job runs; false when the deadline passed first.
  bool WaitForJobEnd(std::chrono::milliseconds deadline);
  // Lets a job that did not end in time run on unwaited (the process is about to exit).
  void AbandonJob();
  const JobTiming& Timing() const { return timing_; }
  // The calls through which the job writes its pages and its session note (tests inject faults).
  void SetFileSystemCalls(durable_files::FileSystemCalls calls);
  durable_files::FileSystemCalls FileCalls() const;

  // The log tab's requests, on the UI thread. GetScannerLogs returns the body on 200.
  std::string ScannerLogUrl() const;
  std::string MetersUrl() const;
  std::optional<std::string> GetScannerLogs();
  void GetScannerMeters();

 private:
  friend class ScanJob;
  void JobEnded();
  bool StartWorker(std::function<void()> job);

  const std::string settingsPath_;
  const JobTiming timing_;

  mutable std::mutex mutex_;  // settings_, fields_, port_, fileCalls_
  OnetapSettings settings_;
  JobFields fields_;
  std::shared_ptr<JobUiPort> port_;
  durable_files::FileSystemCalls fileCalls_;
  std::string lastStatus_;

  ConfigRecord configDict_;
  Json capabilitiesDict_;
  ErrorManager errorManager_;
  std::atomic<bool> scannerIsThere_{false};
  bool controlsAreSetUp_ = false;

  std::atomic<int> threadName_{0};  // non-zero from the click that starts a job until its end
  std::atomic<bool> stopButtonClicked_{false};
  std::atomic<bool> hurry_{false};
  std::thread worker_;
  std::mutex jobEndMutex_;
  std::condition_variable jobEnded_;
};

}  // namespace onetap
