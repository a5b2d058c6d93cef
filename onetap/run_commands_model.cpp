/*
 * Keeps the run panel's state apart from its widgets and lets the UI thread and one worker thread
 * share it. Settings, job fields, the port and the file calls sit behind mutex_, while the job
 * marks are atomics. StartWorker runs a job on worker_, and JobEnded, its last act, clears
 * threadName_ and wakes WaitForJobEnd. Every report goes through Port(), which hands out a copy of
 * the current port so the call is made without the lock. The settings file is read at construction
 * and again after the scanner's capabilities load, so saved values override the scanner's
 * defaults.
 */
#include "onetap/run_commands_model.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "client_common/reply_stall_limit.h"
#include "durable_files/stale_part_files.h"
#include "onetap/log_block.h"
#include "onetap/scan_job.h"
#include "platform/launcher.h"
#include "scanner_api/outside_text.h"
#include "scanner_api/protocol.h"

namespace onetap {

RunCommandsModel::RunCommandsModel(std::string settingsPath, JobTiming timing)
    : settingsPath_(std::move(settingsPath)), timing_(timing), port_(std::make_shared<HeadlessUiPort>()) {
  std::error_code ec;
  // current_path with an error code returns an empty path on failure, so the destination may start
  // empty. This start value is set before LoadConfig, so a saved destination replaces it.
  settings_.outputDestination = std::filesystem::current_path(ec).string();
  LoadConfig();
}

RunCommandsModel::~RunCommandsModel() {
  // The stop is asked without hurry, and the join then waits however long the job takes to end.
  RequestStop();
  if (worker_.joinable()) worker_.join();
}

void RunCommandsModel::SetUiPort(std::shared_ptr<JobUiPort> port) {
  std::lock_guard lock(mutex_);
  // A null port is replaced by a headless one, so Port() never returns null and callers need no
  // check.
  port_ = port ? std::move(port) : std::make_shared<HeadlessUiPort>();
}

std::shared_ptr<JobUiPort> RunCommandsModel::Port() const {
  std::lock_guard lock(mutex_);
  // The port is returned as a copy, so it stays alive through a call even if SetUiPort replaces it
  // meanwhile.
  return port_;
}

void RunCommandsModel::ReportStatus(const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    // The lock is released before the port is called, so a slow UI call never holds mutex_.
    lastStatus_ = text;
  }
  Port()->ReportStatus(text);
}

std::string RunCommandsModel::LastStatus() const {
  std::lock_guard lock(mutex_);
  return lastStatus_;
}

void RunCommandsModel::ReportStatusResponse(const scanner_api::HttpReply& reply) {
  ReportStatus(StatusResponseText(reply));
}

void RunCommandsModel::PopUp(const std::string& title, const std::string& text) { Port()->PopUp(title, text); }

bool RunCommandsModel::AskRetryOrDiscard(const std::string& title, const std::string& text) {
  return Port()->AskRetryOrDiscard(title, text);
}

void RunCommandsModel::SetFileSystemCalls(durable_files::FileSystemCalls calls) {
  std::lock_guard lock(mutex_);
  fileCalls_ = std::move(calls);
}

durable_files::FileSystemCalls RunCommandsModel::FileCalls() const {
  std::lock_guard lock(mutex_);
  return fileCalls_;
}

void RunCommandsModel::LogButtonResponses(const std::string& label, const scanner_api::HttpReply& reply,
                                          const std::string& payload) {
  Port()->WriteLog(FormatLogBlock(label, reply, payload));
}

void RunCommandsModel::LogProgressString(const std::string& text) { Port()->WriteLog(FormatProgressLine(text)); }

OnetapSettings RunCommandsModel::Settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void RunCommandsModel::UpdateSettings(const std::function<void(OnetapSettings&)>& change) {
  std::lock_guard lock(mutex_);
  change(settings_);
}

JobFields RunCommandsModel::Fields() const {
  std::lock_guard lock(mutex_);
  return fields_;
}

void RunCommandsModel::UpdateFields(const std::function<void(JobFields&)>& change) {
  std::lock_guard lock(mutex_);
  change(fields_);
}

bool RunCommandsModel::OnScannerNameTxt(const std::string& text) {
  bool ipv4 = scanner_api::IsDottedIPv4(text);
  UpdateSettings([&](OnetapSettings& s) {
    s.scannerName = text;
    // An IPv4 address is used alone: dot and domain are cleared, and the returned true tells the
    // panel to empty its domain box too.
    if (ipv4) {
      s.dot.clear();
      s.domain.clear();
    }
  });
  controlsAreSetUp_ = false;  // a new scanner name loads its controls again at the next check
  return ipv4;
}

void RunCommandsModel::OnDomainTxt(const std::string& text) {
  UpdateSettings([&](OnetapSettings& s) {
    s.domain = text;
    s.dot = scanner_api::DotForDomain(text);
  });
}

std::string RunCommandsModel::HostUrl() const {
  std::lock_guard lock(mutex_);
  return "http://" + settings_.scannerName + settings_.dot + settings_.domain;
}

std::string RunCommandsModel::BaseUrl() const { return HostUrl() + "/api/session"; }

void RunCommandsModel::OnImageFilePrefsRb(const std::string& pref) {
  UpdateSettings([&](OnetapSettings& s) { s.imageFilePrefs = pref; });
}

void RunCommandsModel::SetSettings(const std::string& ocpName, const std::string& filename,
                                   const std::string& destination, std::optional<bool> saveJobAsPdf,
                                   std::optional<bool> makePdfSearchable) {
  UpdateSettings([&](OnetapSettings& s) {
    s.ocpName = ocpName;
    s.filename = filename;
    s.outputDestination = destination;
    if (saveJobAsPdf) s.saveJobAsPdf = *saveJobAsPdf;
    if (makePdfSearchable) s.makePdfSearchable = *makePdfSearchable;
  });
  // Every change from the settings tab is written to the file at once; a failed write is only
  // printed.
  SaveConfig();
}

bool RunCommandsModel::SaveConfig() {
  std::string error;
  // Settings() takes a copy, so the file is written without holding mutex_.
  if (WriteOnetapSettings(settingsPath_, Settings(), error)) return true;
  std::cout << "RunCommandsPanel: Unable to save the UI configuration: " << scanner_api::TextFromOutside(error) << std::endl;
  return false;
}

bool RunCommandsModel::LoadConfig() {
  // The read starts from the current values because ReadOnetapSettings leaves the fields after a
  // short or damaged file untouched. Those fields keep what they held instead of going back to
  // defaults.
  OnetapSettings loaded = Settings();
  SettingsReadResult result = ReadOnetapSettings(settingsPath_, loaded);
  UpdateSettings([&](OnetapSettings& s) { s = loaded; });
  if (result.error.empty()) return true;
  std::cout << "RunCommandsPanel: Unable to load the UI configuration: " << scanner_api::TextFromOutside(result.error) << std::endl;
  return false;
}

bool RunCommandsModel::PingForScanner() {
  scannerIsThere_ = platform::PingForScanner(Settings().scannerName);
  return scannerIsThere_;
}

bool RunCommandsModel::SetUpUiControls(const std::function<void()>& beforeSavedValues) {
  scanner_api::HttpRequest request;
  request.method = "GET";
  request.url = HostUrl() + "/api/scanner/capabilities?V2";
  request.timeouts = client_common::ReplyTimeouts();
  scanner_api::HttpReply reply = scanner_api::SendHttp(request);
  // With no reply at all the method returns false without logging; any reply that arrives is
  // logged whatever its status.
  if (!reply.received) return false;
  LogButtonResponses("Get Capabilities (GET)", reply);
  Json document;
  if (!scanner_api::IsExactSuccess(reply.status) || !scanner_api::TryParseJson(reply.body, document) ||
      !document.is_object())
    return false;
  // Only a successful reply whose body is a JSON object replaces the stored capabilities. On any
  // failure the previous document and the record stay as they were.
  capabilitiesDict_ = std::move(document);
  configDict_.CopyDefaults(capabilitiesDict_);
  if (beforeSavedValues) beforeSavedValues();
  // The saved values win over the scanner's defaults; the address is not the file's to change.
  OnetapSettings before = Settings();
  // LoadConfig overwrites every field, the address included, so the update below puts the address
  // back from the copy taken before.
  LoadConfig();
  UpdateSettings([&](OnetapSettings& s) {
    s.scannerName = before.scannerName;
    s.dot = before.dot;
    s.domain = before.domain;
  });
  return true;
}

bool RunCommandsModel::OnStartTheMess() {
  if (threadName_.load() != 0) {
    // exchange returns the earlier mark, so the first press only asks for a stop. Any later press
    // during the same job also sets hurry_.
    if (stopButtonClicked_.exchange(true)) hurry_ = true;  // a second press: stop waiting so long
    return false;
  }
  return StartWorker([this] { ScanJob(*this).OnStartSession(); });
}

bool RunCommandsModel::StartWorker(std::function<void()> job) {
  if (threadName_.load() != 0) return false;
  // The mark is cleared as the worker's last act, so the previous thread is ending or gone.
  if (worker_.joinable()) worker_.join();
  // The flags are reset before threadName_ is set and the thread starts, so a stop left from the
  // previous job never reaches the new one.
  stopButtonClicked_ = false;
  hurry_ = false;
  Port()->ClearPages();  // the Pages tab shows one job
  static std::atomic<int> jobNumber{0};
  // The counter starts at 0 and is incremented before use, so the first job gets 1 and the mark
  // stays non-zero while a job runs.
  threadName_ = ++jobNumber;
  worker_ = std::thread([this, job = std::move(job)] {
    job();
    // Runs after the job function returns, clearing the marks and waking any waiter.
    JobEnded();
  });
  return true;
}

std::vector<RunCommandsModel::InterruptedScan> RunCommandsModel::FindInterruptedScans(
    std::vector<std::string>& problems) {
  std::string folder = Settings().outputDestination;
  std::error_code ec;
  if (folder.empty()) folder = std::filesystem::current_path(ec).string();
  for (const std::string& removed : durable_files::RemoveStalePartFiles(folder))
    LogProgressString("Removed a part file an ended run left: " + removed);
  std::vector<InterruptedScan> scans;
  // Each note ends up in one place: an unreadable or foreign note becomes a problem line, and an
  // Onetap note becomes a scan with its folder.
  for (const std::string& path : session_notes::FindNotes(folder)) {
    std::string problem;
    std::optional<session_notes::SessionNote> note = session_notes::ReadNote(path, problem);
    if (!note)
      problems.push_back("Cannot read the session note " + path + ": " + problem);
    else if (note->program != "Onetap")
      problems.push_back("The session note " + path + " is " + note->program + "'s; it is left for it");
    else
      scans.push_back(InterruptedScan{path, folder, std::move(*note)});
  }
  // Every line in problems is logged, including any the caller had already put there.
  for (const std::string& problem : problems) LogProgressString(problem);
  return scans;
}

bool RunCommandsModel::StartRecovery(std::vector<InterruptedScan> scans) {
  return StartWorker([this, scans = std::move(scans)] {
    for (const InterruptedScan& scan : scans) {
      // The stop is checked before each session, not during one; sessions not yet started keep
      // their notes on disk.
      if (StopRequested()) break;  // the rest stay noted for the next start
      ScanJob(*this).RecoverSession(scan.notePath, scan.note);
    }
  });
}

std::chrono::milliseconds RunCommandsModel::StopTimeBound() const {
  using std::chrono::milliseconds;
  const scanner_api::HttpTimeouts limits = client_common::ReplyTimeouts();
  // A request may take its connect limit plus its stall limit. With 5000 ms to connect and 30 s of
  // stall, for example, that is 35000 ms.
  const milliseconds request = milliseconds(limits.connectMilliseconds) + milliseconds(limits.stallSeconds * 1000);
  // The request in flight, the stop and its second try, the last status and the end of the
  // session with its second try, each as long as its time-outs allow; then the drain and waits.
  constexpr int kRequests = 6;
  const milliseconds drain = std::min(timing_.stopDrainLimit, timing_.hurriedDrainLimit);
  // With that request time the six requests alone give 210000 ms. The drain counts once, at the
  // shorter of its two limits, and then come the fixed waits, three of them retry waits.
  return kRequests * request + drain + timing_.afterStop + timing_.endSessionRetry + 3 * timing_.retryWait;
}

void RunCommandsModel::JobEnded() {
  {
    // The marks change under jobEndMutex_, the mutex the waiter's predicate runs under, so a
    // waiter that has just checked threadName_ cannot miss this notification.
    std::lock_guard lock(jobEndMutex_);
    stopButtonClicked_ = false;
    hurry_ = false;
    threadName_ = 0;
  }
  jobEnded_.notify_all();
}

bool RunCommandsModel::WaitForJobEnd(std::chrono::milliseconds deadline) {
  std::unique_lock lock(jobEndMutex_);
  bool ended = jobEnded_.wait_for(lock, deadline, [this] { return threadName_.load() == 0; });
  // The lock is released before joining, so the join never holds jobEndMutex_. Only an ended job
  // is joined; a job past the deadline keeps its thread for AbandonJob.
  lock.unlock();
  if (ended && worker_.joinable()) worker_.join();
  return ended;
}

void RunCommandsModel::AbandonJob() {
  if (!worker_.joinable()) return;
  // shared_from_this needs this model to be owned by a shared_ptr. The pointer made on the heap
  // below is never deleted, so the count never reaches zero while the detached worker runs.
  worker_.detach();
  // The detached worker still uses this object: it must never be destroyed.
  new std::shared_ptr<RunCommandsModel>(shared_from_this());
}

std::string RunCommandsModel::ScannerLogUrl() const { return HostUrl() + "/api/scanner/log"; }

std::string RunCommandsModel::MetersUrl() const { return HostUrl() + "/api/session/meters"; }

std::optional<std::string> RunCommandsModel::GetScannerLogs() {
  scanner_api::HttpRequest request;
  request.method = "GET";
  request.url = ScannerLogUrl();
  // The status is shown before the request, which blocks the calling thread until the reply
  // arrives or its time-outs pass.
  ReportStatus("Requesting Log; this could take a while. Please wait..");
  request.timeouts = client_common::ReplyTimeouts();
  scanner_api::HttpReply reply = scanner_api::SendHttp(request);
  if (!reply.received) {
    ReportStatus(NO_RESPONSE_TEXT);
    return std::nullopt;
  }
  LogButtonResponses("Get Scanner Logs", reply);
  // Only an exact success returns the body; any other status is shown, and the caller gets
  // nothing.
  if (!scanner_api::IsExactSuccess(reply.status)) {
    ReportStatusResponse(reply);
    return std::nullopt;
  }
  ReportStatus("Log request Successful.");
  return std::move(reply.body);
}

void RunCommandsModel::GetScannerMeters() {
  scanner_api::HttpRequest request;
  request.method = "GET";
  request.url = MetersUrl();
  ReportStatus("Get Scanner Meters...");
  request.timeouts = client_common::ReplyTimeouts();
  scanner_api::HttpReply reply = scanner_api::SendHttp(request);
  if (!reply.received) {
    ReportStatus(NO_RESPONSE_TEXT);
    return;
  }
  LogButtonResponses("Get Scanner Meters", reply);
  // The status bar shows only the outcome; the meters themselves reach the user through the log
  // entry above.
  if (scanner_api::IsExactSuccess(reply.status))
    ReportStatus("Scanner Meters Retrieved");
  else
    ReportStatusResponse(reply);
}

}  // namespace onetap
