#include "capform/scan_engine.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>
#include <thread>

#include "capform/engine_thread_registry.h"
#include "capform/scan_status_fields.h"
#include "scanner_api/protocol.h"

namespace capform {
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

// Whether an image reply holds a page. A success without bytes (a 204, say), a body that reads
// as JSON, or one that declares itself text or JSON is a stand-in answer, not the page: saving
// it and deleting the page would lose the page.
bool HoldsPage(const RestResponse& reply) {
  if (reply.raw.empty() || reply.error.empty()) return false;  // no error text: the body was JSON
  return !scanner_api::DeclaresTextOrJson(reply.headers.Find("Content-Type"));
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
      ScanConfiguration_(Json::object({{"Configuration", Json::object()}})) {}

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
  ledger_.Reset();
  {
    std::lock_guard<std::mutex> guard(stampLock_);
    TimeStamp_ = GetTimeStamp();
  }

  // Start: each of the three requests must succeed, or the job ends here.
  RestResponse response = WebApi_.BeginSession();
  if (response.success) response = WebApi_.SetConfiguration(ScanConfiguration());
  if (response.success) response = WebApi_.StartScan();
  if (!response.success) {
    ReportPreScanError(response);
    EndScan();
    return;
  }

  // Polling.
  while (true) {
    Wait(timing_.pollPeriod);
    if (ScanAborted_) {
      WebApi_.StopScan();
      Wait(timing_.stopWait);
      imagesAvailable = GetStatus(TotalImagesDownloaded_, lastScannerError).imagesAvailable;
      break;
    }
    const StatusResult status = GetStatus(TotalImagesDownloaded_, lastScannerError);
    imagesAvailable = status.imagesAvailable;
    if (!status.response.success) {
      applicationError = "Scanner returned an unknown GetStatus response";
      break;
    }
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

  // Draining: the last images, then wait for every download thread.
  lastHandedOut = DownloadImages(lastHandedOut, imagesAvailable);
  ledger_.NothingBeyond(lastHandedOut);
  while (ThreadCount_ != 0) {
    GetStatus(TotalImagesDownloaded_, lastScannerError);
    WaitWhileDownloading(timing_.pollPeriod);
  }
  RunPagesSavedHook();
  GetStatus(TotalImagesDownloaded_, lastScannerError);

  // Report: at most one pop-up.
  if (lastScannerError != 0) {
    SendEvent(scanner_api::EVENT_POPUP_ERROR, {"Scanner encountered an error", GetScannerErrorFromCode(lastScannerError)});
  } else if (!applicationError.empty()) {
    SendEvent(scanner_api::EVENT_POPUP_ERROR, {"Unable to complete scan", applicationError});
  } else if (const long long code = ThreadError_; code != 0) {
    SendEvent(scanner_api::EVENT_POPUP_ERROR, {"Unable to complete scan", GetThreadErrorFromCode(code)});
  }

  EndScan();
}

long long ScanningApp::DownloadImages(long long lastHandedOut, long long imagesAvailable) {
  while (lastHandedOut < imagesAvailable) {
    const long long imageNumber = lastHandedOut + 1;
    ++ThreadCount_;
    try {
      StartEngineThread(shared_from_this(),
                        [imageNumber](ScanningApp& engine) { engine.ThreadDownloadImages(imageNumber); });
    } catch (const std::system_error&) {
      // No thread to be had: fetch this image here rather than lose it.
      ThreadDownloadImages(imageNumber);
    }
    lastHandedOut = imageNumber;
  }
  return lastHandedOut;
}

void ScanningApp::ThreadDownloadImages(long long imageNumber) {
  try {
    const RestResponse image = WebApi_.GetImage(static_cast<long>(imageNumber));
    if (!image.success || !HoldsPage(image)) {
      ThreadError_ = 1;  // the image stays on the scanner
      ledger_.PageGivenUp();
    } else {
      const std::string extension = scanner_api::ImageExtensionFromContentType(image.headers.Find("Content-Type"));
      const std::string path = GetFileName(imageNumber, extension);
      const bool saved = SaveToDisk(path, image.raw);
      if (saved) {
        ++TotalImagesDownloaded_;
        PageSaved(SavedPage{imageNumber, path, image.raw.size()});
      } else {
        ThreadError_ = 2;
        ledger_.PageGivenUp();
      }
      if (SaveMetadata_ && !SaveMetadataToDisk(imageNumber)) ThreadError_ = 3;
      // An image whose file was not written stays on the scanner, so nothing is lost.
      if (saved && !WebApi_.DeleteImage(static_cast<long>(imageNumber)).success) ThreadError_ = 4;
    }
  } catch (...) {
    ThreadError_ = 1;
  }
  DownloadFinished();  // last act: the worker's drain waits for this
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

bool ScanningApp::SaveImageToDisk(long long imageNumber, const std::string& bytes, const std::string& extension) {
  return SaveToDisk(GetFileName(imageNumber, extension), bytes);
}

bool ScanningApp::SaveMetadataToDisk(long long imageNumber) {
  const RestResponse metadata = WebApi_.GetImageMetadata(static_cast<long>(imageNumber));
  if (!metadata.success) {
    std::cout << "Error: Unable to get image metadata" << std::endl;
    return false;
  }
  return SaveToDisk(GetFileName(imageNumber, "json"), metadata.raw);
}

bool ScanningApp::SaveToDisk(const std::string& path, const std::string& bytes) {
  bool ok = false;
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) {
      file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      file.close();  // a full disk often shows only when the buffer is flushed here
      ok = !file.fail();
    }
  }
  if (!ok) std::cout << "Error: Unable to write to disk" << std::endl;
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
  StatusResult result;
  result.response = WebApi_.GetStatus();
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

void ScanningApp::EndScan() {
  if (!WebApi_.SessionID().empty()) WebApi_.EndSession();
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

}  // namespace capform
