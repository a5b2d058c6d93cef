#pragma once
// What the scan engine reports during a job, collected from any of its threads: the requests
// it sent and how they were answered (its request records), the pop-up errors, the last status
// text, the pages saved and the end of the job.
//
// The engine's threads can outlive the command that started them (a second Ctrl+C ends the
// session without waiting for them), so the engine holds JobEvents through a shared pointer,
// and what the command lends it (a wake-up, a display) is detached before the command returns.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "scan_engine/saved_page.h"
#include "scan_engine/sent_request.h"
#include "scanner_api/ui_events.h"

namespace trevalon_scan {

using RequestRecord = scan_engine::SentRequest;

struct PopupError {
  std::string title;
  std::string message;
};

class JobEvents : public std::enable_shared_from_this<JobEvents> {
 public:
  // `onCompleted` runs on the engine's thread when the job has sent its completion event;
  // `onPageSaved` on a download thread when a page's file is complete; `onDiagnostic` takes the
  // engine's own lines ("Error: ..."), which without it (or once detached) go straight to
  // standard error.
  static std::shared_ptr<JobEvents> Create(std::function<void()> onCompleted = nullptr,
                                           std::function<void(const scan_engine::SavedPage&)> onPageSaved = nullptr,
                                           std::function<void(const std::string&)> onDiagnostic = nullptr);

  // For the engine: each copy keeps this object alive.
  scanner_api::EventFunction Function();
  std::function<void(const scan_engine::SavedPage&)> PageSavedObserver();
  std::function<void(const RequestRecord&)> RequestObserver();
  // No more calls of the callbacks after this returns (what they reach may be gone).
  void Detach();

  std::vector<RequestRecord> Requests() const;
  std::vector<PopupError> Popups() const;
  std::string LastStatusText() const;
  bool Completed() const;
  // Scanned pages the job could not save, as its completion told (0: none, or not told).
  long long NotSavedAtEnd() const;

 private:
  JobEvents(std::function<void()> onCompleted, std::function<void(const scan_engine::SavedPage&)> onPageSaved,
            std::function<void(const std::string&)> onDiagnostic);
  void Receive(const std::string& event, const std::vector<std::string>& data);
  void PageSaved(const scan_engine::SavedPage& page);
  void RequestSent(const RequestRecord& record);

  std::mutex callbackLock_;  // held while a callback runs or while they are cleared
  std::function<void()> onCompleted_;
  std::function<void(const scan_engine::SavedPage&)> onPageSaved_;
  std::function<void(const std::string&)> onDiagnostic_;
  mutable std::mutex lock_;
  std::vector<RequestRecord> requests_;
  std::vector<PopupError> popups_;
  std::string lastStatus_;
  bool completed_ = false;
  long long notSavedAtEnd_ = 0;
};

}  // namespace trevalon_scan
