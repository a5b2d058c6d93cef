#include "trevalon_scan/job_events.h"

#include <cstdio>
#include <sstream>

#include "scan_engine/scan_engine.h"

namespace trevalon_scan {

JobEvents::JobEvents(std::function<void()> onCompleted, std::function<void(const scan_engine::SavedPage&)> onPageSaved,
                     std::function<void(const std::string&)> onDiagnostic)
    : onCompleted_(std::move(onCompleted)),
      onPageSaved_(std::move(onPageSaved)),
      onDiagnostic_(std::move(onDiagnostic)) {}

std::shared_ptr<JobEvents> JobEvents::Create(std::function<void()> onCompleted,
                                             std::function<void(const scan_engine::SavedPage&)> onPageSaved,
                                             std::function<void(const std::string&)> onDiagnostic) {
  return std::shared_ptr<JobEvents>(
      new JobEvents(std::move(onCompleted), std::move(onPageSaved), std::move(onDiagnostic)));
}

scanner_api::EventFunction JobEvents::Function() {
  return [self = shared_from_this()](const std::string& event, const std::vector<std::string>& data) {
    self->Receive(event, data);
  };
}

std::function<void(const scan_engine::SavedPage&)> JobEvents::PageSavedObserver() {
  return [self = shared_from_this()](const scan_engine::SavedPage& page) { self->PageSaved(page); };
}

void JobEvents::PageSaved(const scan_engine::SavedPage& page) {
  std::lock_guard<std::mutex> guard(callbackLock_);
  if (onPageSaved_) onPageSaved_(page);
}

bool JobEvents::ParseLogBlock(const std::string& block, RequestRecord& record) {
  // The block's second line is "METHOD URL"; its seventh "Response (N):" (the body above it is
  // one line of JSON or "None").
  std::istringstream lines(block);
  std::string line;
  for (int index = 0; std::getline(lines, line); ++index) {
    if (index == 1) {
      const auto blank = line.find(' ');
      if (blank == std::string::npos) return false;
      record.method = line.substr(0, blank);
      record.url = line.substr(blank + 1);
    } else if (index == 6) {
      const std::string prefix = "Response (";
      if (line.rfind(prefix, 0) != 0) return false;
      try {
        record.status = std::stol(line.substr(prefix.size()));
      } catch (...) {
        return false;
      }
      return true;
    }
  }
  return false;
}

void JobEvents::Receive(const std::string& event, const std::vector<std::string>& data) {
  if (event == scan_engine::EVENT_DIAGNOSTIC) {
    // Standard output is for results (one JSON document with --json): the engine's own lines
    // go to standard error, through the progress display while it is there (so they do not land
    // on its in-place line), else each in one write.
    const std::string text = data.empty() ? std::string() : data[0];
    {
      std::lock_guard<std::mutex> guard(callbackLock_);
      if (onDiagnostic_) {
        onDiagnostic_(text);
        return;
      }
    }
    const std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return;
  }
  bool completedNow = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (event == scanner_api::EVENT_UPDATE_LOG && !data.empty()) {
      RequestRecord record;
      if (ParseLogBlock(data[0], record)) requests_.push_back(record);
    } else if (event == scanner_api::EVENT_POPUP_ERROR) {
      popups_.push_back({data.size() > 0 ? data[0] : "", data.size() > 1 ? data[1] : ""});
    } else if (event == scanner_api::EVENT_STATUS_UPDATE && !data.empty()) {
      lastStatus_ = data[0];
    } else if (event == scanner_api::EVENT_SCAN_COMPLETED) {
      completed_ = true;
      completedNow = true;
    }
  }
  if (completedNow) {
    std::lock_guard<std::mutex> guard(callbackLock_);
    if (onCompleted_) onCompleted_();
  }
}

void JobEvents::Detach() {
  std::lock_guard<std::mutex> guard(callbackLock_);
  onCompleted_ = nullptr;
  onPageSaved_ = nullptr;
  onDiagnostic_ = nullptr;
}

std::vector<RequestRecord> JobEvents::Requests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

std::vector<PopupError> JobEvents::Popups() const {
  std::lock_guard<std::mutex> guard(lock_);
  return popups_;
}

std::string JobEvents::LastStatusText() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lastStatus_;
}

bool JobEvents::Completed() const {
  std::lock_guard<std::mutex> guard(lock_);
  return completed_;
}

}  // namespace trevalon_scan
