#pragma once
// What the scan engine reports during a job, collected from any of its threads: the requests
// and their reply codes (from the log blocks), the pop-up errors, the last status text, and
// the end of the job.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "scanner_api/ui_events.h"

namespace trevalon_scan {

struct RequestRecord {
  std::string method;  // "GET", "POST", "PUT", "DELETE"
  std::string url;
  long status = 0;     // 0: no reply
};

struct PopupError {
  std::string title;
  std::string message;
};

class JobEvents {
 public:
  // `onCompleted` runs on the engine's thread when the job has sent its completion event.
  explicit JobEvents(std::function<void()> onCompleted = nullptr);

  scanner_api::EventFunction Function();
  // No more calls of `onCompleted` after this returns (what it wakes may be gone).
  void DetachOnCompleted();

  std::vector<RequestRecord> Requests() const;
  std::vector<PopupError> Popups() const;
  std::string LastStatusText() const;
  bool Completed() const;

  // Reads the request line and the reply code of one log block; false when it is not one.
  static bool ParseLogBlock(const std::string& block, RequestRecord& record);

 private:
  void Receive(const std::string& event, const std::vector<std::string>& data);

  std::mutex callbackLock_;  // held while onCompleted_ runs or is cleared
  std::function<void()> onCompleted_;
  mutable std::mutex lock_;
  std::vector<RequestRecord> requests_;
  std::vector<PopupError> popups_;
  std::string lastStatus_;
  bool completed_ = false;
};

}  // namespace trevalon_scan
