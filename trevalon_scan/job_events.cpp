/*
 * Gathers what the scan engine reports from its threads into one JobEvents object. Function,
 * PageSavedObserver and RequestObserver give the engine lambdas that each hold a shared pointer,
 * so the object lives as long as any of them. Two mutexes split the state: lock_ guards the
 * collected records that the getters copy out, and callbackLock_ guards the borrowed callbacks.
 * Because of callbackLock_, Detach waits for a callback already running, and none runs after it
 * returns.
 */
#include "trevalon_scan/job_events.h"

#include <cstdio>

#include "scan_engine/scan_engine.h"
#include "scanner_api/outside_numbers.h"

namespace trevalon_scan {

JobEvents::JobEvents(std::function<void()> onCompleted, std::function<void(const scan_engine::SavedPage&)> onPageSaved,
                     std::function<void(const std::string&)> onDiagnostic)
    : onCompleted_(std::move(onCompleted)),
      onPageSaved_(std::move(onPageSaved)),
      onDiagnostic_(std::move(onDiagnostic)) {}

std::shared_ptr<JobEvents> JobEvents::Create(std::function<void()> onCompleted,
                                             std::function<void(const scan_engine::SavedPage&)> onPageSaved,
                                             std::function<void(const std::string&)> onDiagnostic) {
  // The constructor is private, which std::make_shared cannot reach, so the object is built with
  // new and handed straight to a shared pointer.
  return std::shared_ptr<JobEvents>(
      new JobEvents(std::move(onCompleted), std::move(onPageSaved), std::move(onDiagnostic)));
}

scanner_api::EventFunction JobEvents::Function() {
  // shared_from_this needs the object to be owned by a shared pointer already, which Create makes
  // sure of.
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

std::function<void(const RequestRecord&)> JobEvents::RequestObserver() {
  return [self = shared_from_this()](const RequestRecord& record) { self->RequestSent(record); };
}

void JobEvents::RequestSent(const RequestRecord& record) {
  // Records go under lock_ rather than callbackLock_, so a request is never held up behind a
  // running page or completion callback.
  std::lock_guard<std::mutex> guard(lock_);
  requests_.push_back(record);
}

void JobEvents::Receive(const std::string& event, const std::vector<std::string>& data) {
  if (event == scan_engine::EVENT_DIAGNOSTIC) {
    // Standard output is for results (one JSON document with --json): the engine's own lines
    // go to standard error, through the progress display while it is there (so they do not land
    // on its in-place line), else each in one write.
    const std::string text = data.empty() ? std::string() : data[0];
    {
      // The callback runs under callbackLock_ so Detach cannot clear it mid-call; once detached,
      // the line falls through to standard error below.
      std::lock_guard<std::mutex> guard(callbackLock_);
      if (onDiagnostic_) {
        onDiagnostic_(text);
        return;
      }
    }
    const std::string line = text + "\n";
    // A diagnostic event without data still writes an empty line.
    std::fwrite(line.data(), 1, line.size(), stderr);
    return;
  }
  bool completedNow = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (event == scanner_api::EVENT_POPUP_ERROR) {
      // A missing title or message is stored as an empty string rather than dropping the pop-up.
      popups_.push_back({data.size() > 0 ? data[0] : "", data.size() > 1 ? data[1] : ""});
    } else if (event == scanner_api::EVENT_STATUS_UPDATE && !data.empty()) {
      lastStatus_ = data[0];
    } else if (event == scanner_api::EVENT_SCAN_COMPLETED) {
      completed_ = true;
      if (!data.empty()) {
        // A count that does not parse leaves notSavedAtEnd_ at 0, which NotSavedAtEnd then reads
        // as "not told".
        if (const auto count = scanner_api::ParseWholeNumber(data[0], 0)) notSavedAtEnd_ = *count;
      }
      completedNow = true;
    }
  }
  // onCompleted runs only after lock_ is released, so the callback may call the getters, which
  // take lock_, without deadlocking.
  if (completedNow) {
    std::lock_guard<std::mutex> guard(callbackLock_);
    if (onCompleted_) onCompleted_();
  }
}

// Taking callbackLock_ here waits for any callback in progress before the functions are cleared.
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

long long JobEvents::NotSavedAtEnd() const {
  std::lock_guard<std::mutex> guard(lock_);
  return notSavedAtEnd_;
}

bool JobEvents::Completed() const {
  std::lock_guard<std::mutex> guard(lock_);
  return completed_;
}

}  // namespace trevalon_scan
