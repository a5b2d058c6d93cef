#include "scan_engine/scan_engine.h"

#include <algorithm>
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
  ScanAborted_ = false;
  try {
    StartEngineThread(shared_from_this(), [](ScanningApp& engine) { engine.ScanLoop(); });
  } catch (const std::exception& e) {
    // No worker: tell the user why and let the window leave its scanning state.
    SendEvent(scanner_api::EVENT_STATUS_UPDATE, {std::string("Unable to start scan: ") + e.what()});
    SendEvent(scanner_api::EVENT_SCAN_COMPLETED);
  }
}

void ScanningApp::AbortScan() { ScanAborted_ = true; }

void ScanningApp::Wait(std::chrono::milliseconds period) const { std::this_thread::sleep_for(period); }

void ScanningApp::WaitWhileDownloading(std::chrono::milliseconds period) {
  // The drain's one-second wait ends early once the last download thread is done:
  // the final status then follows at once instead of up to a second later.
  std::unique_lock<std::mutex> guard(downloadsLock_);
  downloadsDone_.wait_for(guard, period, [this] { return ThreadCount_ == 0; });
}

void ScanningApp::DownloadFinished() {
  std::lock_guard<std::mutex> guard(downloadsLock_);
  --ThreadCount_;
  downloadsDone_.notify_all();
}

void ScanningApp::ScanLoop() {
  bool completed = false;
  try {
    RunJob();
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

void ScanningApp::RunJob() {
  long long lastScannerError = 0;
  long long imagesAvailable = 0;
  long long lastHandedOut = 0;
  std::string applicationError;
  TotalImagesDownloaded_ = 0;
  ThreadCount_ = 0;
  ThreadError_ = 0;
  Stopping_ = false;
  ScannerSilent_ = false;
  ledger_.Reset();
  {
    std::lock_guard<std::mutex> guard(stampLock_);
    TimeStamp_ = GetTimeStamp();
  }

  // Start: each of the three requests must succeed, or the job ends here.
  RestResponse response = WebApi_.BeginSession();
  if (response.success) response = WebApi_.SetConfiguration(ScanConfiguration());
  if (response.success && ScanAborted_) {
    // Stopped before the scanner started: no sheet is fed; the job ends as any other does.
    GetStatus(TotalImagesDownloaded_, lastScannerError);
    EndScan();
    return;
  }
  if (response.success) response = WebApi_.StartScan();
  if (!response.success) {
    ReportPreScanError(response);
    EndScan();
    return;
  }

  // Polling.
  bool stopScanner = false;
  while (true) {
    Wait(timing_.pollPeriod);
    if (ScanAborted_) {
      stopScanner = true;
      break;
    }
    const StatusResult status = PollStatus(TotalImagesDownloaded_, lastScannerError);
    if (!status.response.success) {
      // The scanner may still be scanning: it is stopped and emptied before the session ends,
      // or the pages it scans meanwhile would go with the session.
      applicationError = "Scanner returned an unknown GetStatus response";
      stopScanner = true;
      break;
    }
    imagesAvailable = status.imagesAvailable;
    const std::string state = Lower(status.state);
    if (state == "error") {
      lastScannerError = status.errorNum;
      break;
    }
    if (state == "done scanning") break;
    if (state == "scanning") {
      lastHandedOut = DownloadImages(lastHandedOut, imagesAvailable);
      continue;
    }
    applicationError = "Scanner returned an unknown scanner state";
    break;
  }

  // Draining: every page reported, then the wait for every download thread.
  if (stopScanner) {
    StopScannerAndDrain(lastHandedOut, lastScannerError);
  } else {
    lastHandedOut = DownloadImages(lastHandedOut, imagesAvailable);
  }
  ledger_.NothingBeyond(lastHandedOut);
  while (ThreadCount_ != 0) {
    GetStatus(TotalImagesDownloaded_, lastScannerError);
    WaitWhileDownloading(timing_.pollPeriod);
  }
  GetStatus(TotalImagesDownloaded_, lastScannerError);

  // Report: at most one pop-up.
  if (lastScannerError != 0) {
    SendEvent(scanner_api::EVENT_POPUP_ERROR, {"Scanner encountered an error", GetScannerErrorFromCode(lastScannerError)});
  } else if (!applicationError.empty()) {
    SendEvent(scanner_api::EVENT_POPUP_ERROR, {"Unable to complete scan", applicationError});
  } else if (const long long code = ThreadError_; code != 0) {
    SendEvent(scanner_api::EVENT_POPUP_ERROR, {"Unable to complete scan", GetThreadErrorFromCode(code)});
  }

  // The session first, so the scanner is free while the pages-saved hook (the PDF) runs.
  EndSessionIfOpen();
  RunPagesSavedHook();
  SendEvent(scanner_api::EVENT_SCAN_COMPLETED);
}

void ScanningApp::StopScannerAndDrain(long long& lastHandedOut, long long lastScannerError) {
  Stopping_ = true;
  const auto stopAsked = std::chrono::steady_clock::now();
  WebApi_.StopScan();
  Wait(timing_.stopWait);
  long long reported = 0;
  // A scanner may finish the sheet in its feeder after the stop: it is polled until it has
  // stopped, and every page it reports is fetched before the session ends.
  while (true) {
    const StatusResult status = PollStatus(TotalImagesDownloaded_, lastScannerError);
    if (status.response.success) {
      reported = std::max(reported, status.imagesAvailable);
      lastHandedOut = DownloadImages(lastHandedOut, reported);
      if (Lower(status.state) != "scanning") break;
    } else {
      // Failed on both tries: what was reported is fetched; with no reply at all the scanner
      // is silent and the pages not fetched yet stay on it.
      if (status.response.status == 0) ScannerSilent_ = true;
      break;
    }
    if (!request_rules::AnotherDrainPoll(stopAsked, timing_.pollPeriod, timing_.stopDrainLimit)) break;
    Wait(timing_.pollPeriod);
  }
}

long long ScanningApp::DownloadImages(long long lastHandedOut, long long imagesAvailable) {
  const DownloadPool::ThreadStarter startThread = [this](std::function<void()> body) {
    StartEngineThread(shared_from_this(), [body = std::move(body)](ScanningApp&) { body(); });
  };
  while (lastHandedOut < imagesAvailable) {
    const long long imageNumber = lastHandedOut + 1;
    lastHandedOut = imageNumber;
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
  return lastHandedOut;
}

void ScanningApp::ThreadDownloadImages(long long imageNumber) {
  bool saved = false;
  try {
    if (ScannerSilent_) {
      // Stopping, and the scanner answered neither try of a request: a time-out per page would
      // only hold up the ending. The page stays on the scanner.
      ThreadError_ = 1;
    } else {
      DownloadPage(imageNumber, saved);
    }
  } catch (...) {
    ThreadError_ = 1;
  }
  try {
    if (!saved) ledger_.PageGivenUp();
  } catch (...) {
  }
  DownloadFinished();  // last act: the worker's drain waits for this
}

RestResponse ScanningApp::FetchPageOnce(long long imageNumber, std::string& finalPath, std::string& partPath,
                                        bool& claimFailed) {
  // The body streams into an exclusively created part file and only a complete, synced page is
  // moved to its name: an exit or a failure half-way never leaves a truncated file under a
  // page's name, and no other writer shares the part file.
  scanner_api::BodyFileTarget target;
  target.choose = [&](long status, const scanner_api::HttpHeaders& headers) -> std::string {
    if (!scanner_api::IsCapformSuccess(status)) return {};
    const auto type = headers.Find("Content-Type");
    if (scanner_api::DeclaresTextOrJson(type)) return {};  // a stand-in answer, kept in memory
    finalPath = GetFileName(imageNumber, scanner_api::ImageExtensionFromContentType(type));
    partPath = durable_files::ClaimPartFile(finalPath);
    claimFailed = partPath.empty();
    return partPath;
  };
  return WebApi_.GetImage(static_cast<long>(imageNumber), target);
}

void ScanningApp::DownloadPage(long long imageNumber, bool& saved) {
  std::string finalPath;
  std::string partPath;
  bool claimFailed = false;
  bool isPage = false;
  std::uintmax_t bytes = 0;
  const auto tried = request_rules::SendRepeatingOnce(
      [&] {
        durable_files::DiscardPartFile(partPath);  // what an earlier try left, if anything
        finalPath.clear();
        partPath.clear();
        claimFailed = false;
        RestResponse image = FetchPageOnce(imageNumber, finalPath, partPath, claimFailed);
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

  if (!image.success || (!isPage && image.fileError.empty() && !claimFailed)) {
    durable_files::DiscardPartFile(partPath);
    if (image.status == 0 && Stopping_) ScannerSilent_ = true;
    ThreadError_ = 1;  // the image stays on the scanner
    return;
  }
  if (isPage) {
    const durable_files::Placement placed =
        durable_files::CommitFile(image.bodyFile, finalPath, WhenNameTaken(), fileCalls_);
    if (placed.durable) {
      finalPath = placed.path;
      ++TotalImagesDownloaded_;
      saved = true;
      PageSaved(SavedPage{imageNumber, finalPath, bytes, ""});
    }
  } else {
    durable_files::DiscardPartFile(partPath);
  }
  if (!saved) {
    Diagnostic("Error: Unable to write to disk");
    ThreadError_ = 2;
  }
  if (SaveMetadata_ && !SaveMetadataToDisk(imageNumber, saved ? finalPath : "")) ThreadError_ = 3;
  // An image whose file was not written stays on the scanner, so nothing is lost.
  if (saved && !DeleteFromScanner(imageNumber)) ThreadError_ = 4;
}

bool ScanningApp::DeleteFromScanner(long long imageNumber) {
  const auto tried = request_rules::SendRepeatingOnce(
      [&] { return WebApi_.DeleteImage(static_cast<long>(imageNumber)); },
      [](const RestResponse& reply) { return request_rules::TryFacts{reply.status, true}; }, timing_.retryWait);
  return tried.reply.success || (tried.repeated && request_rules::DeleteDoneByEarlierTry(tried.reply.status));
}

void ScanningApp::PageSaved(const SavedPage& page) {
  ledger_.PageSaved(page);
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
    partPath = durable_files::ClaimPartFile(finalPath);
    claimFailed = partPath.empty();
    return partPath;
  };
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
  return KeepExistingFiles_ || ImageFilename_.find("%T") != std::string::npos;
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
  return StatusOf(WebApi_.GetStatus(), imagesDownloaded, lastScannerError);
}

StatusResult ScanningApp::PollStatus(long long imagesDownloaded, long long lastScannerError) {
  // The first try's failure shows only in the log: the status line tells the outcome.
  auto tried = request_rules::SendRepeatingOnce(
      [this] { return WebApi_.GetStatus(); },
      [](const RestResponse& reply) {
        // A status object whose state is no text is a stand-in too: the job cannot go on by it.
        const Json& json = reply.json;
        const bool usable = json.is_object() && json.contains("Status") && json["Status"].is_object() &&
                            json["Status"].contains("State") && json["Status"]["State"].is_string();
        return request_rules::TryFacts{reply.status, usable};
      },
      timing_.retryWait);
  return StatusOf(std::move(tried.reply), imagesDownloaded, lastScannerError);
}

StatusResult ScanningApp::StatusOf(RestResponse response, long long imagesDownloaded, long long lastScannerError) {
  StatusResult result;
  result.response = std::move(response);
  ScanStatusFields fields;
  if (result.response.success) {
    fields = ScanStatusFields::FromReply(result.response.json);
    ledger_.StatusSeen(fields.imagesScanned);
  }
  SendEvent(scanner_api::EVENT_STATUS_UPDATE, {StatusLine(fields, imagesDownloaded, lastScannerError)});
  result.state = fields.state;
  result.errorNum = fields.errorNum;
  result.imagesAvailable = fields.imagesScanned;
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
    request_rules::EndSessionRepeatingOnce([this] { return WebApi_.EndSession(); }, timing_.endSessionRetryWait);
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
