#include "scan_engine/scan_engine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "durable_files/part_file.h"
#include "durable_files/whole_file.h"
#include "page_verdict/page_verdict.h"
#include "request_rules/end_session_rule.h"
#include "scan_engine/engine_thread_registry.h"
#include "request_rules/retry_rule.h"
#include "request_rules/stop_drain_rule.h"
#include "scan_engine/diagnostic_line.h"
#include "scan_engine/scan_status_fields.h"
#include "scanner_api/outside_numbers.h"
#include "scanner_api/protocol.h"

namespace scan_engine {
namespace {

const char* const kUserName = "Scan App";

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
  return text;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Whether the two files hold the same bytes (false when either cannot be read).
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(a, ec);
  if (ec || std::filesystem::file_size(b, ec) != size || ec) return false;
  std::ifstream left(a, std::ios::binary);
  std::ifstream right(b, std::ios::binary);
  if (!left || !right) return false;
  std::vector<char> x(1 << 16), y(1 << 16);
  while (left && right) {
    left.read(x.data(), static_cast<std::streamsize>(x.size()));
    right.read(y.data(), static_cast<std::streamsize>(y.size()));
    if (left.gcount() != right.gcount() || !std::equal(x.begin(), x.begin() + left.gcount(), y.begin())) return false;
  }
  return left.eof() && right.eof();
}

// Runs `body` on a detached thread that keeps the engine alive and is counted until it ends.
template <typename Body>
void StartEngineThread(std::shared_ptr<ScanningApp> engine, Body body) {
  auto& registry = EngineThreadRegistry::Instance();
  registry.Enter();
  try {
    std::thread([engine = std::move(engine), body]() mutable {
      body(*engine);
      engine.reset();
      EngineThreadRegistry::Instance().Leave();
    }).detach();
  } catch (...) {
    registry.Leave();
    throw;
  }
}

}  // namespace

std::shared_ptr<ScanningApp> ScanningApp::Create(const std::string& address, const std::string& destination,
                                                 const std::string& filenamePattern, EventFunction sendEventFunction,
                                                 EngineTiming timing) {
  return std::shared_ptr<ScanningApp>(
      new ScanningApp(address, destination, filenamePattern, std::move(sendEventFunction), timing));
}

ScanningApp::ScanningApp(const std::string& address, const std::string& destination,
                         const std::string& filenamePattern, EventFunction sendEventFunction, EngineTiming timing)
    : WebApi_(address, kUserName, sendEventFunction),
      SendEventFunction_(std::move(sendEventFunction)),
      timing_(timing),
      Address_(address),
      ImageDestination_(destination),
      ImageFilename_(filenamePattern),
      ScanConfiguration_(Json::object({{"Configuration", Json::object()}})),
      downloads_(timing.downloadThreads) {}

RestResponse ScanningApp::GetCapabilities() { return WebApi_.GetCapabilities(); }

RestResponse ScanningApp::GetMeters() { return WebApi_.GetMeters(); }

RestResponse ScanningApp::GetScannerInfo() { return WebApi_.GetScannerInfo(); }

void ScanningApp::SetConfigSetting(const std::string& key, const Json& value) {
  std::lock_guard<std::mutex> guard(configLock_);
  Json& configuration = ScanConfiguration_["Configuration"];
  if (!configuration.is_object()) configuration = Json::object();
  configuration[key] = value;  // an existing key keeps its place
}

Json ScanningApp::ScanConfiguration() const {
  std::lock_guard<std::mutex> guard(configLock_);
  return ScanConfiguration_;
}

void ScanningApp::StartScanning(bool saveMetadata) {
  SaveMetadata_ = saveMetadata;
  Recovering_ = false;
  StartWorker("Unable to start scan: ");
}

void ScanningApp::StartRecovery(const session_notes::SessionNote& note, const std::string& notePath) {
  // The note does not say whether metadata was asked for; a recovery fetches the pages alone.
  SaveMetadata_ = false;
  Recovering_ = true;
  recoveryNote_ = note;
  recoveryNotePath_ = notePath;
  StartWorker("Unable to fetch the pages: ");
}

void ScanningApp::StartWorker(const char* failureText) {
  Ending_ = false;
  stopRequests_ = 0;
  stopsHandled_ = 0;
  ScanAborted_ = false;
  try {
    StartEngineThread(shared_from_this(), [](ScanningApp& engine) { engine.ScanLoop(); });
  } catch (const std::exception& e) {
    // No worker: tell the user why and let the window leave its scanning state.
    SendEvent(scanner_api::EVENT_STATUS_UPDATE, {std::string(failureText) + e.what()});
    SendEvent(scanner_api::EVENT_SCAN_COMPLETED);
  }
}

void ScanningApp::AbortScan() {
  ++stopRequests_;
  ScanAborted_ = true;
}

void ScanningApp::Wait(std::chrono::milliseconds period) const { std::this_thread::sleep_for(period); }

void ScanningApp::DownloadFinished() {
  std::lock_guard<std::mutex> guard(downloadsLock_);
  --ThreadCount_;
  downloadsDone_.notify_all();
}

void ScanningApp::ScanLoop() {
  bool completed = false;
  try {
    if (Recovering_) {
      RunRecovery();
    } else {
      RunJob();
    }
    completed = true;
  } catch (...) {
  }
  if (completed) return;
  // Something unexpected (out of memory, a throwing event function): the job still ends
  // with its session closed and exactly one completion event.
  try {
    while (ThreadCount_ != 0) Wait(timing_.pollPeriod);
    SendEvent(scanner_api::EVENT_POPUP_ERROR, {"Unable to complete scan", "Unexpected failure during the scan"});
  } catch (...) {
  }
  try {
    EndScan();
  } catch (...) {
  }
}

void ScanningApp::ResetJob() {
  TotalImagesDownloaded_ = 0;
  ThreadCount_ = 0;
  ThreadError_ = 0;
  Ending_ = false;
  ScannerSilent_ = false;
  HighestCount_ = 0;
  CountUnread_ = false;
  LastStored_ = 0;
  DiskFaulted_ = false;
  ledger_.Reset();
  {
    std::lock_guard<std::mutex> guard(retryLock_);
    retryable_.clear();
  }
  std::lock_guard<std::mutex> guard(faultLock_);
  diskFault_.reset();
  outcome_ = JobOutcome{};
  outcome_.recovery = Recovering_;
}

void ScanningApp::RunRecovery() {
  ResetJob();
  const session_notes::SessionNote note = recoveryNote_;
  const std::string notePath = recoveryNotePath_;
  {
    std::lock_guard<std::mutex> guard(stampLock_);
    TimeStamp_ = note.timeStamp;
  }
  notedSaved_.clear();
  for (const session_notes::NotedPage& page : note.savedPages) {
    if (!notedSaved_.insert(page.number).second) continue;
    const std::string path =
        ImageDestination_.empty() ? page.file : (std::filesystem::path(ImageDestination_) / page.file).string();
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    ledger_.PageSaved(SavedPage{page.number, path, ec ? 0 : size, ""});
  }
  WebApi_.AdoptSession(note.sessionId);
  {
    std::lock_guard<std::mutex> guard(faultLock_);
    outcome_.sessionId = note.sessionId;
    outcome_.notePath = notePath;
  }
  Ending_ = true;  // a stop from here on cuts the recovery short

  const StatusResult status = PollStatus(0, 0);
  if (!status.readable) {
    const long code = status.response.status;
    Ending_ = false;
    WebApi_.AdoptSession("");
    if (code >= 400 && code <= 499) {
      // The scanner has ended the session (a restart, its own time-out): nothing is left to fetch.
      std::string error;
      session_notes::RemoveNote(notePath, error);
      LogLine(UnknownSessionText(note, notePath));
      if (!error.empty()) LogLine("Cannot remove the session note: " + error);
      std::lock_guard<std::mutex> guard(faultLock_);
      outcome_.unknownSession = true;
      outcome_.notePath.clear();
    } else {
      // No usable answer: the note stays for another try.
      ReportPreScanError(status.response);
      if (code != 0) {
        SendEvent(scanner_api::EVENT_POPUP_ERROR,
                  {"Unable to complete scan", "Scanner returned an unknown GetStatus response"});
      }
      std::lock_guard<std::mutex> guard(faultLock_);
      outcome_.sessionLeftOpen = true;
    }
    SendEvent(scanner_api::EVENT_SCAN_COMPLETED);
    return;
  }

  // The note is taken up as this run's own: rewritten as pages are saved, removed at the end.
  const std::string noteFolder = std::filesystem::path(notePath).parent_path().string();
  if (!sessionNote_.Open(noteFolder, note, fileCalls_)) {
    LogLine("Cannot write the session note: " + sessionNote_.Error());
  }
  long long lastHandedOut = 0;
  FinishJob(status.scanState == scanner_api::ScanState::Scanning, lastHandedOut, status.imagesAvailable, 0, "");
  // A note under another name than the one this run keeps goes once the session has ended.
  const JobOutcome outcome = Outcome();
  if (!outcome.sessionLeftOpen && WebApi_.SessionID().empty() && std::filesystem::exists(notePath)) {
    std::string error;
    if (!session_notes::RemoveNote(notePath, error)) LogLine("Cannot remove the session note: " + error);
  }
}

void ScanningApp::RunJob() {
  long long lastScannerError = 0;
  long long imagesAvailable = 0;
  long long lastHandedOut = 0;
  std::string applicationError;
  ResetJob();
  {
    std::lock_guard<std::mutex> guard(stampLock_);
    TimeStamp_ = GetTimeStamp();
  }

  // Start: each of the three requests must succeed, or the job ends here.
  RestResponse response = WebApi_.BeginSession();
  Sent("BeginSession", 0, 1, response.status);
  if (response.success) OpenSessionNote();
  if (response.success) {
    response = WebApi_.SetConfiguration(ScanConfiguration());
    Sent("SetConfiguration", 0, 1, response.status);
  }
  if (response.success && ScanAborted_) {
    // Stopped before the scanner started: no sheet is fed; the job ends as any other does.
    GetStatus(TotalImagesDownloaded_, lastScannerError);
    EndScan();
    return;
  }
  bool started = false;
  if (response.success) {
    response = WebApi_.StartScan();
    started = response.success || StartedAfterAll(response, lastScannerError);
    // Usable: the job went on, answered or not.
    Sent("StartScan", 0, 1, response.status, started);
  }
  if (!started) {
    ReportPreScanError(response);
    EndScan();
    return;
  }

  // Polling.
  bool stopScanner = false;
  while (true) {
    Wait(timing_.pollPeriod);
    // A page that cannot be written stops the scanner at once, as a stop request does.
    if (ScanAborted_ || DiskFaulted_) {
      stopScanner = true;
      break;
    }
    const StatusResult status = PollStatus(TotalImagesDownloaded_, lastScannerError);
    if (!status.readable) {
      // The scanner may still be scanning: it is stopped and emptied before the session ends,
      // or the pages it scans meanwhile would go with the session. A 2xx the job cannot read
      // is an unknown state, as a reply that is no status at all.
      applicationError = status.response.success ? "Scanner returned an unknown scanner state"
                                                 : "Scanner returned an unknown GetStatus response";
      stopScanner = true;
      break;
    }
    imagesAvailable = status.imagesAvailable;
    if (status.scanState == scanner_api::ScanState::Error) {
      lastScannerError = status.errorNum;
      break;
    }
    if (status.scanState == scanner_api::ScanState::DoneScanning) break;
    if (status.scanState == scanner_api::ScanState::Scanning) {
      lastHandedOut = DownloadImages(lastHandedOut, imagesAvailable);
      continue;
    }
    // A state this program does not know: the scanner may be feeding all the same.
    applicationError = "Scanner returned an unknown scanner state";
    stopScanner = true;
    break;
  }

  // Draining: every page reported, then the wait for every download thread. A stop or a close
  // from here on cuts the draining short.
  stopsHandled_ = stopRequests_.load();
  FinishJob(stopScanner, lastHandedOut, imagesAvailable, lastScannerError, applicationError);
}

void ScanningApp::FinishJob(bool stopScanner, long long& lastHandedOut, long long imagesAvailable,
                            long long lastScannerError, std::string applicationError) {
  Ending_ = true;
  bool scannerDidNotStop = false;
  bool scannerStopped = false;
  if (stopScanner) {
    scannerDidNotStop = StopScannerAndDrain(lastHandedOut, lastScannerError);
    scannerStopped = true;
  }
  FetchUntilDone(lastHandedOut, std::max<long long>(HighestCount_, imagesAvailable), lastScannerError);
  const std::optional<DiskFaultChoice> choice =
      SettleDiskFaults(scannerStopped, scannerDidNotStop, lastHandedOut, lastScannerError);
  ledger_.NothingBeyond(std::max<long long>(lastHandedOut, HighestCount_));
  const bool discarded = choice == DiskFaultChoice::Discard;
  // A recovery cut short keeps its session: ending it would discard the very pages it is for.
  const bool leaveOpen = choice == DiskFaultChoice::LeaveOpen ||
                         (Recovering_ && DrainCut() && !PagesNotSaved().empty());
  if (!discarded && !leaveOpen) RetryGivenUpPages(lastScannerError);
  if (!ScannerSilent_) GetStatus(TotalImagesDownloaded_, lastScannerError);

  const std::vector<long long> left = PagesNotSaved();
  if (leaveOpen) {
    const std::string id = WebApi_.SessionID();
    // A note that went with its folder is written again (the folder's last level made anew):
    // without it nothing would find the session.
    if (sessionNote_.IsOpen() && !std::filesystem::exists(sessionNote_.Path())) {
      const std::string folder = std::filesystem::path(sessionNote_.Path()).parent_path().string();
      if (!sessionNote_.Open(folder, sessionNote_.Note(), fileCalls_)) {
        LogLine("Cannot write the session note: " + sessionNote_.Error());
      }
    }
    const std::string notePath = sessionNote_.Path();
    std::string line = std::to_string(left.size()) + (left.size() == 1 ? " scanned page is" : " scanned pages are") +
                       " left on the scanner in session " + id;
    line += notePath.empty() ? "; no note of it could be kept." : "; its note " + notePath + " stays for a later fetch.";
    LogLine(line);
    sessionNote_.Leave();
    // Forgotten by the client too, so that no later EndScan (a window's close) ends it.
    WebApi_.AdoptSession("");
    Ending_ = false;
    {
      std::lock_guard<std::mutex> guard(faultLock_);
      outcome_.sessionLeftOpen = true;
      outcome_.sessionId = id;
      outcome_.notePath = notePath;
      outcome_.pagesSaved = TotalImagesDownloaded_;
      outcome_.pagesLeft = left;
    }
    SendEvent(scanner_api::EVENT_SCAN_COMPLETED, {std::to_string(left.size())});
    return;
  }

  // Report: at most one pop-up; scanned pages that are not on disk are always told, before the
  // session ends (which makes the scanner discard them).
  long long notSaved = std::max<long long>(0, HighestCount_ - static_cast<long long>(ledger_.SavedPages().size()));
  // A job that could not read the scanner's count goes by the pages the scanner says it holds;
  // a recovery always does: a page its note missed may be gone from the scanner already.
  if (CountUnread_) notSaved = std::max<long long>(notSaved, LastStored_);
  if (Recovering_) notSaved = std::min<long long>(notSaved, LastStored_);
  const std::string lost = notSaved > 0 ? NotSavedText(notSaved) : std::string();
  // Pages the user chose to discard are told in the log only: the user has just been asked.
  const std::string told = discarded ? std::string() : lost;
  const auto withLost = [&told](const std::string& message) { return told.empty() ? message : message + "\n\n" + told; };
  if (!lost.empty()) SendEvent(scanner_api::EVENT_UPDATE_LOG, {lost + "\n"});
  if (lastScannerError != 0) {
    SendEvent(scanner_api::EVENT_POPUP_ERROR,
              {"Scanner encountered an error", withLost(GetScannerErrorFromCode(lastScannerError))});
  } else if (!applicationError.empty()) {
    SendEvent(scanner_api::EVENT_POPUP_ERROR, {"Unable to complete scan", withLost(applicationError)});
  } else if (scannerDidNotStop && !discarded) {
    // Still feeding: what it scans after its last status goes with the session, uncounted.
    SendEvent(scanner_api::EVENT_POPUP_ERROR,
              {"Unable to complete scan",
               "The scanner did not stop scanning. " +
                   (lost.empty() ? std::string("Pages it scans from now on are discarded when the session ends.")
                                 : lost)});
  } else if (discarded) {
    // Told already.
  } else if (const long long code = ThreadError_; code != 0) {
    SendEvent(scanner_api::EVENT_POPUP_ERROR, {"Unable to complete scan", withLost(GetThreadErrorFromCode(code))});
  } else if (!lost.empty()) {
    SendEvent(scanner_api::EVENT_POPUP_ERROR, {"Unable to complete scan", lost});
  }

  // The session first, so the scanner is free while the pages-saved hook (the PDF) runs.
  const std::string id = WebApi_.SessionID();
  EndSessionIfOpen();
  Ending_ = false;
  {
    std::lock_guard<std::mutex> guard(faultLock_);
    outcome_.sessionId = id;
    outcome_.notePath = sessionNote_.IsOpen() ? sessionNote_.Path() : std::string();
    outcome_.pagesSaved = TotalImagesDownloaded_;
    outcome_.pagesLeft = notSaved > 0 ? left : std::vector<long long>{};
  }
  if (!Recovering_) RunPagesSavedHook();
  if (notSaved > 0 || scannerDidNotStop) {
    SendEvent(scanner_api::EVENT_SCAN_COMPLETED, {std::to_string(notSaved)});
  } else {
    SendEvent(scanner_api::EVENT_SCAN_COMPLETED);
  }
}

std::optional<DiskFaultChoice> ScanningApp::SettleDiskFaults(bool& scannerStopped, bool& scannerDidNotStop,
                                                             long long& lastHandedOut, long long lastScannerError) {
  std::optional<DiskFaultChoice> result;
  std::function<DiskFaultChoice(const DiskFault&)> handler;
  {
    std::lock_guard<std::mutex> guard(hooksLock_);
    handler = diskFaultHandler_;
  }
  while (DiskFaulted_) {
    // The scanner stops first (without fetching: DownloadImages hands out nothing now), then the
    // downloads in flight end, so the count the user is told is final.
    if (!scannerStopped) {
      scannerDidNotStop = StopScannerAndDrain(lastHandedOut, lastScannerError);
      scannerStopped = true;
    }
    long long none = 0;
    FetchUntilDone(none, 0, lastScannerError);
    DiskFault fault;
    {
      std::lock_guard<std::mutex> guard(faultLock_);
      if (diskFault_) fault = *diskFault_;
    }
    const std::vector<long long> left = PagesNotSaved();
    fault.pagesOnScanner = static_cast<long long>(left.size());
    DiskFaultChoice choice = DiskFaultChoice::Discard;
    if (handler) {
      try {
        choice = handler(fault);
      } catch (...) {
        choice = DiskFaultChoice::Discard;
      }
    }
    {
      std::lock_guard<std::mutex> guard(faultLock_);
      outcome_.diskFault = fault;
      outcome_.choice = choice;
    }
    result = choice;
    if (choice != DiskFaultChoice::Retry) break;  // DiskFaulted_ stays: nothing more is fetched
    {
      std::lock_guard<std::mutex> guard(faultLock_);
      diskFault_.reset();
    }
    if (ThreadError_ == 2) ThreadError_ = 0;  // the pages get another chance; a new fault sets it again
    DiskFaulted_ = false;
    for (const long long imageNumber : left) {
      if (DrainCut() || DiskFaulted_) break;
      {
        std::unique_lock<std::mutex> guard(downloadsLock_);
        downloadsDone_.wait(guard, [&] { return ThreadCount_ < timing_.downloadWindow; });
      }
      HandOutPage(imageNumber);
    }
    lastHandedOut = std::max<long long>(lastHandedOut, HighestCount_);
    FetchUntilDone(none, 0, lastScannerError);
  }
  return result;
}

std::vector<long long> ScanningApp::PagesNotSaved() const {
  std::set<long long> saved;
  for (const SavedPage& page : ledger_.SavedPages()) saved.insert(page.imageNumber);
  std::vector<long long> left;
  for (long long n = 1; n <= HighestCount_; ++n) {
    if (!saved.count(n)) left.push_back(n);
  }
  return left;
}

void ScanningApp::RecordDiskFault(const std::string& path, int code) {
  if (code == 0) code = EIO;
  std::string folder = path.empty() ? ImageDestination_ : std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  bool handled = false;
  {
    std::lock_guard<std::mutex> guard(hooksLock_);
    handled = static_cast<bool>(diskFaultHandler_);
  }
  std::lock_guard<std::mutex> guard(faultLock_);
  if (!diskFault_) diskFault_ = DiskFault{folder, std::strerror(code), code, 0};
  // Without anyone to ask the job goes on as it always did: every page is tried.
  if (handled) DiskFaulted_ = true;
}

void ScanningApp::OpenSessionNote() {
  std::string program;
  {
    std::lock_guard<std::mutex> guard(hooksLock_);
    program = noteProgram_;
  }
  if (program.empty()) return;
  session_notes::SessionNote note;
  note.program = program;
  note.address = Address_;
  note.sessionId = WebApi_.SessionID();
  note.userName = WebApi_.UserName();
  note.timeStamp = JobTimeStamp();
  note.namePattern = ImageFilename_;
  if (!sessionNote_.Open(ImageDestination_, note, fileCalls_)) {
    LogLine("Cannot write the session note: " + sessionNote_.Error());
  }
}

void ScanningApp::LogLine(const std::string& line) const { SendEvent(scanner_api::EVENT_UPDATE_LOG, {line + "\n"}); }

void ScanningApp::SetDiskFaultHandler(std::function<DiskFaultChoice(const DiskFault&)> handler) {
  std::lock_guard<std::mutex> guard(hooksLock_);
  diskFaultHandler_ = std::move(handler);
}

void ScanningApp::SetSessionNoteProgram(const std::string& program) {
  std::lock_guard<std::mutex> guard(hooksLock_);
  noteProgram_ = program;
}

JobOutcome ScanningApp::Outcome() const {
  std::lock_guard<std::mutex> guard(faultLock_);
  return outcome_;
}

std::string NotSavedText(long long pages) {
  if (pages == 1) return "1 scanned page was not saved; it is still on the scanner, which discards it when the session ends.";
  return std::to_string(pages) +
         " scanned pages were not saved; they are still on the scanner, which discards them when the session ends.";
}

bool ScanningApp::StartedAfterAll(const RestResponse& start, long long lastScannerError) {
  // No reply or a server fault: the scanner may have started all the same. Its status says;
  // a scanner that is scanning or holds pages is treated as if the start had been answered.
  if (start.status != 0 && !request_rules::IsServerFault(start.status)) return false;
  const StatusResult status = PollStatus(TotalImagesDownloaded_, lastScannerError);
  if (!status.readable) return false;
  return status.scanState == scanner_api::ScanState::Scanning || status.imagesAvailable > 0 ||
         status.imagesStored > 0;
}

bool ScanningApp::DrainCut() const { return Ending_ && stopRequests_ > stopsHandled_; }

void ScanningApp::WaitUnlessCut(std::chrono::milliseconds period) const {
  const auto end = std::chrono::steady_clock::now() + period;
  while (!DrainCut()) {
    const auto left = end - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
  }
}

void ScanningApp::SendStopScan() {
  const auto tried = request_rules::SendRepeatingOnce(
      [this] { return WebApi_.StopScan(); },
      [](const RestResponse& reply) { return request_rules::TryFacts{reply.status, true}; }, timing_.retryWait);
  Sent("StopScan", 0, tried.repeated ? 2 : 1, tried.reply.status);
}

bool ScanningApp::StopScannerAndDrain(long long& lastHandedOut, long long lastScannerError) {
  const auto stopAsked = std::chrono::steady_clock::now();
  SendStopScan();
  WaitUnlessCut(timing_.stopWait);
  // A scanner may finish the sheet in its feeder after the stop: it is polled until it has
  // stopped, and every page it reports is fetched before the session ends. While it still says
  // "Scanning" it is asked to stop again: the first request may not have reached it.
  while (true) {
    const StatusResult status = PollStatus(TotalImagesDownloaded_, lastScannerError);
    // Failed on both tries: what was reported is fetched; with no reply at all the scanner is
    // silent and the pages not fetched yet stay on it.
    if (!status.readable) return false;
    lastHandedOut = DownloadImages(lastHandedOut, HighestCount_);
    if (status.scanState != scanner_api::ScanState::Scanning) return false;
    if (DrainCut()) return false;
    if (!request_rules::AnotherDrainPoll(stopAsked, timing_.pollPeriod, timing_.stopDrainLimit)) return true;
    SendStopScan();
    WaitUnlessCut(timing_.pollPeriod);
  }
}

void ScanningApp::HandOutPage(long long imageNumber) {
  const DownloadPool::ThreadStarter startThread = [this](std::function<void()> body) {
    StartEngineThread(shared_from_this(), [body = std::move(body)](ScanningApp&) { body(); });
  };
  bool counted = false;
  try {
    ++ThreadCount_;
    counted = true;
    // With no thread to be had the pool runs the task here, on the worker.
    downloads_.Submit([this, imageNumber] { ThreadDownloadImages(imageNumber); }, startThread);
  } catch (...) {
    // Not even queued: fetch it here, which also brings the count down again.
    if (counted) ThreadDownloadImages(imageNumber);
  }
}

long long ScanningApp::DownloadImages(long long lastHandedOut, long long imagesAvailable) {
  // A bounded window: the rest are handed out as these finish.
  while (lastHandedOut < imagesAvailable && ThreadCount_ < timing_.downloadWindow && !DrainCut() && !DiskFaulted_) {
    ++lastHandedOut;
    HandOutPage(lastHandedOut);
  }
  return lastHandedOut;
}

void ScanningApp::FetchUntilDone(long long& lastHandedOut, long long target, long long lastScannerError) {
  using Clock = std::chrono::steady_clock;
  lastHandedOut = DownloadImages(lastHandedOut, target);
  Clock::time_point nextStatus = Clock::now();
  while (ThreadCount_ != 0) {
    if (Clock::now() >= nextStatus) {
      // A silent scanner is not asked again and again: each try would wait out the time-out.
      if (!ScannerSilent_) GetStatus(TotalImagesDownloaded_, lastScannerError);
      nextStatus = Clock::now() + timing_.pollPeriod;
    }
    {
      // Wakes when the last download is done, or when the window has room for more.
      std::unique_lock<std::mutex> guard(downloadsLock_);
      downloadsDone_.wait_until(guard, nextStatus, [&] {
        return ThreadCount_ == 0 ||
               (lastHandedOut < target && ThreadCount_ < timing_.downloadWindow && !DrainCut() && !DiskFaulted_);
      });
    }
    lastHandedOut = DownloadImages(lastHandedOut, target);
  }
}

void ScanningApp::RetryGivenUpPages(long long lastScannerError) {
  // One more pass over the pages given up, before the session ends and the scanner discards
  // them: not when the scanner has gone silent or the user cut the ending short.
  std::vector<long long> givenUp;
  {
    // Only pages the scanner did not hand over: a page that arrived and could not be written
    // would fail again the same way.
    std::lock_guard<std::mutex> guard(retryLock_);
    for (const long long number : ledger_.GivenUp()) {
      if (retryable_.count(number)) givenUp.push_back(number);
    }
    retryable_.clear();
  }
  if (givenUp.empty() || DrainCut()) return;
  // A scanner taken as silent is asked once whether it answers again: one time-out at most.
  if (ScannerSilent_) GetStatus(TotalImagesDownloaded_, lastScannerError);
  if (ScannerSilent_) return;
  for (const long long imageNumber : givenUp) {
    if (DrainCut() || ScannerSilent_) break;
    {
      std::unique_lock<std::mutex> guard(downloadsLock_);
      downloadsDone_.wait(guard, [&] { return ThreadCount_ < timing_.downloadWindow; });
    }
    HandOutPage(imageNumber);
  }
  long long none = 0;
  FetchUntilDone(none, 0, lastScannerError);
  // Every page got on the second pass: the first pass's image failures are over.
  if (ledger_.GivenUp().empty() && ThreadError_ == 1) ThreadError_ = 0;
}

void ScanningApp::ThreadDownloadImages(long long imageNumber) {
  bool saved = false;
  try {
    if (DiskFaulted_) {
      // A page could not be written: the rest stay on the scanner until the user decides.
    } else if (Recovering_ && notedSaved_.count(imageNumber)) {
      // Saved before the interruption: only its delete may be missing (a "gone" says it was not).
      saved = true;
      if (!DeleteFromScanner(imageNumber, /*goneIsDone=*/true)) ThreadError_ = 4;
    } else if (ScannerSilent_ || DrainCut()) {
      // Ending, and the scanner answered neither try of a request (a time-out per page would
      // only hold up the ending), or the user cut the ending short. The page stays on the scanner.
      ThreadError_ = 1;
      MayRetry(imageNumber);
    } else {
      DownloadPage(imageNumber, saved);
    }
  } catch (...) {
    ThreadError_ = 1;
  }
  try {
    if (!saved) ledger_.PageGivenUp(imageNumber);
  } catch (...) {
  }
  DownloadFinished();  // last act: the worker's drain waits for this
}

void ScanningApp::NoteStored(const Json& reply, bool readable) {
  if (!readable) CountUnread_ = true;
  if (!reply.is_object() || !reply.contains("Status") || !reply["Status"].is_object()) return;
  const Json& status = reply["Status"];
  if (!status.contains("NumImagesStored")) return;
  if (const auto stored = scanner_api::WholeNumberIn(status["NumImagesStored"], 0, 1'000'000)) LastStored_ = *stored;
}

void ScanningApp::MayRetry(long long imageNumber) {
  std::lock_guard<std::mutex> guard(retryLock_);
  retryable_.insert(imageNumber);
}

void ScanningApp::Sent(const char* request, long long imageNumber, int tries, long status, bool usable) {
  if (std::string(request) == "GetImage" && !usable) MayRetry(imageNumber);
  if (status != 0) {
    ScannerSilent_ = false;  // it answers again
  } else if (Ending_ && tries > 1) {
    ScannerSilent_ = true;
  }
  std::function<void(const SentRequest&)> observer;
  {
    std::lock_guard<std::mutex> guard(hooksLock_);
    observer = requestObserver_;
  }
  if (!observer) return;
  try {
    observer(SentRequest{request, imageNumber, tries, status, usable});
  } catch (...) {
    // The observer's failure is its own.
  }
}

RestResponse ScanningApp::FetchPageOnce(long long imageNumber, std::string& finalPath, std::string& partPath,
                                        bool& claimFailed, int& claimCode) {
  // The body streams into an exclusively created part file and only a complete, synced page is
  // moved to its name: an exit or a failure half-way never leaves a truncated file under a
  // page's name, and no other writer shares the part file.
  scanner_api::BodyFileTarget target;
  target.choose = [&](long status, const scanner_api::HttpHeaders& headers) -> std::string {
    if (!scanner_api::IsCapformSuccess(status)) return {};
    const auto type = headers.Find("Content-Type");
    if (scanner_api::DeclaresTextOrJson(type)) return {};  // a stand-in answer, kept in memory
    finalPath = GetFileName(imageNumber, scanner_api::ImageExtensionFromContentType(type));
    partPath = durable_files::ClaimPartFile(finalPath, fileCalls_);
    claimFailed = partPath.empty();
    if (claimFailed) claimCode = errno;
    return partPath;
  };
  target.calls = fileCalls_;
  return WebApi_.GetImage(static_cast<long>(imageNumber), target);
}

void ScanningApp::DownloadPage(long long imageNumber, bool& saved) {
  std::string finalPath;
  std::string partPath;
  bool claimFailed = false;
  int claimCode = 0;
  bool isPage = false;
  std::uintmax_t bytes = 0;
  const auto tried = request_rules::SendRepeatingOnce(
      [&] {
        durable_files::DiscardPartFile(partPath);  // what an earlier try left, if anything
        finalPath.clear();
        partPath.clear();
        claimFailed = false;
        RestResponse image = FetchPageOnce(imageNumber, finalPath, partPath, claimFailed, claimCode);
        // Only a whole image whose framing was met is the page; a 204, an empty or cut body, a
        // stand-in page or document is a failed try and never gets the page's name.
        isPage = false;
        if (image.success && image.fileError.empty() && !claimFailed && !image.bodyFile.empty()) {
          const page_verdict::Verdict verdict = page_verdict::JudgeFile(image.bodyFile, image.framing);
          isPage = verdict.isPage;
          bytes = verdict.bytes;
        }
        return image;
      },
      [&](const RestResponse& image) {
        const bool diskFault = !image.fileError.empty() || claimFailed;  // a second try would not help
        return request_rules::TryFacts{image.status, isPage || diskFault};
      },
      timing_.retryWait);
  const RestResponse& image = tried.reply;
  Sent("GetImage", imageNumber, tried.repeated ? 2 : 1, image.status, isPage || !image.fileError.empty() || claimFailed);

  if (!image.success || (!isPage && image.fileError.empty() && !claimFailed)) {
    durable_files::DiscardPartFile(partPath);
    // A recovery asks for every page its note does not list; one the scanner no longer holds
    // (saved and deleted after the note's last update) is not a failure.
    if (Recovering_ && (image.status == 404 || image.status == 410)) return;
    ThreadError_ = 1;  // the image stays on the scanner
    return;
  }
  int faultCode = claimFailed ? claimCode : image.fileErrorCode;
  if (isPage && Recovering_ && SameFile(image.bodyFile, finalPath)) {
    // Saved under its name by the interrupted run, which ended before its note said so: the
    // file is the page; a second copy would only be a duplicate.
    durable_files::DiscardPartFile(partPath);
    ++TotalImagesDownloaded_;
    saved = true;
    PageSaved(SavedPage{imageNumber, finalPath, bytes, ""});
  } else if (isPage) {
    const durable_files::Placement placed =
        durable_files::CommitFile(image.bodyFile, finalPath, WhenNameTaken(), fileCalls_);
    if (placed.durable) {
      finalPath = placed.path;
      ++TotalImagesDownloaded_;
      saved = true;
      PageSaved(SavedPage{imageNumber, finalPath, bytes, ""});
    } else {
      faultCode = placed.errorCode;
    }
  } else {
    durable_files::DiscardPartFile(partPath);
  }
  if (!saved) {
    Diagnostic("Error: Unable to write to disk");
    ThreadError_ = 2;
    RecordDiskFault(finalPath, faultCode);
    // The page waits on the scanner for the user's answer; its metadata comes with it on Retry.
    if (DiskFaulted_) return;
  }
  // A metadata failure never hides that the page itself could not be written.
  if (SaveMetadata_ && !SaveMetadataToDisk(imageNumber, saved ? finalPath : "") && saved) ThreadError_ = 3;
  // An image whose file was not written stays on the scanner, so nothing is lost.
  if (saved && !DeleteFromScanner(imageNumber)) ThreadError_ = 4;
}

bool ScanningApp::DeleteFromScanner(long long imageNumber, bool goneIsDone) {
  const auto tried = request_rules::SendRepeatingOnce(
      [&] { return WebApi_.DeleteImage(static_cast<long>(imageNumber)); },
      [](const RestResponse& reply) { return request_rules::TryFacts{reply.status, true}; }, timing_.retryWait);
  Sent("DeleteImage", imageNumber, tried.repeated ? 2 : 1, tried.reply.status);
  return tried.reply.success ||
         ((tried.repeated || goneIsDone) && request_rules::DeleteDoneByEarlierTry(tried.reply.status));
}

void ScanningApp::PageSaved(const SavedPage& page) {
  ledger_.PageSaved(page);
  // Before its delete: a crash from here on finds the page listed as on disk. A note that cannot
  // be rewritten (a full disk) keeps its older version; a recovery then asks for this page again,
  // which the scanner answers with "gone".
  sessionNote_.PageSaved(page.imageNumber, page.path);
  std::function<void(const SavedPage&)> observer;
  {
    std::lock_guard<std::mutex> guard(hooksLock_);
    observer = pageSavedObserver_;
  }
  if (!observer) return;
  try {
    observer(page);
  } catch (...) {
    // An observer's failure is its own; the page is saved and the job goes on.
  }
}

void ScanningApp::RunPagesSavedHook() {
  std::function<void(ScanningApp&, const std::vector<SavedPage>&)> hook;
  {
    std::lock_guard<std::mutex> guard(hooksLock_);
    hook = pagesSavedHook_;
  }
  if (!hook) return;
  try {
    hook(*this, ledger_.SavedPages());
  } catch (...) {
    // As for the observer: the job still ends properly.
  }
}

std::string ScanningApp::JobTimeStamp() const {
  std::lock_guard<std::mutex> guard(stampLock_);
  return TimeStamp_;
}

std::vector<SavedPage> ScanningApp::SavedPages() const { return ledger_.SavedPages(); }

JobProgress ScanningApp::Progress() const { return ledger_.Progress(); }

void ScanningApp::SetPageSavedObserver(std::function<void(const SavedPage&)> observer) {
  std::lock_guard<std::mutex> guard(hooksLock_);
  pageSavedObserver_ = std::move(observer);
}

void ScanningApp::SetRequestObserver(std::function<void(const SentRequest&)> observer) {
  std::lock_guard<std::mutex> guard(hooksLock_);
  requestObserver_ = std::move(observer);
}

void ScanningApp::SetPagesSavedHook(std::function<void(ScanningApp&, const std::vector<SavedPage>&)> hook) {
  std::lock_guard<std::mutex> guard(hooksLock_);
  pagesSavedHook_ = std::move(hook);
}

bool ScanningApp::SaveMetadataToDisk(long long imageNumber, const std::string& pagePath) {
  // Beside its page, under the page's real name with "json" in place of the extension.
  const std::string finalPath = pagePath.empty()
                                    ? GetFileName(imageNumber, "json")
                                    : std::filesystem::path(pagePath).replace_extension("json").string();
  std::string partPath;
  bool claimFailed = false;
  scanner_api::BodyFileTarget target;
  target.choose = [&](long status, const scanner_api::HttpHeaders&) -> std::string {
    if (!scanner_api::IsCapformSuccess(status)) return {};
    partPath = durable_files::ClaimPartFile(finalPath, fileCalls_);
    claimFailed = partPath.empty();
    return partPath;
  };
  target.calls = fileCalls_;
  const auto tried = request_rules::SendRepeatingOnce(
      [&] {
        durable_files::DiscardPartFile(partPath);
        partPath.clear();
        claimFailed = false;
        return WebApi_.GetImageMetadata(static_cast<long>(imageNumber), target);
      },
      [](const RestResponse& reply) {
        // An HTML page where the scanner's metadata belongs is a stand-in worth a second try.
        const auto type = reply.headers.Find("Content-Type");
        const bool html = type && Lower(*type).find("text/html") != std::string::npos;
        return request_rules::TryFacts{reply.status, !html};
      },
      timing_.retryWait);
  const RestResponse& metadata = tried.reply;
  Sent("GetImageMetadata", imageNumber, tried.repeated ? 2 : 1, metadata.status);
  if (!metadata.success) {
    durable_files::DiscardPartFile(partPath);
    Diagnostic("Error: Unable to get image metadata");
    return false;
  }
  // The reply is kept byte for byte, whatever it holds.
  std::string placed;
  if (metadata.fileError.empty() && !claimFailed && !metadata.bodyFile.empty()) {
    const durable_files::Placement placement =
        durable_files::CommitFile(metadata.bodyFile, finalPath, WhenNameTaken(), fileCalls_);
    if (placement.durable) placed = placement.path;
  } else {
    durable_files::DiscardPartFile(partPath);
  }
  if (placed.empty()) {
    Diagnostic("Error: Unable to write to disk");
    return false;
  }
  ledger_.MetadataSaved(imageNumber, placed);
  return true;
}

void ScanningApp::KeepExistingFiles(bool keep) { KeepExistingFiles_ = keep; }

bool ScanningApp::KeepsExistingFiles() const {
  // A name with the job's time stamp belongs to this job: a clock set back or an hour repeated
  // must not let it replace an earlier job's page. Names without a stamp overwrite, as the
  // pattern asks.
  // A recovery never replaces a file: the folder may hold pages saved since.
  return KeepExistingFiles_ || Recovering_ || ImageFilename_.find("%T") != std::string::npos;
}

void ScanningApp::SetFileSync(FileSync sync) {
  std::lock_guard<std::mutex> guard(hooksLock_);
  fileCalls_.sync = std::move(sync);
}

void ScanningApp::SetFileSystemCalls(durable_files::FileSystemCalls calls) {
  std::lock_guard<std::mutex> guard(hooksLock_);
  fileCalls_ = std::move(calls);
}

durable_files::IfTaken ScanningApp::WhenNameTaken() const {
  return KeepsExistingFiles() ? durable_files::IfTaken::KeepExisting : durable_files::IfTaken::Replace;
}

void ScanningApp::Diagnostic(const std::string& line) const { SendEvent(EVENT_DIAGNOSTIC, {line}); }

bool ScanningApp::SaveToDisk(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  const auto kind = std::filesystem::status(path, ec).type();
  std::string error;
  // A device or pipe under the name is written in place: renaming over it would replace it, and
  // removing it after a failed write would delete it.
  const bool inPlace =
      !ec && kind != std::filesystem::file_type::regular && kind != std::filesystem::file_type::not_found;
  const bool ok = inPlace ? durable_files::WriteInPlace(path, bytes, error) : durable_files::WriteWholeFile(path, bytes, error);
  if (!ok) PrintDiagnostic("Error: Unable to write to disk");
  return ok;
}

std::string ScanningApp::GetFileName(long long imageNumber, const std::string& extension) const {
  std::string stamp;
  {
    std::lock_guard<std::mutex> guard(stampLock_);
    stamp = TimeStamp_;
  }
  std::string name = ReplaceAll(ImageFilename_, "%T", stamp);
  name = ReplaceAll(name, "%d", std::to_string(imageNumber));
  name += "." + extension;
  if (ImageDestination_.empty()) return name;
  return (std::filesystem::path(ImageDestination_) / name).string();
}

StatusResult ScanningApp::GetStatus(long long imagesDownloaded, long long lastScannerError) {
  // The job's own single status requests (the drain's lines) judge counts as its polls do;
  // manual mode's button reads the status alone.
  const bool jobStatus = Ending_;
  StatusResult result = StatusOf(WebApi_.GetStatus(), imagesDownloaded, lastScannerError, jobStatus);
  if (jobStatus) Sent("GetStatus", 0, 1, result.response.status, result.readable);
  return result;
}

StatusResult ScanningApp::PollStatus(long long imagesDownloaded, long long lastScannerError) {
  // The first try's failure shows only in the log: the status line tells the outcome. A status
  // the job cannot go by (unreadable, or a count it cannot believe) is a stand-in worth a retry.
  auto tried = request_rules::SendRepeatingOnce(
      [this] { return WebApi_.GetStatus(); },
      [this](const RestResponse& reply) {
        const bool usable = reply.success && scanner_api::ReadCheckedScanStatus(reply.json, HighestCount_,
                                                                                TotalImagesDownloaded_);
        return request_rules::TryFacts{reply.status, usable};
      },
      timing_.retryWait);
  StatusResult result = StatusOf(std::move(tried.reply), imagesDownloaded, lastScannerError, true);
  Sent("GetStatus", 0, tried.repeated ? 2 : 1, result.response.status, result.readable);
  return result;
}

StatusResult ScanningApp::StatusOf(RestResponse response, long long imagesDownloaded, long long lastScannerError,
                                   bool jobStatus) {
  StatusResult result;
  result.response = std::move(response);
  ScanStatusFields fields;
  if (result.response.success) {
    const scanner_api::StatusReading reading =
        jobStatus ? scanner_api::ReadCheckedScanStatus(result.response.json, HighestCount_, TotalImagesDownloaded_)
                  : scanner_api::ReadScanStatus(result.response.json);
    result.problem = reading.problem;
    if (jobStatus) NoteStored(result.response.json, static_cast<bool>(reading));
    if (reading) {
      const scanner_api::ScanStatus& status = *reading.status;
      result.readable = true;
      result.scanState = status.state;
      fields = ScanStatusFields::Of(status);
      if (jobStatus) {
        long long seen = HighestCount_;
        while (seen < status.imagesScanned && !HighestCount_.compare_exchange_weak(seen, status.imagesScanned)) {
        }
        ledger_.StatusSeen(std::max<long long>(seen, status.imagesScanned));
      }
    }
  }
  SendEvent(scanner_api::EVENT_STATUS_UPDATE, {StatusLine(fields, imagesDownloaded, lastScannerError)});
  result.state = fields.state;
  result.errorNum = fields.errorNum;
  result.imagesAvailable = fields.imagesScanned;
  result.imagesStored = fields.imagesStored;
  return result;
}

void ScanningApp::ReportPreScanError(const RestResponse& response) {
  SendEvent(scanner_api::EVENT_STATUS_UPDATE, {WithoutHtmlTags(response.error)});
  if (response.status == 0) {
    SendEvent(scanner_api::EVENT_POPUP_ERROR, {"Unable to start scan", GENERIC_SCANNER_ERROR});
  }
}

void ScanningApp::EndSessionIfOpen() {
  if (!WebApi_.SessionID().empty()) {
    int tries = 0;
    const RestResponse ended = request_rules::EndSessionRepeatingOnce(
        [this, &tries] {
          ++tries;
          return WebApi_.EndSession();
        },
        timing_.endSessionRetryWait);
    Sent("EndSession", 0, tries, ended.status);
  }
  // Only a session that ended takes its note along; one with no reply keeps it for a later fetch.
  if (WebApi_.SessionID().empty() && sessionNote_.IsOpen() && !sessionNote_.Remove()) {
    LogLine("Cannot remove the session note: " + sessionNote_.Error());
  }
}

void ScanningApp::EndScan() {
  EndSessionIfOpen();
  SendEvent(scanner_api::EVENT_SCAN_COMPLETED);
}

std::string ScanningApp::GetScannerErrorFromCode(long long number) { return scanner_api::ScannerErrorText(number); }

std::string ScanningApp::GetThreadErrorFromCode(long long code) {
  static const char* const kTexts[] = {"Success", "Unable to get image from scanner", "Unable to save image to disk",
                                       "Unable to save image metadata to disk", "Unable to delete image from scanner"};
  if (code < 0 || code >= static_cast<long long>(std::size(kTexts))) return {};
  return kTexts[code];
}

std::string ScanningApp::GetTimeStamp() { return scanner_api::TimeStampNow(); }

void ScanningApp::SendEvent(const std::string& event, const std::vector<std::string>& data) const {
  if (!SendEventFunction_) return;
  try {
    SendEventFunction_(event, data);
  } catch (...) {
    // A receiver that throws must not end the job half-way; the event is simply lost.
  }
}

bool ScanningApp::WaitForAllThreads(std::chrono::milliseconds limit) {
  return EngineThreadRegistry::Instance().WaitUntilIdle(limit);
}

}  // namespace scan_engine
