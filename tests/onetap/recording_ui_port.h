#pragma once
// A window stand-in for the run panel's logic: records what would be shown, answers pop-ups.
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "onetap/job_ui_port.h"

namespace onetap_test {

class RecordingUiPort : public onetap::JobUiPort {
 public:
  void ReportStatus(const std::string& text) override {
    std::lock_guard lock(mutex_);
    statuses_.push_back(text);
  }
  void WriteLog(const std::string& entry) override {
    std::lock_guard lock(mutex_);
    log_ += entry + "\n";  // as the log tab appends it
  }
  void EnableScannerNameInput(bool enable) override {
    std::lock_guard lock(mutex_);
    events_.push_back(enable ? "address enabled" : "address disabled");
  }
  void ShowJobRunning(bool running) override {
    std::lock_guard lock(mutex_);
    events_.push_back(running ? "Abort Scanning" : "Start Scanning");
  }
  void PopUp(const std::string& title, const std::string& text) override {
    std::lock_guard lock(mutex_);
    popUps_.emplace_back(title, text);
  }

  // Recorded with the pop-ups; answered by `answer` (Discard when none), outside the lock so
  // that it may change what the test injects.
  bool AskRetryOrDiscard(const std::string& title, const std::string& text) override {
    std::function<bool(int)> answerNow;
    int asked = 0;
    {
      std::lock_guard lock(mutex_);
      popUps_.emplace_back(title, text);
      asked = ++questions_;
      answerNow = answer;
    }
    return answerNow ? answerNow(asked) : false;
  }
  void ShowWaiting() override {
    std::lock_guard lock(mutex_);
    events_.push_back("Waiting...");
  }
  std::function<bool(int question)> answer;  // set before the job starts

  std::vector<std::string> Statuses() const { std::lock_guard lock(mutex_); return statuses_; }
  std::string LastStatus() const {
    std::lock_guard lock(mutex_);
    return statuses_.empty() ? std::string() : statuses_.back();
  }
  std::string Log() const { std::lock_guard lock(mutex_); return log_; }
  std::vector<std::string> Events() const { std::lock_guard lock(mutex_); return events_; }
  std::vector<std::pair<std::string, std::string>> PopUps() const { std::lock_guard lock(mutex_); return popUps_; }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> statuses_;
  std::string log_;
  std::vector<std::string> events_;
  std::vector<std::pair<std::string, std::string>> popUps_;
  int questions_ = 0;
};

}  // namespace onetap_test
